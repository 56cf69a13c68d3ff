/*
 * Shows one page of kit controls, each laid out at fixed coordinates, styled from the theme and
 * wired to state kept in KitControlsView. Every render reads the theme into a Look and rebuilds
 * all controls from the view's fields. A handler goes back to the view through a weak handle,
 * changes a field, reports a line of JSON and notifies, and the next render shows the new value.
 * The sliders differ: their state lives in entities of their own, which the view observes for
 * redrawing and subscribes to for printing.
 */
#include "tools/zoda_demo/kit_controls_page.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/actions.h"
#include "kit/base/button/button.h"
#include "kit/base/button/checkbox.h"
#include "kit/base/button/link.h"
#include "kit/base/button/radio.h"
#include "kit/base/button/tabs.h"
#include "kit/base/button/toggle.h"
#include "kit/base/display/accordion.h"
#include "kit/base/display/avatar.h"
#include "kit/base/display/collapsible.h"
#include "kit/base/display/pagination.h"
#include "kit/base/display/progress.h"
#include "kit/base/display/table.h"
#include "kit/base/element_ext.h"
#include "kit/base/init.h"
#include "kit/base/overlay/popup.h"
#include "kit/base/root.h"
#include "kit/base/select/select.h"
#include "kit/base/slider/slider.h"
#include "kit/base/theme/theme.h"
#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/page_style.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/assets/assets.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/keymap/context.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_demo::kit_controls_page {

namespace {

using dedo_rive::CheckedState;
using dedo_rive::SliderEvent;
using dedo_rive::SliderState;
using dedo_rive::SliderValue;
using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::ClickEvent;
using zoda::Context;
using zoda::Div;
using zoda::Entity;
using zoda::FocusHandle;
using zoda::Hsla;
using zoda::Pixels;
using zoda::SharedString;
using zoda::StyleRefinement;
using zoda::WeakEntity;
using zoda::Window;
using zoda::px;
using zoda::element::Stateful;

constexpr float kPageWidth = 960;
constexpr float kPageHeight = 600;
constexpr float kRing = 2;  // the focus ring's width, kept (see-through) while not focused
constexpr float kTrackWidth = 200;
// Also the diameter of the circle in a radio button.
constexpr float kThumb = 16;
constexpr float kOptionHeight = 28;

// The arrays of a group run in parallel: index i must mean the same entry in each. The ids go into
// element ids and printed JSON, the labels and names are for display and accessibility.
constexpr std::array<std::string_view, 2> kFormats = {"italic", "underline"};
constexpr std::array<std::string_view, 2> kFormatLabels = {"I", "U"};
constexpr std::array<std::string_view, 2> kFormatNames = {"Italic", "Underline"};
constexpr std::array<std::string_view, 3> kSizes = {"small", "medium", "large"};
constexpr std::array<std::string_view, 3> kSizeLabels = {"Small", "Medium", "Large"};
constexpr std::array<std::string_view, 3> kTabs = {"overview", "details", "history"};
constexpr std::array<std::string_view, 3> kTabLabels = {"Overview", "Details", "History"};
constexpr std::array<std::string_view, 3> kTabPanels = {"What the project is about.", "How it is put together.",
                                                        "What happened so far."};
// These strings serve both as the shown text and as the reported value.
constexpr std::array<std::string_view, 3> kFruits = {"Apple", "Banana", "Cherry"};
constexpr std::array<std::string_view, 2> kQuestions = {"shipping", "returns"};
constexpr std::array<std::string_view, 2> kQuestionTitles = {"How long does shipping take?", "Can I return an order?"};
constexpr std::array<std::string_view, 2> kAnswers = {"Three to five working days.", "Within thirty days, unused."};
constexpr size_t kPages = 10;

// The flush hands each line on at once, even when the output goes to a pipe.
void print_line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Adds the quotes but escapes nothing, so it suits only text without quotes, backslashes or
// control characters, as the constants above are.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }
std::string boolean(bool value) { return value ? "true" : "false"; }
// A slider's value as JSON: whole numbers without a fraction.
std::string number(float value) {
  char text[32];
  // %g drops trailing zeros: 50 prints as 50 and 12.5 as 12.5. It keeps six significant digits.
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

zoda::style::Fill paint(Hsla colour) { return zoda::style::Fill{zoda::Background::from(colour)}; }
Hsla clear() { return zoda::hsla(0, 0, 0, 0); }

// Sets all four sides. For a line at the bottom only, callers pass a width of 0 and then set the
// bottom width, which keeps the colour given here.
void border(StyleRefinement& s, float width, Hsla colour) {
  s.border_widths.top = s.border_widths.right = s.border_widths.bottom = s.border_widths.left = px(width);
  s.border_color = colour;
}
void rounded(StyleRefinement& s, float radius) {
  s.corner_radii.top_left = s.corner_radii.top_right = s.corner_radii.bottom_right = s.corner_radii.bottom_left =
      px(radius);
}
// Lays children out in a line, centred across it. Only the gap between columns is set, so the
// children must not wrap onto a second line if they need space there.
void row(StyleRefinement& s, float gap) {
  s.display = zoda::style::Display::Flex;
  s.align_items = zoda::style::AlignItems::Center;
  s.gap.width = zoda::DefiniteLength(px(gap));
}

// The theme's colours and type, read once per frame.
struct Look {
  // Held by value, so one Look stays the same for the whole frame.
  dedo_rive::theme_tokens::ColorTokens colours;
  SharedString sans;

  static Look of(const App& app) {
    dedo_rive::theme::Theme theme = dedo_rive::theme::Theme::global(app);
    return Look{theme.tokens.colors, theme.tokens.typography.sans};
  }
  zoda::style::TextStyleRefinement text(Hsla ink, float size = 13) const { return text_style(sans, size, 18, ink); }
  // A focusable control's ring: a border of `ring` while it is focused, see-through otherwise
  // (so that focus moves nothing).
  template <class C>
  void focus_ring(C& control) const {
    // The border has its full width all the time and only its colour changes, so it takes part in
    // the control's size even when nothing shows. Callers that align a control's content have to
    // allow for kRing.
    border(control.style(), kRing, clear());
    // Captures the colour by value, because the style function is stored in the control and may
    // run after this Look is gone.
    auto ringed = [ring = colours.ring](StyleRefinement s) {
      s.border_color = ring;
      return s;
    };
    control.interactivity().focus_style = dedo_rive::control::state_style(ringed);
  }
  // Disabled controls are drawn faded.
  static StyleRefinement faded(StyleRefinement s) {
    // Acts on the whole control, so text, border and children fade together and no second set of
    // colours is needed.
    s.opacity = 0.5f;
    return s;
  }
};

// The avatar's picture: 40 x 40, the theme's `primary` above the diagonal and `accent` below.
std::shared_ptr<const zoda::RenderImage> picture(const Look& look) {
  constexpr uint32_t kSide = 40;
  zoda::ImageFrame frame;
  frame.width = frame.height = kSide;
  // Four bytes for each pixel: 40 * 40 * 4 = 6400.
  frame.pixels.resize(size_t(kSide) * kSide * 4);
  const zoda::Rgba above = look.colours.primary.to_rgb(), below = look.colours.accent.to_rgb();
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      // x grows to the right and y downwards, so x > y is the upper right half. Pixels on the
      // diagonal itself get `below`.
      const zoda::Rgba& c = x > y ? above : below;
      // Rows follow each other without padding: the pixel at x = 1, y = 2 starts at (2 * 40 + 1) *
      // 4 = 324.
      uint8_t* p = &frame.pixels[(size_t(y) * kSide + x) * 4];
      // The byte order is blue, green, red, alpha. Rounding instead of cutting off makes 0.5
      // become 128, as 0.5 * 255 is 127.5.
      p[0] = uint8_t(std::lround(c.b * 255));
      p[1] = uint8_t(std::lround(c.g * 255));
      p[2] = uint8_t(std::lround(c.r * 255));
      p[3] = 255;
    }
  }
  return std::make_shared<const zoda::RenderImage>(zoda::RenderImage::Frames{std::move(frame)});
}

// A line of muted text naming what lies below it.
AnyElement caption(std::string_view text, float x, float y, const Look& look) {
  // Every caption has the same size, 180 x 18, so the control it names can start 20 below it.
  Div line = place(zoda::div(), x, y, 180, 18);
  line.style().text = look.text(look.colours.muted_foreground, 12);
  return zoda::element::into_any_element(std::move(line).child(SharedString(std::string(text))));
}

// Runs `f(view, cx)` inside an update of the view, when it still lives.
template <class V, class F>
void update_view(const WeakEntity<V>& self, App& app, F f) {
  (void)self.update(app, [&](V& view, Context<V>& cx) { f(view, cx); });
}

// Holds what has to survive from one frame to the next. The elements are built anew each time and
// keep no values of their own, so a handler that changes a field without notifying would leave the
// old picture on screen.
struct KitControlsView {
  bool print_events = false;
  // Held by the page itself while no control is, so that its Tab bindings apply from the start.
  FocusHandle page_focus;
  // Buttons and toggles.
  bool bold = false;
  // Indexed like kFormats. Both can be on at once, since each toggle changes its own entry only.
  std::array<bool, 2> formats{};  // italic, underline
  // Check boxes, switches, radios, tabs.
  CheckedState subscribe = CheckedState::Unchecked;
  bool wifi = false;
  // An index into kSizes, so one of them is always chosen. The radios compare themselves with it,
  // which unchecks the former one without further work.
  size_t size = 0;
  // An index into kTabs and kTabPanels.
  size_t tab = 0;
  // The select: its trigger and list handles, whether the list shows, the chosen and the
  // highlighted option, and where the trigger was drawn (a press there is not "outside").
  FocusHandle fruit_trigger;
  // Separate from the trigger's handle, so the focus can move into the list when it opens and back
  // when it closes.
  FocusHandle fruit_list;
  bool fruit_open = false;
  // Empty until something is chosen; the trigger then shows its prompt in muted text.
  std::optional<size_t> fruit;
  // Moved by the arrow keys while the list is open and independent of `fruit`, so closing the list
  // without choosing leaves the choice alone.
  size_t fruit_highlight = 0;
  // A shared cell, because it is written by the trigger's prepaint closure and read by the list's
  // mouse closure, and both may outlive the render that made them. Writing to it does not notify
  // the view, so measuring causes no new frame.
  zoda::Rc<Bounds<Pixels>> fruit_trigger_bounds = zoda::make_rc<Bounds<Pixels>>();
  // The sliders.
  Entity<SliderState> volume;
  Entity<SliderState> price;
  // The observers and event subscriptions of both sliders, four in all. Keeping them in the view
  // ties them to its life; dropped, they would stop redrawing and printing.
  std::vector<zoda::Subscription> slider_printers;
  // The display parts.
  std::array<bool, 2> answers{};
  bool details = false;
  // Counts from 1, unlike the other indexes here, and is printed as it is.
  size_t current_page = 1;

  KitControlsView(const Options& o, Window& window, Context<KitControlsView>& cx)
      : print_events(o.print_events),
        page_focus(cx.app().focus_handle()),
        fruit_trigger(cx.app().focus_handle()),
        fruit_list(cx.app().focus_handle()),
        volume(cx.app().new_entity<SliderState>([](Context<SliderState>&) {
          // A single value starts at 50 and makes the slider draw one thumb.
          SliderState state;
          state.value(SliderValue::single(50));
          return state;
        })),
        price(cx.app().new_entity<SliderState>([](Context<SliderState>&) {
          // A range from 20 to 80 makes the same drawing code add a start thumb.
          SliderState state;
          state.value(SliderValue::range(20, 80));
          return state;
        })) {
    // Nothing else takes the focus at the start, and key bindings are looked up from the focused
    // element.
    window.focus(page_focus);
    // The parts read the state back every frame; the events are printed as they come.
    for (auto [state, name] : {std::pair{volume, "slider"}, std::pair{price, "range"}}) {
      // A drag changes the slider's entity, not this view, so without the observer the thumb would
      // not be drawn at its new place.
      slider_printers.push_back(cx.observe(
          state, [](KitControlsView&, Entity<SliderState>, Context<KitControlsView>& inner) { inner.notify(); }));
      // Kept apart from the observer: this one tells a change from a release, which the
      // notification alone does not.
      slider_printers.push_back(cx.subscribe<SliderEvent>(
          state, [name](KitControlsView& view, Entity<SliderState>, const SliderEvent& e, Context<KitControlsView>&) {
            const char* kind = e.kind == SliderEvent::Kind::Change ? "change" : "release";
            // A range becomes a JSON array such as [20,80]. A single value is read from end(), as
            // the drawing code also places the single thumb by its end.
            const std::string value = e.value.is_range()
                                          ? "[" + number(e.value.start()) + "," + number(e.value.end()) + "]"
                                          : number(e.value.end());
            view.report(name, std::string("{\"") + kind + "\":" + value + "}");
          }));
    }
  }

  // Prints {"<control>":<json>} when asked to.
  void report(std::string_view control, const std::string& json) const {
    // `json` is put in as it stands and must already be valid JSON. For instance "toggle" with
    // {"bold":true} prints {"toggle":{"bold":true}}.
    if (print_events) print_line("{" + quoted(control) + ":" + json + "}");
  }

  AnyElement render(Window& window, Context<KitControlsView>& cx) {
    // Read again in each render, so the page follows a change of theme at its next frame.
    const Look look = Look::of(cx.app());
    Stateful<Div> page = zoda::div().id("page");
    // Fills the window, so the background reaches its edges; the controls themselves stay at fixed
    // places and do not move when it is resized.
    page.style().size.width = zoda::Length(zoda::relative(1.0f));
    page.style().size.height = zoda::Length(zoda::relative(1.0f));
    page.style().background = paint(look.colours.background);
    page.style().text = look.text(look.colours.foreground);
    zoda::Interactivity& record = page.interactivity();
    record.focusable = true;
    record.tracked_focus_handle = page_focus;
    // The context in which the Tab bindings are looked up. It sits on the outermost element, so it
    // also covers every control inside.
    record.key_context = zoda::KeyContext::try_from("Root");
    // Handled at the page, since moving the focus concerns all controls and not the one that has
    // it.
    record.on_action<dedo_rive::root::Tab>([](const dedo_rive::root::Tab&, Window& w, App& app) { w.focus_next(app); });
    record.on_action<dedo_rive::root::TabPrev>(
        [](const dedo_rive::root::TabPrev&, Window& w, App& app) { w.focus_prev(app); });

    // Handlers get a weak handle, so the elements do not keep the view alive. After the view is
    // gone, their updates do nothing.
    const WeakEntity<KitControlsView> self = cx.weak_entity();
    add_buttons(page, look, self);
    add_checks(page, look, self);
    add_radios(page, look, self);
    add_tabs(page, look, self);
    add_select(page, look, self, window, cx.app());
    add_sliders(page, look, cx.app());
    add_display(page, look, self);
    return zoda::element::into_any_element(std::move(page));
  }

  // ---- buttons, toggles and the link

  void add_buttons(Stateful<Div>& page, const Look& look, const WeakEntity<KitControlsView>& self) {
    // A reference into `look`, which render owns and keeps until all parts have been added.
    const auto& c = look.colours;
    // Gives the kit's button its looks and returns it by value, so each caller can chain its own
    // handler and state. The kit draws nothing by itself here: colours, ring and corners all come
    // from this lambda.
    auto button = [&](const char* id, std::string_view text, float x, float width, Hsla background, Hsla ink) {
      dedo_rive::Button b = place(dedo_rive::Button(id), x, 24, width, 32);
      look.focus_ring(b);
      b.style().background = paint(background);
      b.style().text = look.text(ink);
      rounded(b.style(), 6);
      return std::move(b).child(SharedString(std::string(text)));
    };
    // Save changes no state and therefore does not notify; it only prints.
    page.children_list().emplace_back(zoda::element::into_any_element(
        button("save", "Save", 24, 96, c.primary, c.primary_foreground)
            .on_click([self](const ClickEvent&, Window&, App& app) {
              update_view(self, app, [](KitControlsView& v, auto&) { v.report("button", quoted("save")); });
            })));
    // The handler stays attached although the button is disabled, so a printed "delete" would mean
    // that a click got through.
    page.children_list().emplace_back(zoda::element::into_any_element(
        button("delete", "Delete", 132, 96, c.destructive, c.destructive_foreground)
            .disabled(true)
            .disabled_style(Look::faded)
            .on_click([self](const ClickEvent&, Window&, App& app) {
              update_view(self, app, [](KitControlsView& v, auto&) { v.report("button", quoted("delete")); });
            })));

    // Shared by the single Bold toggle and by the two in the group. The handler is a template
    // parameter because every lambda has a type of its own.
    auto toggle = [&](std::string_view id, std::string_view text, std::string_view label, float x, float y,
                      bool pressed, auto on_change) {
      dedo_rive::Toggle t = place(dedo_rive::Toggle(id), x, y, 32, 32);
      look.focus_ring(t);
      t.style().background = paint(c.secondary);
      t.style().text = look.text(c.secondary_foreground);
      rounded(t.style(), 6);
      return std::move(t)
          .pressed(pressed)
          .accessibility_label(SharedString(std::string(label)))
          .pressed_style([&c](StyleRefinement s) {
            s.background = paint(c.primary);
            s.text.color = c.primary_foreground;
            return s;
          })
          .on_change(std::move(on_change))
          .child(SharedString(std::string(text)));
    };
    // The toggle reports the value it wants, and the view stores it; `pressed` shows it only after
    // the next render. The control never flips by itself.
    page.children_list().emplace_back(zoda::element::into_any_element(
        toggle("bold", "B", "Bold", 240, 24, bold, [self](bool value, Window&, App& app) {
          update_view(self, app, [value](KitControlsView& v, Context<KitControlsView>& cx) {
            v.bold = value;
            v.report("toggle", "{\"bold\":" + boolean(value) + "}");
            cx.notify();
          });
        })));
    // 68 wide is two toggles of 32 with 4 between them: the second starts at 36 within the group.
    dedo_rive::ToggleGroup group = place(dedo_rive::ToggleGroup("format"), 284, 24, 68, 32);
    for (size_t i = 0; i < kFormats.size(); ++i) {
      // The builder methods consume the object and return it, so the group is moved out and
      // assigned back for each child.
      group =
          std::move(group).child(toggle(kFormats[i], kFormatLabels[i], kFormatNames[i], 36 * float(i), 0, formats[i],
                                        [self, i](bool value, Window&, App& app) {
                                          update_view(self, app, [&](KitControlsView& v, Context<KitControlsView>& cx) {
                                            // Changes the entry for this toggle alone, so pressing
                                            // one leaves the other as it was.
                                            v.formats[i] = value;
                                            v.report("toggle", "{" + quoted(kFormats[i]) + ":" + boolean(value) + "}");
                                            cx.notify();
                                          });
                                        }));
    }
    page.children_list().emplace_back(zoda::element::into_any_element(std::move(group)));

    // A link has no background here; its underline and its text share the `primary` colour.
    dedo_rive::Link link = place(dedo_rive::Link("docs"), 372, 24, 104, 32);
    look.focus_ring(link);
    row(link.style(), 0);
    link.style().justify_content = zoda::style::JustifyContent::Center;
    link.style().text = look.text(c.primary);
    link.style().text.underline = zoda::UnderlineStyle{px(1), c.primary, false};
    // open_with takes the place of opening the address, and the view receives the address from the
    // link instead of repeating it.
    page.children_list().emplace_back(zoda::element::into_any_element(
        std::move(link)
            .href(SharedString("https://example.org/docs"))
            .accessibility_label(SharedString("Documentation"))
            .open_with([self](const SharedString& href, const ClickEvent&, Window&, App& app) {
              // A demo opens nothing: it says what it would open.
              update_view(self, app, [&](KitControlsView& v, auto&) { v.report("link", quoted(href.view())); });
            })
            .child(SharedString("Documentation"))));
  }

  // ---- check boxes and switches

  void add_checks(Stateful<Div>& page, const Look& look, const WeakEntity<KitControlsView>& self) {
    // The kit's check boxes and switches get no picture from these helpers' callers; the box and
    // the track are plain child elements rebuilt for the current value.
    const auto& c = look.colours;
    // A check box's box: 18 x 18, its border in `input`, filled with `primary` when checked.
    auto box = [&](bool checked) {
      // The checked state shows by colour alone, as no tick is drawn.
      Div square = zoda::div();
      square.style().size.width = px(18);
      square.style().size.height = px(18);
      border(square.style(), 1, checked ? c.primary : c.input);
      rounded(square.style(), 4);
      square.style().background = paint(checked ? c.primary : c.background);
      return square;
    };
    auto checkbox = [&](const char* id, std::string_view label, float x, CheckedState state, bool disabled) {
      // Moved left by the ring's width, so that the box inside the border lines up with x: for 24
      // the control starts at 22 and its content at 24.
      dedo_rive::Checkbox b = place(dedo_rive::Checkbox(id), x - kRing, 80 - kRing + 1, 120, 24);
      look.focus_ring(b);
      row(b.style(), 8);
      return std::move(b)
          .checked(state)
          .disabled(disabled)
          .disabled_style(Look::faded)
          .accessibility_label(SharedString(std::string(label)))
          .child(box(state == CheckedState::Checked))
          .child(SharedString(std::string(label)));
    };
    // The handler receives a plain bool, which is turned into Checked or Unchecked. The third
    // argument places the box; the last keeps it enabled.
    page.children_list().emplace_back(zoda::element::into_any_element(
        checkbox("subscribe", "Subscribe", 24, subscribe, false).on_change([self](bool value, Window&, App& app) {
          update_view(self, app, [value](KitControlsView& v, Context<KitControlsView>& cx) {
            v.subscribe = value ? CheckedState::Checked : CheckedState::Unchecked;
            v.report("checkbox", boolean(value));
            cx.notify();
          });
        })));
    // Fixed as checked and disabled, with neither a field nor a handler behind it.
    page.children_list().emplace_back(
        zoda::element::into_any_element(checkbox("locked", "Locked", 160, CheckedState::Checked, true)));

    // A switch's track: 40 x 22, `primary` when on, `input` when off, its 18 px knob at the end.
    auto track = [&](bool on) {
      Div t = zoda::div();
      t.style().size.width = px(40);
      t.style().size.height = px(22);
      rounded(t.style(), 11);
      t.style().background = paint(on ? c.primary : c.input);
      // The knob is placed by coordinates counted from the track, so the track has to be a
      // positioned element.
      t.style().position = zoda::style::Position::Relative;
      // 2 px are left free on each side: off, the knob starts at 2; on, it starts at 20 and ends
      // at 38 of 40.
      Div knob = place(zoda::div(), on ? 20 : 2, 2, 18, 18);
      rounded(knob.style(), 9);
      knob.style().background = paint(c.background);
      return std::move(t).child(std::move(knob));
    };
    // The same pattern as the check box, with the ring allowed for on the left, so switches and
    // boxes form one column.
    auto toggle_switch = [&](const char* id, std::string_view label, float x, bool on, bool disabled) {
      dedo_rive::Switch s = place(dedo_rive::Switch(id), x - kRing, 120 - kRing + 1, 130, 26);
      look.focus_ring(s);
      row(s.style(), 8);
      return std::move(s)
          .accessibility_label(SharedString(std::string(label)))
          .checked(on)
          .disabled(disabled)
          .disabled_style(Look::faded)
          .child(track(on))
          .child(SharedString(std::string(label)));
    };
    // Only the model changes here. The knob jumps to its other end in the next render, when
    // track() sees the new value.
    page.children_list().emplace_back(zoda::element::into_any_element(
        toggle_switch("wifi", "Wi-Fi", 24, wifi, false).on_change([self](bool value, Window&, App& app) {
          update_view(self, app, [value](KitControlsView& v, Context<KitControlsView>& cx) {
            v.wifi = value;
            v.report("switch", boolean(value));
            cx.notify();
          });
        })));
    page.children_list().emplace_back(
        zoda::element::into_any_element(toggle_switch("airplane", "Airplane", 160, false, true)));
  }

  // ---- radios

  void add_radios(Stateful<Div>& page, const Look& look, const WeakEntity<KitControlsView>& self) {
    const auto& c = look.colours;
    // The group itself has no ring, but it is moved by the ring's width because its radios have
    // one; their circles then line up with the column at 24.
    dedo_rive::RadioGroup group = place(dedo_rive::RadioGroup("size"), 24 - kRing, 160 - kRing, 300, 28);
    group.interactivity().aria_mut().label = SharedString("Size");
    for (size_t i = 0; i < kSizes.size(); ++i) {
      // Derived from the one index on every render, so two radios can never be checked together.
      const bool checked = size == i;
      Div circle = zoda::div();
      circle.style().size.width = px(kThumb);
      circle.style().size.height = px(kThumb);
      rounded(circle.style(), kThumb / 2);
      // A thick border leaves the dot: with 5 px on both sides of 16, a hole of 6 px remains.
      // Unchecked, the border is 1 px wide.
      border(circle.style(), checked ? 5 : 1, checked ? c.primary : c.input);
      dedo_rive::Radio radio =
          place(dedo_rive::Radio(std::string("size-") + std::string(kSizes[i])), 100 * float(i), 0, 96, 24);
      look.focus_ring(radio);
      row(radio.style(), 8);
      // The position counts from 1, so the first radio is 1 of 3. The last one is disabled but
      // still counted in the set.
      group =
          std::move(group).child(std::move(radio)
                                     .checked(checked)
                                     .disabled(i == 2)
                                     .disabled_style(Look::faded)
                                     .position_in_set(i + 1)
                                     .size_of_set(kSizes.size())
                                     .accessibility_label(SharedString(std::string(kSizeLabels[i])))
                                     .on_change([self, i](bool, Window&, App& app) {
                                       // The bool is not used, as the index says enough: storing i
                                       // selects this radio and unchecks the former one.
                                       update_view(self, app, [i](KitControlsView& v, Context<KitControlsView>& cx) {
                                         v.size = i;
                                         v.report("radio", quoted(kSizes[i]));
                                         cx.notify();
                                       });
                                     })
                                     .child(std::move(circle))
                                     .child(SharedString(std::string(kSizeLabels[i]))));
    }
    // The axis is set last and tells the group how its radios run; their places come from the
    // coordinates given above.
    page.children_list().emplace_back(
        zoda::element::into_any_element(std::move(group).axis(dedo_rive::Axis::Horizontal)));
  }

  // ---- tabs

  void add_tabs(Stateful<Div>& page, const Look& look, const WeakEntity<KitControlsView>& self) {
    const auto& c = look.colours;
    dedo_rive::Tabs tabs = place(dedo_rive::Tabs("sections"), 24, 200, 300, 34);
    // First clears all sides and sets the colour, then the next line brings back the bottom one as
    // a rule below the tabs.
    border(tabs.style(), 0, c.border);
    tabs.style().border_widths.bottom = px(1);
    for (size_t i = 0; i < kTabs.size(); ++i) {
      dedo_rive::Tab t = place(dedo_rive::Tab(std::string("tab-") + std::string(kTabs[i])), 100 * float(i), 0, 96, 32);
      t.style().text = look.text(c.muted_foreground);
      // A tab carries its own 2 px mark when selected, drawn as a bottom border. The third tab is
      // disabled, so History cannot be chosen by a click.
      tabs = std::move(tabs).child(std::move(t)
                                       .selected(tab == i)
                                       .disabled(i == 2)
                                       .position_in_set(i + 1)
                                       .size_of_set(kTabs.size())
                                       .accessibility_label(SharedString(std::string(kTabLabels[i])))
                                       .selected_style([&c](StyleRefinement s) {
                                         s.text.color = c.foreground;
                                         s.border_widths.bottom = px(2);
                                         s.border_color = c.primary;
                                         return s;
                                       })
                                       .disabled_style(Look::faded)
                                       .on_click([self, i](const ClickEvent&, Window&, App& app) {
                                         update_view(self, app, [i](KitControlsView& v, Context<KitControlsView>& cx) {
                                           // Choosing a tab also changes the panel, since both are
                                           // built from this index.
                                           v.tab = i;
                                           v.report("tab", quoted(kTabs[i]));
                                           cx.notify();
                                         });
                                       })
                                       .child(SharedString(std::string(kTabLabels[i]))));
    }
    page.children_list().emplace_back(zoda::element::into_any_element(std::move(tabs)));
    Div panel = place(zoda::div(), 24, 240, 300, 48, std::nullopt);
    panel.style().padding.top = zoda::DefiniteLength(px(12));
    panel.style().text = look.text(c.foreground);
    // Only the chosen panel is built. The index needs no check, as it starts at 0 and is set only
    // from the loop above.
    page.children_list().emplace_back(
        zoda::element::into_any_element(std::move(panel).child(SharedString(std::string(kTabPanels[tab])))));
  }

  // ---- the select

  void choose_fruit(size_t index, Window& window, Context<KitControlsView>& cx) {
    // Set before the list closes, so that the render which follows shows the new choice in the
    // trigger. The highlight follows, too.
    fruit = index;
    fruit_highlight = index;
    // Printed before the list is closed, so a choice gives two lines in a fixed order: first the
    // value, then {"open":false}.
    report("select", "{\"value\":" + quoted(kFruits[index]) + "}");
    set_fruit_open(false, cx);
    // The list that had the focus goes away with this choice, so the focus returns to the trigger
    // and the keyboard keeps working.
    window.focus(fruit_trigger);
    cx.notify();
  }

  // The one place that opens or closes the list, whether the wish comes from the trigger, the
  // select, a choice or a press outside.
  void set_fruit_open(bool open, Context<KitControlsView>& cx) {
    // Several of those can ask for the same state; the early return keeps the output to one line
    // for each real change.
    if (fruit_open == open) return;
    fruit_open = open;
    // Opens with the highlight on the chosen fruit, or on the first when none is chosen. An old
    // highlight from an earlier opening is thus forgotten.
    if (open) fruit_highlight = fruit.value_or(0);
    report("select", std::string("{\"open\":") + boolean(open) + "}");
    cx.notify();
  }

  void add_select(Stateful<Div>& page, const Look& look, const WeakEntity<KitControlsView>& self, Window& window,
                  const App& app) {
    const auto& c = look.colours;
    // The ring is worked out by hand, because the focus handle belongs to the select around the
    // trigger and not to the trigger element.
    const bool focused = fruit_trigger.contains_focused(window, app);
    Stateful<Div> trigger = place(zoda::div().id("fruit-trigger"), 0, 0, 180, 32);
    // Replaces the position set by place(), so the trigger takes up room inside the popup, which
    // is put below it.
    trigger.style().position = zoda::style::Position::Relative;
    row(trigger.style(), 0);
    trigger.style().padding.left = zoda::DefiniteLength(px(10));
    border(trigger.style(), kRing, focused ? c.ring : c.input);
    rounded(trigger.style(), 6);
    trigger.style().background = paint(c.background);
    trigger.style().text = look.text(fruit ? c.foreground : c.muted_foreground);
    // The wrapper stores the trigger's bounds in every prepaint. The list reads them later to tell
    // a press on the trigger from one elsewhere.
    AnyElement measured_trigger = zoda::element::into_any_element(dedo_rive::on_prepaint(
        std::move(trigger)
            .on_click([self](const ClickEvent&, Window& w, App& inner) {
              update_view(self, inner, [&](KitControlsView& v, Context<KitControlsView>& cx) {
                // The state has to change before the focus is moved, because the next line picks
                // the handle by the new value.
                v.set_fruit_open(!v.fruit_open, cx);
                w.focus(v.fruit_open ? v.fruit_list : v.fruit_trigger);
              });
            })
            .child(SharedString(fruit ? std::string(kFruits[*fruit]) : std::string("Choose a fruit"))),
        [cell = fruit_trigger_bounds](Bounds<Pixels> bounds, Window&, App&) { *cell = bounds; }));

    dedo_rive::Popup popup("fruit-popup", std::move(measured_trigger));
    popup = std::move(popup).offset(px(4));
    // The list is built only while open; closed, the popup holds nothing but its trigger.
    if (fruit_open) popup = std::move(popup).content(fruit_list_element(look, self));

    page.children_list().emplace_back(caption("Fruit", 24, 280, look));
    Div slot = place(zoda::div(), 24, 300, 180, 32);
    // The slot has the fixed place on the page. The select inside joins both focus handles with
    // the open state, and reports wishes such as a closing by Escape through on_open_change.
    page.children_list().emplace_back(zoda::element::into_any_element(std::move(slot).child(
        dedo_rive::Select("fruit")
            .focus_handle(fruit_trigger)
            .content_focus_handle(fruit_list)
            .open(fruit_open)
            .accessibility_label(SharedString("Fruit"))
            .accessibility_value(SharedString(fruit ? std::string(kFruits[*fruit]) : std::string()))
            .on_open_change([self](bool open, Window&, App& app) {
              update_view(self, app,
                          [open](KitControlsView& v, Context<KitControlsView>& cx) { v.set_fruit_open(open, cx); });
            })
            .child(std::move(popup)))));
  }

  // The open list: Up and Down move the highlight, Enter or a click chooses, a press outside
  // closes it (Escape closes it through the select).
  AnyElement fruit_list_element(const Look& look, const WeakEntity<KitControlsView>& self) {
    const auto& c = look.colours;
    Stateful<Div> list = zoda::div().id("fruit-list");
    list.style().size.width = px(180);
    // With a row height of kOptionHeight, the three options take 84 px between these paddings of 4
    // px.
    list.style().padding.top = list.style().padding.bottom = zoda::DefiniteLength(px(4));
    border(list.style(), 1, c.border);
    rounded(list.style(), 6);
    list.style().background = paint(c.surface);
    list.style().text = look.text(c.surface_foreground);
    zoda::Interactivity& record = list.interactivity();
    record.role = zoda::accessibility::Role::List;
    record.aria_mut().label = SharedString("Fruit");
    // The list has the focus while open, so these actions reach it. They move the highlight only
    // and print nothing.
    record.on_action<dedo_rive::actions::SelectUp>([self](const dedo_rive::actions::SelectUp&, Window&, App& app) {
      update_view(self, app, [](KitControlsView& v, Context<KitControlsView>& cx) {
        // Adding the size before taking 1 away keeps the unsigned index from running below zero:
        // from 0 it goes to (0 + 3 - 1) % 3 = 2, the last fruit.
        v.fruit_highlight = (v.fruit_highlight + kFruits.size() - 1) % kFruits.size();
        cx.notify();
      });
    });
    record.on_action<dedo_rive::actions::SelectDown>([self](const dedo_rive::actions::SelectDown&, Window&, App& app) {
      update_view(self, app, [](KitControlsView& v, Context<KitControlsView>& cx) {
        // Wraps the other way: from 2 to (2 + 1) % 3 = 0.
        v.fruit_highlight = (v.fruit_highlight + 1) % kFruits.size();
        cx.notify();
      });
    });
    // Reads the highlight when the key is pressed, not when the list was built, so it takes the
    // fruit last moved to.
    record.on_action<dedo_rive::actions::Confirm>([self](const dedo_rive::actions::Confirm&, Window& w, App& app) {
      update_view(self, app,
                  [&](KitControlsView& v, Context<KitControlsView>& cx) { v.choose_fruit(v.fruit_highlight, w, cx); });
    });
    for (size_t i = 0; i < kFruits.size(); ++i) {
      Stateful<Div> option = zoda::div().id(zoda::ElementId::named_integer("fruit-option", i));
      option.style().size.height = px(kOptionHeight);
      row(option.style(), 0);
      option.style().padding.left = zoda::DefiniteLength(px(10));
      if (i == fruit_highlight) option.style().background = paint(c.accent);
      // Highlight and selection are told apart: the background marks where the keys are,
      // aria_selected marks the choice. While `fruit` is empty, the comparison is false for every
      // option.
      list = std::move(list).child(std::move(option)
                                       .role(zoda::accessibility::Role::ListItem)
                                       .aria_label(SharedString(std::string(kFruits[i])))
                                       .aria_selected(fruit == i)
                                       .on_click([self, i](const ClickEvent&, Window& w, App& app) {
                                         update_view(self, app, [&](KitControlsView& v, Context<KitControlsView>& cx) {
                                           v.choose_fruit(i, w, cx);
                                         });
                                       })
                                       .child(SharedString(std::string(kFruits[i]))));
    }
    // Tracking the handle makes the focus moved by the trigger's click arrive at this list. The
    // mouse closure takes a copy of the shared cell and so sees the bounds of the latest frame.
    return zoda::element::into_any_element(
        std::move(list)
            .track_focus(fruit_list)
            .on_mouse_down_out(
                [self, trigger = fruit_trigger_bounds](const zoda::MouseDownEvent& e, Window&, App& app) {
                  // The trigger's own click toggles the list.
                  if (trigger->contains(e.position)) return;
                  update_view(self, app,
                              [](KitControlsView& v, Context<KitControlsView>& cx) { v.set_fruit_open(false, cx); });
                }));
  }

  // ---- sliders

  // One slider drawn from its state: the groove (the indicator) with the fill from the start (or
  // the range's start) to the end thumb, and the thumbs.
  AnyElement slider_element(const Entity<SliderState>& state, const char* label, float y, const Look& look, App& app) {
    const auto& c = look.colours;
    const SliderState& s = state.read(app);
    // The positions are fractions of the track, so the drawing does not depend on the slider's
    // smallest and largest values.
    const dedo_rive::slider::SliderPercentage at = s.percentage();
    const bool range = s.value().is_range();
    // A single slider is filled from the left edge.
    const float from = range ? at.start : 0;

    // With fractions 0.2 and 0.8 the fill starts at 40 and is 120 wide on the 200 px track.
    Div fill = place(zoda::div(), from * kTrackWidth, 0, (at.end - from) * kTrackWidth, 6);
    fill.style().background = paint(c.primary);
    rounded(fill.style(), 3);
    // Centred in the track's height of 20: 7 above, 6 for the groove, 7 below.
    dedo_rive::SliderIndicator groove = place(dedo_rive::SliderIndicator(state), 0, 7, kTrackWidth, 6);
    groove.style().background = paint(c.secondary);
    rounded(groove.style(), 3);

    auto thumb = [&](bool start, float fraction) {
      // Takes half a thumb away so that its centre marks the value: at 0.5 it starts at 100 - 8 =
      // 92. At the ends, half of it stands out beyond the track.
      dedo_rive::SliderThumb t =
          place(dedo_rive::SliderThumb(state), fraction * kTrackWidth - kThumb / 2, 2, kThumb, kThumb);
      t.style().background = paint(c.background);
      border(t.style(), 2, c.primary);
      rounded(t.style(), kThumb / 2);
      return std::move(t).start(start);
    };
    dedo_rive::SliderTrack track = place(dedo_rive::SliderTrack(state), 0, 0, kTrackWidth, 20);
    track = std::move(track).child(std::move(groove).child(std::move(fill)));
    // Added after the groove, so the thumbs are drawn over it; the end thumb comes last and lies
    // on top where the two meet.
    if (range) track = std::move(track).child(thumb(true, at.start));
    track = std::move(track).child(thumb(false, at.end));

    // All parts get the same entity, through which a drag on one of them reaches the others and
    // the view.
    dedo_rive::Slider root = place(dedo_rive::Slider(state), 24, y, kTrackWidth, 20);
    return zoda::element::into_any_element(std::move(root).aria_label(SharedString(label)).child(std::move(track)));
  }

  // Each slider starts 20 below its caption. The view redraws both, since one observer serves for
  // either.
  void add_sliders(Stateful<Div>& page, const Look& look, App& app) {
    page.children_list().emplace_back(caption("Volume", 24, 360, look));
    page.children_list().emplace_back(caption("Price", 24, 410, look));
    page.children_list().emplace_back(slider_element(volume, "Volume", 380, look, app));
    page.children_list().emplace_back(slider_element(price, "Price", 430, look, app));
  }

  // ---- display parts

  void add_display(Stateful<Div>& page, const Look& look, const WeakEntity<KitControlsView>& self) {
    add_avatar_and_progress(page, look);
    add_table(page, look);
    add_accordion(page, look, self);
    add_collapsible(page, look, self);
    add_pagination(page, look, self);
  }

  void add_avatar_and_progress(Stateful<Div>& page, const Look& look) {
    const auto& c = look.colours;
    // Without an image this avatar shows its fallback, the initials. The radius of 20 is half its
    // side and makes it round.
    dedo_rive::Avatar avatar = place(dedo_rive::Avatar(), 520, 24, 40, 40);
    rounded(avatar.style(), 20);
    avatar.style().background = paint(c.muted);
    dedo_rive::AvatarFallback initials;
    initials.style().size.width = zoda::Length(zoda::relative(1.0f));
    initials.style().size.height = zoda::Length(zoda::relative(1.0f));
    row(initials.style(), 0);
    initials.style().justify_content = zoda::style::JustifyContent::Center;
    initials.style().text = look.text(c.muted_foreground);
    page.children_list().emplace_back(
        zoda::element::into_any_element(std::move(avatar).fallback(std::move(initials).child(SharedString("MV")))));
    // With a picture the fallback is never drawn.
    dedo_rive::Avatar pictured = place(dedo_rive::Avatar(), 568, 24, 40, 40);
    // The picture is made again at each render, so its two colours follow the theme.
    dedo_rive::AvatarImage image(picture(look));
    image.style().size.width = zoda::Length(zoda::relative(1.0f));
    image.style().size.height = zoda::Length(zoda::relative(1.0f));
    rounded(image.style(), 20);
    page.children_list().emplace_back(zoda::element::into_any_element(
        std::move(pictured).image(std::move(image)).fallback(dedo_rive::AvatarFallback().child(SharedString("??")))));

    // The same number feeds the reported value and the bar's width, so they cannot differ: 60 /
    // 100 of 296 px is 177.6 px.
    constexpr float kUpload = 60;
    dedo_rive::ProgressTrack groove;
    groove.style().size.width = zoda::Length(zoda::relative(1.0f));
    groove.style().size.height = px(8);
    groove.style().background = paint(c.secondary);
    rounded(groove.style(), 4);
    dedo_rive::ProgressIndicator bar;
    bar.style().size.width = zoda::Length(zoda::relative(kUpload / 100));
    bar.style().size.height = zoda::Length(zoda::relative(1.0f));
    bar.style().background = paint(c.primary);
    rounded(bar.style(), 4);
    page.children_list().emplace_back(
        zoda::element::into_any_element(place(dedo_rive::Progress("upload"), 624, 40, 296, 8)
                                            .value(kUpload)
                                            .accessibility_label(SharedString("Upload"))
                                            .child(std::move(groove).child(std::move(bar)))));
  }

  void add_table(Stateful<Div>& page, const Look& look) {
    const auto& c = look.colours;
    constexpr std::array<std::array<std::string_view, 3>, 3> kFiles = {
        {{"notes.md", "4 KB", "Text"}, {"logo.png", "28 KB", "Image"}, {"build.sh", "1 KB", "Script"}}};
    constexpr std::array<std::string_view, 3> kColumns = {"Name", "Size", "Kind"};
    // The widths add up to 400, the width of the table itself. A changed column has to be made up
    // for in another or in the table.
    constexpr std::array<float, 3> kWidths = {180, 100, 120};
    // Builds one row from any row part and a function that makes cell i, so the head and the body
    // share widths, height and rule. Both parts are taken by value, because adding a child
    // consumes them.
    auto cells_row = [&](auto row_part, auto cell) {
      row_part.style().display = zoda::style::Display::Flex;
      row_part.style().size.height = px(28);
      border(row_part.style(), 0, c.border);
      row_part.style().border_widths.bottom = px(1);
      for (size_t i = 0; i < kColumns.size(); ++i) {
        auto part = cell(i);
        part.style().size.width = px(kWidths[i]);
        row_part = std::move(row_part).child(std::move(part));
      }
      return row_part;
    };
    auto padded = [&](auto part, std::string_view text, Hsla ink) {
      row(part.style(), 0);
      part.style().padding.left = zoda::DefiniteLength(px(8));
      part.style().text = look.text(ink);
      return std::move(part).child(SharedString(std::string(text)));
    };
    // Row numbers count from 1 and the head is row 1; the body therefore starts at 2.
    dedo_rive::TableHeader head("files-head");
    head = std::move(head).child(cells_row(dedo_rive::TableRow("files-head-row", 1), [&](size_t i) {
      return padded(dedo_rive::TableHead(zoda::ElementId::named_integer("files-col", i), i + 1), kColumns[i],
                    c.muted_foreground);
    }));
    dedo_rive::TableBody body("files-body");
    for (size_t r = 0; r < kFiles.size(); ++r) {
      body = std::move(body).child(
          cells_row(dedo_rive::TableRow(zoda::ElementId::named_integer("files-row", r), r + 2), [&](size_t i) {
            // The cell number must be unique over the table: row 2, column 1 gives 2 * 3 + 1 = 7.
            // The 3 is the number of columns and has to change with it.
            return padded(dedo_rive::TableCell(zoda::ElementId::named_integer("files-cell", r * 3 + i), i + 1),
                          kFiles[r][i], c.foreground);
          }));
    }
    // The row count includes the head, so three files give 4.
    page.children_list().emplace_back(zoda::element::into_any_element(
        place(dedo_rive::Table("files"), 520, 76, 400, 132)
            .row_count(kFiles.size() + 1)
            .column_count(kColumns.size())
            .accessibility_label(SharedString("Files"))
            .child(padded(dedo_rive::TableCaption("files-caption"), "Recent files", c.muted_foreground))
            .child(std::move(head))
            .child(std::move(body))));
  }

  void add_accordion(Stateful<Div>& page, const Look& look, const WeakEntity<KitControlsView>& self) {
    const auto& c = look.colours;
    dedo_rive::Accordion faq = place(dedo_rive::Accordion("faq"), 520, 224, 400, 150);
    faq.style().display = zoda::style::Display::Flex;
    faq.style().flex_direction = zoda::style::FlexDirection::Column;
    // Each item is open or closed by its own entry in `answers`, so both can be open together.
    for (size_t i = 0; i < kQuestions.size(); ++i) {
      // Trigger, header and panel add their own endings to this id, which keeps them apart within
      // an item and between items.
      const std::string id(kQuestions[i]);
      dedo_rive::AccordionTrigger trigger(id + "-trigger");
      trigger.style().size.height = px(36);
      row(trigger.style(), 0);
      trigger.style().text = look.text(c.foreground);
      trigger.style().text.font_weight = zoda::FontWeight{600};
      dedo_rive::AccordionPanel panel;
      panel.style().padding.bottom = zoda::DefiniteLength(px(8));
      panel.style().text = look.text(c.muted_foreground);
      dedo_rive::AccordionItem item;
      border(item.style(), 0, c.border);
      item.style().border_widths.bottom = px(1);
      // The trigger sits inside a header and reports the state it wants; the item shows it only
      // once `answers` has been changed and the page rendered again.
      faq = std::move(faq).child(
          std::move(item)
              .open(answers[i])
              .header(dedo_rive::AccordionHeader(
                          std::move(trigger)
                              .on_change([self, i](bool open, Window&, App& app) {
                                update_view(self, app, [&](KitControlsView& v, Context<KitControlsView>& cx) {
                                  // Stores the given value instead of flipping the old one, so the
                                  // view ends in the state that the trigger reported.
                                  v.answers[i] = open;
                                  v.report("accordion", "{" + quoted(kQuestions[i]) + ":" + boolean(open) + "}");
                                  cx.notify();
                                });
                              })
                              .child(SharedString(std::string(kQuestionTitles[i]))))
                          .id(id + "-header"))
              .panel(std::move(panel).id(id + "-panel").child(SharedString(std::string(kAnswers[i])))));
    }
    page.children_list().emplace_back(zoda::element::into_any_element(std::move(faq)));
  }

  void add_collapsible(Stateful<Div>& page, const Look& look, const WeakEntity<KitControlsView>& self) {
    const auto& c = look.colours;
    dedo_rive::Button toggle("details-button");
    toggle.style().size.width = px(140);
    toggle.style().size.height = px(28);
    look.focus_ring(toggle);
    toggle.style().background = paint(c.secondary);
    toggle.style().text = look.text(c.secondary_foreground);
    rounded(toggle.style(), 6);
    Div content = zoda::div();
    content.style().padding.top = zoda::DefiniteLength(px(8));
    content.style().text = look.text(c.muted_foreground);
    // Read once, so the button's text and the content below it always agree within a frame.
    const bool open = details;
    page.children_list().emplace_back(zoda::element::into_any_element(
        place(dedo_rive::Collapsible(), 520, 380, 400, 72)
            .open(open)
            .child(std::move(toggle)
                       .on_click([self](const ClickEvent&, Window&, App& app) {
                         update_view(self, app, [](KitControlsView& v, Context<KitControlsView>& cx) {
                           // Flips the present state of the view, not the copy taken at render,
                           // because a plain click carries no wanted value.
                           v.details = !v.details;
                           v.report("collapsible", boolean(v.details));
                           cx.notify();
                         });
                       })
                       .child(SharedString(open ? "Hide details" : "Show details")))
            .content(std::move(content).child(SharedString("Built with the kit's controls.")))));
  }

  void add_pagination(Stateful<Div>& page, const Look& look, const WeakEntity<KitControlsView>& self) {
    const auto& c = look.colours;
    // Built anew from the current page in each render; it decides which page numbers are listed
    // and where gaps go.
    const dedo_rive::PaginationState pages(current_page, kPages);
    dedo_rive::Pagination nav = place(dedo_rive::Pagination("pages", pages), 520, 460, 400, 32);
    row(nav.style(), 4);
    for (const dedo_rive::PaginationItem& item : pages.items()) {
      // A gap stands for pages left out. It gets a plain element without a handler and cannot be
      // clicked.
      if (!item.is_page()) {
        Div gap = zoda::div();
        gap.style().size.width = px(24);
        gap.style().text = look.text(c.muted_foreground);
        nav = std::move(nav).child(std::move(gap).child(SharedString("…")));
        continue;
      }
      const size_t number = item.first;
      const bool current = number == current_page;
      // The id comes from the page number and not from the position in the list, so a button keeps
      // its identity when the shown pages shift around it.
      dedo_rive::Button b(zoda::ElementId::named_integer("page", number));
      b.style().size.width = px(32);
      b.style().size.height = px(32);
      look.focus_ring(b);
      rounded(b.style(), 6);
      b.style().background = paint(c.background);
      b.style().text = look.text(c.foreground);
      // The current page stays clickable; clicking it prints its number again and changes nothing
      // else.
      nav =
          std::move(nav).child(std::move(b)
                                   .selected(current)
                                   .selected_style([&c](StyleRefinement s) {
                                     s.background = paint(c.primary);
                                     s.text.color = c.primary_foreground;
                                     return s;
                                   })
                                   .accessibility_label(SharedString("Page " + std::to_string(number)))
                                   .on_click([self, number](const ClickEvent&, Window&, App& app) {
                                     update_view(self, app, [number](KitControlsView& v, Context<KitControlsView>& cx) {
                                       // The new page also changes which items the next render
                                       // lists, so no list has to be updated here.
                                       v.current_page = number;
                                       v.report("pagination", std::to_string(number));
                                       cx.notify();
                                     });
                                   })
                                   .child(SharedString(std::to_string(number))));
    }
    page.children_list().emplace_back(zoda::element::into_any_element(std::move(nav)));
  }
};

}  // namespace

int run(const Options& o) {
  return run_application([&](App& app) -> zoda::Result<void> {
    // The kit is set up before the window opens, since the first render already reads the theme
    // from the application.
    dedo_rive::init(app);
    auto opened = app.open_window<KitControlsView>(
        page_window_options("kit-controls", {px(kPageWidth), px(kPageHeight)}, o.position),
        [&](Window& window, App& inner) {
          // The view is constructed inside the builder because its constructor needs its own
          // context for the subscriptions and the window for the first focus.
          return inner.new_entity<KitControlsView>(
              [&](Context<KitControlsView>& cx) { return KitControlsView(o, window, cx); });
        });
    // Hands a failure to open the window to run_application, whose status becomes the result.
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::kit_controls_page
