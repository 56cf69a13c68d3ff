#include "tools/zoda_demo/fields_page.h"
#include "tools/zoda_demo/fields_language_services.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/element_ext.h"
#include "kit/base/init.h"
#include "kit/base/input/base/state.h"
#include "kit/base/input/base/token_events.h"
#include "kit/base/root.h"
#include "kit/base/theme/theme.h"
#include "kit/shell/syntax/syntax_highlighter.h"
#include "kit/shell/syntax/syntax_styles.h"
#include "support/json.h"
#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/fields_highlighter.h"
#include "tools/zoda_demo/page_style.h"
#include "zoda/app/app.h"
#include "zoda/base/color.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/keymap/context.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_demo::fields_page {

namespace {

// A field left unstyled draws its selection in the theme's accent, which the default light theme
// keeps near white; the page's fields draw it in the theme's selection colour instead.
template <class State, class Cx>
State with_theme_selection(State state, Cx& cx) {
  state.base_editor_style.selection_color = dedo_rive::theme::Theme::global(cx.app()).tokens.colors.selection;
  return state;
}

using namespace zoda;
using dedo_rive::input::ByteRange;
using dedo_rive::input::EditorMode;
using dedo_rive::input::InlineToken;
using dedo_rive::input::InlineTokenClickEvent;
using dedo_rive::input::InlineTokenHoverEvent;
using dedo_rive::input::InputBaseState;
using dedo_rive::input::InputContent;
using dedo_rive::input::InputEvent;
using dedo_rive::input::InputMode;
using dedo_rive::input::Selection;
using dedo_rive::input::TextareaMode;


constexpr float kChipPadding = 5, kChipRadius = 4;
constexpr uint32_t kChipColour = 0xdbe7fd, kChipSelectedColour = 0xaac4f6, kChipTextColour = 0x0b57d0;

constexpr std::string_view kProse =
    "A text area wraps its lines at the width of its box: narrow the window and the words move down to new "
    "rows, widen it and they come back.";

// One selection as the page prints it: UTF-16 offsets and the direction.
struct PrintedSelection {
  size_t start = 0, end = 0;
  bool reversed = false;
  friend bool operator==(const PrintedSelection&, const PrintedSelection&) = default;
};

template <class M>
std::vector<PrintedSelection> selections_of(const InputBaseState<M>& state) {
  std::vector<PrintedSelection> out;
  for (const Selection& s : state.selections.all()) {
    const ByteRange units = state.range_to_utf16({s.start, s.end});
    out.push_back({units.start, units.end, s.reversed});
  }
  std::ranges::sort(out, [](const PrintedSelection& a, const PrintedSelection& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  return out;
}

// A length in window pixels: whole numbers without a fraction.
std::string number(float v) {
  std::string text = support::json::format_f32(v);
  if (text.size() > 2 && text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

std::string event_name(InputEvent::Kind kind) {
  switch (kind) {
    case InputEvent::Kind::Change: return "change";
    case InputEvent::Kind::Submit: return "submit";
    case InputEvent::Kind::Focus: return "focus";
    case InputEvent::Kind::Blur: return "blur";
    case InputEvent::Kind::PasteOther: return "paste_other";
    case InputEvent::Kind::Step: return "step";
  }
  return "change";
}

void print_line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The value as the page prints it: a masked field's as its bullets, so the secret stays off the
// output.
template <class M>
std::string printed_value(const InputBaseState<M>& state) {
  if (!state.masked) return state.text.to_string();
  std::string bullets;
  for (size_t i = 0; i < state.text.len_chars(); ++i) bullets += "\u2022";
  return bullets;
}

std::string flag(bool value) { return value ? "true" : "false"; }

template <class M>
std::string event_line(std::string_view field, std::string_view event, const InputBaseState<M>& state,
                       const InputEvent* submit = nullptr) {
  std::string line = R"({"field": )";
  support::json::write_string(line, field);
  line += R"(, "event": )";
  support::json::write_string(line, event);
  if (submit) line += R"(, "secondary": )" + flag(submit->secondary) + R"(, "shift": )" + flag(submit->shift);
  line += R"(, "value": )";
  support::json::write_string(line, printed_value(state));
  line += R"(, "selections": [)";
  bool first = true;
  for (const PrintedSelection& s : selections_of(state)) {
    line += first ? "[" : ", [";
    line += std::to_string(s.start) + ", " + std::to_string(s.end) + ", " + flag(s.reversed) + "]";
    first = false;
  }
  return line + "]}";
}

std::string bounds_text(Bounds<Pixels> b) {
  return "[" + number(b.origin.x.value) + ", " + number(b.origin.y.value) + ", " + number(b.size.width.value) + ", " +
         number(b.size.height.value) + "]";
}

std::string bounds_line(std::string_view field, Bounds<Pixels> b) {
  std::string line = R"({"field": )";
  support::json::write_string(line, field);
  return line + R"(, "bounds": )" + bounds_text(b) + "}";
}

std::string chip_line(std::string_view field, std::string_view label, Bounds<Pixels> b) {
  std::string line = R"({"field": )";
  support::json::write_string(line, field);
  line += R"(, "chip": )";
  support::json::write_string(line, label);
  return line + R"(, "bounds": )" + bounds_text(b) + "}";
}

// A token click (no `hovered`) or hover.
std::string token_event_line(std::string_view field, std::string_view event, std::string_view label,
                             std::optional<bool> hovered) {
  std::string line = R"({"field": )";
  support::json::write_string(line, field);
  line += R"(, "event": )";
  support::json::write_string(line, event);
  line += R"(, "token": )";
  support::json::write_string(line, label);
  if (hovered) line += R"(, "hovered": )" + flag(*hovered);
  return line + "}";
}

std::string scroll_line(std::string_view field, Point<Pixels> offset) {
  std::string line = R"({"field": )";
  support::json::write_string(line, field);
  return line + R"(, "scroll": [)" + number(offset.x.value) + ", " + number(offset.y.value) + "]}";
}

// A field's search as the page prints it.
struct PrintedSearch {
  bool open = false;
  std::string query;
  size_t matches = 0;
  friend bool operator==(const PrintedSearch&, const PrintedSearch&) = default;
};

template <class M>
PrintedSearch search_of(const InputBaseState<M>& state) {
  const auto& matches = state.search.matcher.matches();
  return {state.search.open, state.search.query, matches ? matches->size() : 0};
}

std::string search_line(std::string_view field, const PrintedSearch& search) {
  std::string line = R"({"field": )";
  support::json::write_string(line, field);
  line += R"(, "search": {"open": )" + flag(search.open) + R"(, "query": )";
  support::json::write_string(line, search.query);
  return line + R"(, "matches": )" + std::to_string(search.matches) + "}}";
}

// One chip as the page prints it.
struct PrintedChip {
  std::string label;
  Bounds<Pixels> bounds;
  friend bool operator==(const PrintedChip&, const PrintedChip&) = default;
};

template <class M>
std::vector<PrintedChip> chips_of(const InputBaseState<M>& state) {
  std::vector<PrintedChip> out;
  if (!state.inline_tokens) return out;
  for (const auto& entry : state.token_chips.entries())
    if (const auto* span = state.inline_tokens->starting_at(entry.start))
      out.push_back({std::string(span->token.label.view()), entry.bounds});
  return out;
}

// What was printed of one field last: its box, its selections, its search, its chips and its
// scroll offset.
struct Printed {
  std::optional<Bounds<Pixels>> bounds;
  std::optional<std::vector<PrintedSelection>> selections;
  std::optional<PrintedSearch> search;
  std::vector<PrintedChip> chips;
  std::optional<Point<Pixels>> scroll;
};

style::TextStyleRefinement field_text(const char* family) {
  style::TextStyleRefinement text;
  text.font_family = SharedString(family);
  text.font_size = AbsoluteLength(px(kFontSize));
  text.line_height = DefiniteLength(px(kLineHeight));
  text.color = color(0x1f2328);
  return text;
}

// A token's chip: its label in blue on a rounded pale-blue pill, darker while selected.
AnyElement chip(const dedo_rive::input::InlineTokenContext& context, Window&, App&) {
  Div pill = zoda::div();
  auto& s = pill.style();
  s.display = style::Display::Flex;
  s.align_items = style::AlignItems::Center;
  s.size.height = relative(1.0f);
  s.padding.left = s.padding.right = DefiniteLength(px(kChipPadding));
  s.corner_radii.top_left = s.corner_radii.top_right = s.corner_radii.bottom_right = s.corner_radii.bottom_left =
      px(kChipRadius);
  s.background = fill(context.selected ? kChipSelectedColour : kChipColour);
  s.text.color = color(kChipTextColour);
  return element::into_any_element(std::move(pill).child(SharedString(context.token.label)));
}

// Indices into kFieldNames.
enum Field : size_t { kInput, kTextarea, kEditor, kPassword, kNumber, kTokenField, kFieldCount };
static_assert(std::size(kFieldNames) == kFieldCount);

struct FieldsView {
  Entity<InputBaseState<InputMode>> input;
  Entity<InputBaseState<TextareaMode>> textarea;
  Entity<InputBaseState<EditorMode>> editor;
  Entity<InputBaseState<InputMode>> password;
  Entity<InputBaseState<InputMode>> number;
  Entity<InputBaseState<InputMode>> tokens;
  bool print_events = false;
  std::shared_ptr<std::array<Printed, kFieldCount>> printed = std::make_shared<std::array<Printed, kFieldCount>>();
  std::vector<Subscription> subscriptions;

  template <class M>
  void watch(size_t index, const Entity<InputBaseState<M>>& state, Context<FieldsView>& cx) {
    if (!print_events) return;
    subscriptions.push_back(cx.template subscribe<InputEvent>(
        state, [index](FieldsView&, Entity<InputBaseState<M>> emitter, const InputEvent& e, Context<FieldsView>& inner) {
          const bool submit = e.kind == InputEvent::Kind::Submit;
          print_line(event_line(kFieldNames[index], event_name(e.kind), emitter.read(inner.app()), submit ? &e : nullptr));
        }));
  }

  // Prints the code editor's open menu each time its items are stored anew.
  void watch_menus(Context<FieldsView>& cx) {
    auto seen = std::make_shared<std::pair<uint64_t, uint64_t>>();
    subscriptions.push_back(cx.observe(editor, [seen](FieldsView&, Entity<InputBaseState<EditorMode>> e,
                                                      Context<FieldsView>& inner) {
      const dedo_rive::input::ContextMenuContent& menus = e.read(inner.app()).extras.menus;
      const std::pair<uint64_t, uint64_t> now{menus.completions_revision, menus.code_action_menu.revision};
      if (now == *seen) return;
      *seen = now;
      if (std::string line = fields::open_menu_line(e.read(inner.app())); !line.empty()) print_line(line);
    }));
  }

  // The field's box: the border, the padding, the field's fonts and the state's own view; with
  // events printed, its bounds, selections and search are compared with what was printed at
  // every frame.
  template <class M>
  AnyElement box(size_t index, const Entity<InputBaseState<M>>& state, const char* family,
                 std::optional<float> content_height, std::optional<float> width = std::nullopt, bool grow = false) {
    Div d = zoda::div();
    auto& s = d.style();
    s.border_widths.top = s.border_widths.right = s.border_widths.bottom = s.border_widths.left = px(kBorder);
    s.border_color = color(kBorderColour);
    s.padding.top = s.padding.right = s.padding.bottom = s.padding.left = DefiniteLength(px(kPadding));
    s.text = field_text(family);
    s.display = style::Display::Flex;
    s.flex_direction = style::FlexDirection::Column;
    if (content_height) s.size.height = px(*content_height + 2 * (kBorder + kPadding));
    if (width) s.size.width = px(*width);
    if (grow) s.flex_grow = 1.0f;
    d = std::move(d).child(element::into_any_element(Entity<InputBaseState<M>>(state)));
    if (!print_events) return element::into_any_element(std::move(d));
    return element::into_any_element(dedo_rive::on_prepaint(
        std::move(d), [index, state, printed = printed](Bounds<Pixels> inside, Window&, App& app) {
          // The probe covers the box inside its border.
          const Bounds<Pixels> bounds{{inside.origin.x - px(kBorder), inside.origin.y - px(kBorder)},
                                      {inside.size.width + px(2 * kBorder), inside.size.height + px(2 * kBorder)}};
          Printed& p = (*printed)[index];
          if (p.bounds != bounds) {
            p.bounds = bounds;
            print_line(bounds_line(kFieldNames[index], bounds));
          }
          const InputBaseState<M>& now = state.read(app);
          std::vector<PrintedSelection> selections = selections_of(now);
          if (p.selections && *p.selections != selections) print_line(event_line(kFieldNames[index], "selection", now));
          p.selections = std::move(selections);
          PrintedSearch search = search_of(now);
          if (p.search && *p.search != search) print_line(search_line(kFieldNames[index], search));
          p.search = std::move(search);
          std::vector<PrintedChip> chips = chips_of(now);
          if (chips != p.chips)
            for (size_t i = 0; i < chips.size(); ++i)
              if (i >= p.chips.size() || chips[i] != p.chips[i])
                print_line(chip_line(kFieldNames[index], chips[i].label, chips[i].bounds));
          p.chips = std::move(chips);
          if constexpr (!InputBaseState<M>::Kind::single_line) {
            const Point<Pixels> scroll = now.scroll_handle.offset();
            if (p.scroll && *p.scroll != scroll) print_line(scroll_line(kFieldNames[index], scroll));
            p.scroll = scroll;
          }
        }));
  }

  AnyElement render(Window&, Context<FieldsView>&) {
    // Tab and Shift-Tab that no field takes move the focus along the fields.
    Div page = zoda::div();
    Interactivity& record = page.interactivity();
    record.key_context = KeyContext::try_from("Root");
    record.on_action<dedo_rive::root::Tab>([](const dedo_rive::root::Tab&, Window& w, App& app) { w.focus_next(app); });
    record.on_action<dedo_rive::root::TabPrev>(
        [](const dedo_rive::root::TabPrev&, Window& w, App& app) { w.focus_prev(app); });
    auto& s = page.style();
    s.display = style::Display::Flex;
    s.flex_direction = style::FlexDirection::Column;
    s.size.width = relative(1.0f);
    s.size.height = relative(1.0f);
    s.padding.top = s.padding.right = s.padding.bottom = s.padding.left = DefiniteLength(px(kMargin));
    s.gap.height = DefiniteLength(px(kGap));
    s.background = fill(0xffffff);
    Div row = zoda::div();
    row.style().display = style::Display::Flex;
    row.style().gap.width = DefiniteLength(px(kGap));
    return element::into_any_element(
        std::move(page)
            .child(box(kInput, input, "DejaVu Sans", std::nullopt))
            .child(box(kTextarea, textarea, "DejaVu Sans", kLineHeight * kTextareaRows))
            .child(box(kEditor, editor, "DejaVu Sans Mono", kLineHeight * kEditorRows))
            .child(std::move(row)
                       .child(box(kPassword, password, "DejaVu Sans", std::nullopt, kPasswordWidth))
                       .child(box(kNumber, number, "DejaVu Sans", std::nullopt, kNumberWidth))
                       .child(box(kTokenField, tokens, "DejaVu Sans", std::nullopt, std::nullopt, true))));
  }
};

}  // namespace

int run(const Options& o) {
  return run_application([&](App& app) -> zoda::Result<void> {
    dedo_rive::init(app);
    auto opened = app.open_window<FieldsView>(
        page_window_options("fields", {px(kWidth), px(kHeight)}, o.position), [&](Window& window, App& inner) {
          auto input = inner.new_entity<InputBaseState<InputMode>>([&](auto& cx) {
            return with_theme_selection(InputBaseState<InputMode>(window, cx).placeholder(SharedString("Type a line here")), cx);
          });
          auto textarea = inner.new_entity<InputBaseState<TextareaMode>>([&](auto& cx) {
            InputBaseState<TextareaMode> state(window, cx);
            state.set_rows(kTextareaRows, cx);
            state.set_soft_wrap(true, cx);
            state.set_value(kProse, window, cx);
            return with_theme_selection(std::move(state), cx);
          });
          auto editor = inner.new_entity<InputBaseState<EditorMode>>([&](auto& cx) {
            InputBaseState<EditorMode> state(window, cx);
            dedo_rive::input::CodeEditorLayout& layout = *state.layout_mode.editor_mut();
            layout.language.set_name(SharedString(o.language ? std::string_view(*o.language) : fields::kLanguage));
            layout.rows = kEditorRows;
            layout.line_number = layout.folding = layout.indent_guides = true;
            if (o.language) {
              state.layout_mode.set_highlighter_factory(rizi_vivuz::syntax::highlighter_factory());
              state.base_editor_style.highlight_styles = std::make_shared<rizi_vivuz::syntax::SyntaxStyles>();
            } else {
              state.layout_mode.set_highlighter_factory(fields::demo_highlighter_factory());
              state.base_editor_style.highlight_styles = fields::demo_highlight_styles();
            }
            state.soft_wrap = false;
            state.set_value(o.editor_text ? std::string_view(*o.editor_text) : kSampleProgram, window, cx);
            if (o.language_services) fields::install_language_services(state, print_line);
            return with_theme_selection(std::move(state), cx);
          });
          auto password = inner.new_entity<InputBaseState<InputMode>>([&](auto& cx) {
            InputBaseState<InputMode> state = InputBaseState<InputMode>(window, cx).placeholder(SharedString("Password"));
            state.set_masked(true, cx);
            return with_theme_selection(std::move(state), cx);
          });
          auto number = inner.new_entity<InputBaseState<InputMode>>([&](auto& cx) {
            InputBaseState<InputMode> state = InputBaseState<InputMode>(window, cx).placeholder(SharedString("0 to 10"));
            state.mask_pattern = dedo_rive::input::MaskPattern::number();
            state.number_step = dedo_rive::input::NumberStep{.min = kNumberMin, .max = kNumberMax};
            return with_theme_selection(std::move(state), cx);
          });
          auto tokens = inner.new_entity<InputBaseState<InputMode>>([&](auto& cx) {
            InputBaseState<InputMode> state(window, cx);
            InputContent content = InputContent::from(kTokensText);
            for (const TokenPlace& t : kTokens)
              content = *std::move(content).with_token({t.start, t.end}, InlineToken::make(t.id, t.label));
            state.set_value(std::move(content), window, cx);
            state.token_presentation.renderer = std::make_shared<
                const Callback<AnyElement(const dedo_rive::input::InlineTokenContext&, Window&, App&) const>>(chip);
            if (o.print_events) {
              state.token_presentation.on_click =
                  std::make_shared<const Callback<void(const InlineTokenClickEvent&, Window&, App&) const>>(
                      [](const InlineTokenClickEvent& e, Window&, App&) {
                        print_line(token_event_line("tokens", "token_click", e.token.label.view(), std::nullopt));
                      });
              state.token_presentation.on_hover =
                  std::make_shared<const Callback<void(const InlineTokenHoverEvent&, Window&, App&) const>>(
                      [](const InlineTokenHoverEvent& e, Window&, App&) {
                        print_line(token_event_line("tokens", "token_hover", e.token.label.view(), e.hovered));
                      });
            }
            return with_theme_selection(std::move(state), cx);
          });
          if (o.focus == "textarea")
            window.focus(textarea.read(inner).focus_handle);
          else if (o.focus == "editor")
            window.focus(editor.read(inner).focus_handle);
          else if (o.focus == "password")
            window.focus(password.read(inner).focus_handle);
          else if (o.focus == "number")
            window.focus(number.read(inner).focus_handle);
          else if (o.focus == "tokens")
            window.focus(tokens.read(inner).focus_handle);
          else
            window.focus(input.read(inner).focus_handle);
          return inner.new_entity<FieldsView>([&](Context<FieldsView>& cx) {
            FieldsView view{input, textarea, editor, password, number, tokens, o.print_events};
            view.watch(kInput, input, cx);
            view.watch(kTextarea, textarea, cx);
            view.watch(kEditor, editor, cx);
            view.watch(kPassword, password, cx);
            view.watch(kNumber, number, cx);
            view.watch(kTokenField, tokens, cx);
            if (o.language_services) view.watch_menus(cx);
            return view;
          });
        });
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::fields_page
