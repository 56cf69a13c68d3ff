/*
 * Receives text from the keyboard and from input methods and draws the last character of it.
 * KeysView holds the text and answers the input handler's questions in UTF-16 offsets, although
 * its strings are UTF-8. Each change notifies the view, whose render builds a KeysElement around
 * the new last character; the element sets the focus in prepaint and installs the key listener and
 * input handler in paint. Key events are only printed, while the text itself arrives through the
 * replace methods.
 */
#include "tools/zoda_demo/keys_page.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "support/json.h"
#include "tools/zoda_demo/app_window.h"
#include "zoda/app/app.h"
#include "zoda/base/color.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/text.h"
#include "zoda/element/view_element.h"
#include "zoda/style/style.h"
#include "zoda/base/utf8.h"
#include "zoda/window/window.h"
#include "zoda/window/input/input_handler.h"

namespace zoda_demo::keys_page {

namespace {

using namespace zoda;

// Flushed at once, so that a program reading the output through a pipe sees each event as it
// happens.
void print_json(const support::json::Value& value) {
  std::printf("%s\n", support::json::to_string(value).c_str());
  std::fflush(stdout);
}

support::json::Value optional_text(const std::optional<std::string>& text) {
  return text ? support::json::Value(*text) : support::json::Value();
}

support::json::Value one_member(std::string_view name, std::string value) {
  support::json::Value object = support::json::Value::object();
  object.set(name, std::move(value));
  return object;
}

// Counts UTF-16 units in UTF-8 text: "é" has 2 bytes but 1 unit, and a character above U+FFFF has
// 4 bytes and 2 units, a surrogate pair.
size_t utf16_length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    utf8::Decoded d = utf8::decode(text, i);
    units += d.ch > 0xffff ? 2 : 1;
    // A decoded length of 0 still moves on by one byte, or the loop would never end.
    i += d.len ? d.len : 1;
  }
  return units;
}

// The text typed into the view: what was committed, then the composition still marked.
struct KeysView {
  FocusHandle focus;
  bool print_events = false;
  // Text only gets appended here; no method removes or replaces any of it.
  std::string committed;
  // Empty when no composition is under way. It is always placed after `committed`, which the
  // ranges below rely on.
  std::string marked;

  // The last character of the text, composition included.
  std::string last_character() const {
    std::string all = committed + marked;
    if (all.empty()) return {};
    utf8::Decoded d = utf8::decode_before(all, all.size());
    // For "aé", 3 bytes long, the last code point takes 2, so the result starts at byte 1. This is
    // one code point, so a combining mark would come out alone.
    return all.substr(all.size() - d.len);
  }
  size_t committed_units() const { return utf16_length(committed); }

  // Ignores the range asked for and hands back the whole text; `adjusted` tells the caller which
  // range that is.
  std::optional<std::string> text_for_range(Utf16Range, std::optional<Utf16Range>& adjusted, Window&, Context<KeysView>&) {
    adjusted = Utf16Range{0, committed_units() + utf16_length(marked)};
    return committed + marked;
  }
  // An empty selection at the end of the text, composition included: the caret cannot be moved.
  std::optional<SelectedRangeUtf16> selected_text_range(bool, Window&, Context<KeysView>&) {
    size_t end = committed_units() + utf16_length(marked);
    return SelectedRangeUtf16{{end, end}, false};
  }
  // With "ab" committed and "é" marked this is 2 to 3.
  std::optional<Utf16Range> marked_text_range(Window&, Context<KeysView>&) {
    if (marked.empty()) return std::nullopt;
    return Utf16Range{committed_units(), committed_units() + utf16_length(marked)};
  }
  // Ends the composition by keeping its text. std::exchange empties `marked` in the same step, so
  // the text is not counted twice. No line is printed for it.
  void unmark_text(Window&, Context<KeysView>& cx) {
    committed += std::exchange(marked, {});
    cx.notify();
  }
  // The committed text takes the place of the composition, so the marked text is dropped first;
  // otherwise both would show. The range is ignored and the text goes to the end.
  void replace_text_in_range(std::optional<Utf16Range>, std::string_view text, Window&, Context<KeysView>& cx) {
    marked.clear();
    committed += text;
    if (print_events) print_json(one_member("commit", std::string(text)));
    cx.notify();
  }
  // Each call brings the whole composition anew, so it overwrites the former one. An empty text
  // leaves nothing marked.
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view text, std::optional<Utf16Range>,
                                      Window&, Context<KeysView>& cx) {
    marked = std::string(text);
    if (print_events) print_json(one_member("marked", marked));
    cx.notify();
  }
  // The composition sits where the character is drawn.
  std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range, Bounds<Pixels> element_bounds, Window&, Context<KeysView>&) {
    // The origin repeats the offset of 20 used in prepaint; the two must change together. The box
    // is fixed and does not follow the character's real width.
    return Bounds<Pixels>{{element_bounds.origin.x + px(20), element_bounds.origin.y + px(20)}, {px(30), px(56)}};
  }
  std::optional<size_t> character_index_for_point(Point<Pixels>, Window&, Context<KeysView>&) { return std::nullopt; }

  AnyElement render(Window& window, Context<KeysView>& cx);
};

// Needed in prepaint and again in paint: with a different style in one of them, the text would be
// measured and drawn differently.
style::TextStyleRefinement character_style() {
  style::TextStyleRefinement style;
  style.font_family = SharedString("DejaVu Sans");
  style.font_size = AbsoluteLength(px(48));
  style.color = color::black();
  return style;
}

// The page: white, the character at (20, 20), the focus and the text input of the view.
struct KeysElement : element::ElementDefaults {
  using RequestLayoutState = element::NoState;
  using PrepaintState = element::NoState;

  Entity<KeysView> view;
  FocusHandle focus;
  bool print_events = false;
  // Empty while there is no text; both phases then skip it.
  std::optional<AnyElement> character;

  std::pair<LayoutId, element::NoState> request_layout(const GlobalElementId*, const inspector::InspectorElementId*,
                                                       Window& window, App& app) {
    return {window.request_layout(Style{}, {}, app), {}};
  }
  element::NoState prepaint(const GlobalElementId*, const inspector::InspectorElementId*, Bounds<Pixels> bounds,
                            element::NoState&, Window& window, App& app) {
    window.set_focus_handle(focus);
    if (character) {
      style::TextStyleRefinement text_style = character_style();
      window.with_text_style(&text_style, [&](Window& styled) {
        // The character is laid out as a root of its own, with room for its natural size, because
        // this element asks for no children in request_layout.
        Point<Pixels> at{bounds.origin.x + px(20), bounds.origin.y + px(20)};
        (void)character->prepaint_as_root(at, {AvailableSpace::max_content(), AvailableSpace::max_content()}, styled,
                                          app);
      });
    }
    return {};
  }
  void paint(const GlobalElementId*, const inspector::InspectorElementId*, Bounds<Pixels> bounds, element::NoState&,
             element::NoState&, Window& window, App& app) {
    // Painted before the character, which would be covered otherwise.
    window.paint_quad(QuadParams{bounds, {}, Background::from(Hsla{0, 0, 1, 1})});
    if (print_events)
      window.on_key_event<KeyDownEvent>([](const KeyDownEvent& e, DispatchPhase phase, Window&, App&) {
        // Drops the capture phase, so each key-down gives one line.
        if (phase != DispatchPhase::Bubble) return;
        const Keystroke& k = e.keystroke;
        support::json::Value line = support::json::Value::object();
        line.set("key", k.key);
        line.set("key_char", optional_text(k.key_char));
        line.set("unshifted_key", optional_text(k.unshifted_key));
        line.set("ctrl", k.modifiers.control);
        line.set("alt", k.modifiers.alt);
        line.set("shift", k.modifiers.shift);
        line.set("platform", k.modifiers.platform);
        line.set("held", e.is_held);
        print_json(line);
      });
    // The handler gets this frame's bounds, from which bounds_for_range works out where the
    // composition sits.
    window.handle_input(focus, ElementInputHandler<KeysView>(bounds, view), app);
    if (character) {
      style::TextStyleRefinement text_style = character_style();
      window.with_text_style(&text_style, [&](Window& styled) { character->paint(styled, app); });
    }
  }
};

AnyElement KeysView::render(Window&, Context<KeysView>& cx) {
  std::optional<AnyElement> character;
  // With no text the element gets no child at all, instead of an empty one.
  if (std::string shown = last_character(); !shown.empty())
    character = element::into_any_element(SharedString(std::move(shown)));
  return element::into_any(KeysElement{{}, cx.entity(), focus, print_events, std::move(character)});
}

}  // namespace

int run(const Options& o) {
  // Declared outside the callback so that the subscription lives as long as the application runs;
  // as a local of the callback it would end before the first change of layout.
  std::optional<Subscription> layout_changes;
  return run_application([&](App& app) -> zoda::Result<void> {
    if (o.print_events)
      layout_changes = app.on_keyboard_layout_change([](App& inner) {
        print_json(one_member("layout", inner.keyboard_layout().id()));
        return true;
      });
    auto opened = app.open_window<KeysView>(
        page_window_options("keys", {px(300), px(120)}, o.position), [&](Window& window, App& inner) {
          FocusHandle focus = inner.focus_handle();
          // Focused while the window is being built, so typing works without a click first.
          window.focus(focus);
          return inner.new_entity<KeysView>(
              [&](zoda::Context<KeysView>&) { return KeysView{focus, o.print_events, {}, {}}; });
        });
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::keys_page
