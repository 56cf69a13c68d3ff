/*
 * Runs a window around a bare multi-line input state and draws its text with the carets and
 * selections spelled out as characters. Platform text input and the undo keys go to the state; its
 * notifications make TextBufferView render again, which builds a fresh string and a fresh element.
 * That element lays the string out in prepaint, then in paint draws it and installs the key
 * listener and the input handler. The state counts in bytes and the platform in UTF-16 units, so
 * ranges are converted where the two meet.
 */
#include "tools/zoda_demo/text_buffer_page.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/input/base/state.h"
#include "support/json.h"
#include "tools/zoda_demo/app_window.h"
#include "zoda/app/app.h"
#include "zoda/base/color.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/text.h"
#include "zoda/style/style.h"
#include "zoda/window/input/input_handler.h"
#include "zoda/window/window.h"

namespace zoda_demo::text_buffer_page {

namespace {

using namespace zoda;
using State = dedo_rive::input::InputBaseState<dedo_rive::input::TextareaMode>;
using dedo_rive::input::ByteRange;
using dedo_rive::input::Selection;

constexpr float kPadding = 20;

// Sorts a copy, leaving the state's own list as it was. Both callers walk the text from left to
// right and need the starts in rising order.
std::vector<Selection> in_text_order(const State& state) {
  std::vector<Selection> list(state.selections.all().begin(), state.selections.all().end());
  std::ranges::sort(list, {}, &Selection::start);
  return list;
}

// The text with "|" at each caret and brackets around each selection.
std::string shown_text(const State& state) {
  const std::string text = state.text.to_string();
  std::string shown;
  // End of the part of the text already copied out.
  size_t at = 0;
  for (const Selection& s : in_text_order(state)) {
    // Clamping to `at` keeps the lengths below from wrapping round when selections overlap or run
    // past the text: with `at` 5, a selection 3 to 8 is shown as 5 to 8. The end is clamped
    // against the clamped start, so the order of the two matters.
    const size_t start = std::clamp(s.start, at, text.size()), end = std::clamp(s.end, start, text.size());
    shown.append(text, at, start - at);
    // For "hello" with 1 to 3 selected and a caret at 5, the result is h[el]lo|.
    if (s.is_cursor()) {
      shown += '|';
    } else {
      shown += '[';
      shown.append(text, start, end - start);
      shown += ']';
    }
    at = end;
  }
  shown.append(text, at);
  return shown;
}

// Writes each selection as [start, end, reversed], counted in UTF-16 units. A caret after a lone
// "é" is at byte 2 but is written as [1, 1, false].
void print_change(const State& state) {
  support::json::Value selections = support::json::Value::array();
  for (const Selection& s : in_text_order(state)) {
    const ByteRange units = state.range_to_utf16({s.start, s.end});
    support::json::Value one = support::json::Value::array();
    one.push_back(units.start);
    one.push_back(units.end);
    one.push_back(s.reversed);
    selections.push_back(std::move(one));
  }
  support::json::Value line = support::json::Value::object();
  line.set("text", state.text.to_string());
  line.set("selections", std::move(selections));
  std::printf("%s\n", support::json::to_string(line).c_str());
  std::fflush(stdout);
}

// The platform's text input, handed to the state: the text-changing calls are the state's own;
// what the platform asks about the text is answered from its rope and selections.
class StateInputHandler final : public window::input_handler::InputHandler {
 public:
  // A new handler is made at each paint, so the bounds it answers with are those of the latest
  // paint.
  StateInputHandler(Entity<State> state, Bounds<Pixels> bounds) : state_(std::move(state)), bounds_(bounds) {}

  // Passes back whatever the callback returns, so that calls with and without a result can share
  // it.
  template <class F>
  decltype(auto) in_state(App& app, F&& f) {
    return app.update_entity(state_, std::forward<F>(f));
  }

  // Several selections may exist, but the platform is told of the active one alone. There is
  // always an answer: a plain caret comes out as an empty range.
  std::optional<SelectedRangeUtf16> selected_text_range(bool, Window&, App& app) override {
    const State& s = state_.read(app);
    const Selection& active = s.selections.active();
    const ByteRange units = s.range_to_utf16({active.start, active.end});
    return SelectedRangeUtf16{{units.start, units.end}, active.reversed};
  }
  std::optional<Utf16Range> marked_text_range(Window& window, App& app) override {
    return in_state(app, [&](State& s, State::Context& cx) { return s.marked_text_range(window, cx); });
  }
  std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted, Window&,
                                            App& app) override {
    const State& s = state_.read(app);
    const ByteRange bytes = s.range_from_utf16({range.start, range.end});
    const ByteRange units = s.range_to_utf16(bytes);
    // Converted back from the bytes actually sliced, so the platform learns which range the
    // returned text covers if the conversion moved an end.
    adjusted = Utf16Range{units.start, units.end};
    return s.text.slice(bytes).to_string();
  }
  void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, Window& window,
                             App& app) override {
    // The range is passed on in UTF-16 units, as the state's replacing calls take it in that form.
    in_state(app, [&](State& s, State::Context& cx) { s.replace_text_in_range(range, text, window, cx); });
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                      std::optional<Utf16Range> selected, Window& window, App& app) override {
    in_state(app, [&](State& s, State::Context& cx) {
      s.replace_and_mark_text_in_range(range, text, selected, window, cx);
    });
  }
  void unmark_text(Window& window, App& app) override {
    in_state(app, [&](State& s, State::Context& cx) { s.unmark_text(window, cx); });
  }
  void paste(platform::ClipboardItem item, Window& window, App& app) override {
    in_state(app, [&](State& s, State::Context& cx) { s.paste(std::move(item), window, cx); });
  }
  // An input method's window sits below the text.
  std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range, Window&, App&) override { return bounds_; }
  // The drawn string carries extra marks, so its indices are not those of the text, and no index
  // is given for a point.
  std::optional<size_t> character_index_for_point(Point<Pixels>, Window&, App&) override { return std::nullopt; }
  void set_selected_text_range(Utf16Range range, Window& window, App& app) override {
    in_state(app, [&](State& s, State::Context& cx) {
      // Unlike the replacing calls, this one takes bytes, hence the conversion here.
      s.set_selected_range(s.range_from_utf16({range.start, range.end}), window, cx);
    });
  }
  std::optional<Bounds<Pixels>> element_bounds(Window&, App&) override { return bounds_; }
  std::optional<size_t> text_length_utf16(Window&, App& app) override { return state_.read(app).text.len_utf16(); }
  bool accepts_text_input(Window&, App&) override { return true; }
  std::optional<Utf16Range> text_input_editable_range(Window&, App&) override { return std::nullopt; }
  bool prefers_ime_for_printable_keys(Window&, App&) override { return true; }
  TextInputConfiguration text_input_configuration(Window&, App&) override { return {}; }

 private:
  Entity<State> state_;
  Bounds<Pixels> bounds_;
};

// Used by both prepaint and paint, so the string is painted in the style it was measured with.
style::TextStyleRefinement text_style() {
  style::TextStyleRefinement style;
  style.font_family = SharedString("DejaVu Sans");
  style.font_size = AbsoluteLength(px(20));
  style.color = color::black();
  return style;
}

// The page: white, the shown text at (20, 20), the focus, the state's text input and the
// undo and redo keys.
struct TextBufferElement : element::ElementDefaults {
  using RequestLayoutState = element::NoState;
  using PrepaintState = element::NoState;

  Entity<State> state;
  FocusHandle focus;
  // Made anew by each render; it has to go through prepaint before paint draws it.
  AnyElement shown;

  std::pair<LayoutId, element::NoState> request_layout(const GlobalElementId*, const inspector::InspectorElementId*,
                                                       Window& window, App& app) {
    // The text is not a child in this layout; prepaint lays it out as a root of its own, at its
    // natural size.
    return {window.request_layout(Style{}, {}, app), {}};
  }
  element::NoState prepaint(const GlobalElementId*, const inspector::InspectorElementId*, Bounds<Pixels> bounds,
                            element::NoState&, Window& window, App& app) {
    window.set_focus_handle(focus);
    style::TextStyleRefinement style = text_style();
    window.with_text_style(&style, [&](Window& styled) {
      Point<Pixels> at{bounds.origin.x + px(kPadding), bounds.origin.y + px(kPadding)};
      (void)shown.prepaint_as_root(at, {AvailableSpace::max_content(), AvailableSpace::max_content()}, styled, app);
    });
    return {};
  }
  void paint(const GlobalElementId*, const inspector::InspectorElementId*, Bounds<Pixels> bounds, element::NoState&,
             element::NoState&, Window& window, App& app) {
    window.paint_quad(QuadParams{bounds, {}, Background::from(Hsla{0, 0, 1, 1})});
    // The listener holds its own handle to the state, since it runs after this paint has returned.
    window.on_key_event<KeyDownEvent>([state = state](const KeyDownEvent& e, DispatchPhase phase, Window& w, App& a) {
      const Keystroke& k = e.keystroke;
      // Acting in the bubble phase alone keeps one key press from being replayed twice.
      // Combinations with alt or the platform key are left to others.
      if (phase != DispatchPhase::Bubble || !k.modifiers.control || k.modifiers.alt || k.modifiers.platform) return;
      if (k.key != "z") return;
      // ctrl-z passes true and steps back; with shift held it passes false and steps forward.
      a.update_entity(state, [&](State& s, State::Context& cx) { s.replay_history(!k.modifiers.shift, w, cx); });
    });
    // Tied to the focus handle that prepaint set, so typed text comes here while the page has the
    // focus.
    window.handle_input_boxed(focus, std::make_unique<StateInputHandler>(state, bounds), app);
    style::TextStyleRefinement style = text_style();
    window.with_text_style(&style, [&](Window& styled) { shown.paint(styled, app); });
  }
};

struct TextBufferView {
  Entity<State> state;
  FocusHandle focus;
  // Kept in the view so that the observers last as long as it does.
  std::vector<Subscription> subscriptions;

  AnyElement render(Window&, Context<TextBufferView>& cx) {
    // Built from the state as it is now, so a change shows only after a render; the observer set
    // up in run asks for one.
    AnyElement shown = element::into_any_element(SharedString(shown_text(state.read(cx.app()))));
    return element::into_any(TextBufferElement{{}, state, focus, std::move(shown)});
  }
};

}  // namespace

int run(const Options& o) {
  return run_application([&](App& app) -> zoda::Result<void> {
    auto opened = app.open_window<TextBufferView>(
        page_window_options("text-buffer", {px(480), px(200)}, o.position), [&](Window& window, App& inner) {
          // The state is made first because the focus handle belongs to it, and the view needs
          // both.
          Entity<State> state = inner.new_entity<State>([&](State::Context& cx) { return State(window, cx); });
          FocusHandle focus = state.read(inner).focus_handle;
          // Focused before the first frame, so typing works without a click.
          window.focus(focus);
          return inner.new_entity<TextBufferView>([&](Context<TextBufferView>& cx) {
            TextBufferView view{state, focus, {}};
            // Follows any notification of the state, so a change that leaves the text alone can
            // still redraw the marks.
            view.subscriptions.push_back(
                cx.observe(state, [](TextBufferView&, Entity<State>, Context<TextBufferView>& inner_cx) {
                  inner_cx.notify();
                }));
            if (o.print_events)
              view.subscriptions.push_back(cx.template subscribe<dedo_rive::input::InputEvent>(
                  state, [](TextBufferView&, Entity<State> emitter, const dedo_rive::input::InputEvent& e,
                            Context<TextBufferView>& inner_cx) {
                    // Other kinds of input event print nothing.
                    if (e.kind == dedo_rive::input::InputEvent::Kind::Change) print_change(emitter.read(inner_cx.app()));
                  }));
            return view;
          });
        });
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::text_buffer_page
