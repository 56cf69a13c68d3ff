/*
 * Draws one window of overlay widgets (dialog, sheet, popovers, hover card, tooltips, toasts) and
 * can print a JSON line for what happens to them. `run` sets up the kit, then opens the window on
 * a view that lives as long as its entity, while `render` rebuilds the element tree from it.
 * Whatever must outlast a frame is therefore a field of the view: focus handles, the dialog's
 * handle, the toast manager and its cells. Clicks and overlay callbacks change those fields and
 * ask for a new frame. Toasts also need a timer loop, which runs while one of them still has a
 * change ahead.
 */
#include "tools/zoda_demo/kit_overlays_page.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "kit/base/dialog/dialog.h"
#include "kit/base/dialog/sheet.h"
#include "kit/base/element_ext.h"
#include "kit/base/focus_trap/focus_trap.h"
#include "kit/base/init.h"
#include "kit/base/popover/hover_card.h"
#include "kit/base/popover/popover.h"
#include "kit/base/root.h"
#include "kit/base/theme/theme.h"
#include "kit/base/toast/toast.h"
#include "kit/base/toast/toast_manager.h"
#include "kit/base/toast/toast_stack.h"
#include "kit/base/tooltip/tooltip.h"
#include "kit/base/tooltip/tooltip_overlay.h"
#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/page_style.h"
#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/app/context.h"
#include "zoda/async/async.h"
#include "zoda/async/task.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/keymap/context.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_demo::kit_overlays_page {

namespace {

using dedo_rive::Dialog;
using dedo_rive::DialogHandle;
using dedo_rive::HoverCard;
using dedo_rive::HoverCardState;
using dedo_rive::Popover;
using dedo_rive::PopoverState;
using dedo_rive::Sheet;
using dedo_rive::Side;
using dedo_rive::Toast;
using dedo_rive::ToastStack;
using dedo_rive::ToastStackCells;
using dedo_rive::ToastTransitionStatus;
using dedo_rive::TooltipOverlay;
using dedo_rive::TooltipRequest;
using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::Context;
using zoda::Div;
using zoda::Duration;
using zoda::FocusHandle;
using zoda::Pixels;
using zoda::SharedString;
using zoda::Window;
using zoda::px;
using zoda::element::Stateful;

constexpr float kPageWidth = 960;
constexpr float kPageHeight = 600;
// The row's buttons stand at x 24, 160 and 296: 120 px of button and 16 px of gap make each step
// 136.
constexpr float kButtonTop = 24, kButtonWidth = 120, kButtonHeight = 32;
constexpr float kSquareTop = 120, kSquareSize = 48;
// The dialog's own buttons are placed by numbers that depend on this size, so a change here means
// moving them too.
constexpr float kDialogWidth = 480, kDialogHeight = 320;
constexpr float kSheetWidth = 320;
constexpr float kToastWidth = 300, kToastHeight = 60, kToastMargin = 16;
constexpr float kTooltipWidth = 120, kTooltipHeight = 28;

constexpr uint32_t kPage = 0xffffff;
constexpr uint32_t kInk = 0x0a0a0a;
constexpr uint32_t kButton = 0x171717;
constexpr uint32_t kButtonInk = 0xfafafa;
constexpr uint32_t kDialogSurface = 0xdbeafe;
constexpr uint32_t kPopoverSurface = 0xfde68a;
constexpr uint32_t kTooltipBox = 0x1f2937;
constexpr uint32_t kTooltipInk = 0xf9fafb;
constexpr uint32_t kSheetPanel = 0xe0e7ff;
constexpr uint32_t kHoverCardSurface = 0xdcfce7;
constexpr uint32_t kToastCard = 0x334155;
constexpr uint32_t kToastInk = 0xf8fafc;
constexpr std::array<uint32_t, 3> kSquares = {0xef4444, 0x22c55e, 0x3b82f6};
constexpr float kShade = 0.4f;  // the backdrops' black

constexpr Duration kToastEnter = Duration::milliseconds(200);
constexpr Duration kToastExit = Duration::milliseconds(200);
constexpr Duration kToastLife = Duration::seconds(4);
// The toasts' clock moves in these steps, so a status change can come up to about one step late; a
// 4 s life takes about 80 ticks.
constexpr Duration kToastTick = Duration::milliseconds(50);
// Tab moves on at most this many times looking for a stop inside the trap that held the focus.
constexpr int kMaxTabSteps = 32;

void print_line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Standard output is usually block-buffered when it goes to a pipe; without the flush a reader
  // would get the events late and in batches.
  std::fflush(stdout);
}

// Builds for example {"overlay":"popover","open":true}. The name goes in without escaping, so it
// must hold no quotes or backslashes; the callers pass plain literals.
std::string open_line(std::string_view overlay, bool open) {
  return R"({"overlay":")" + std::string(overlay) + R"(","open":)" + (open ? "true" : "false") + "}";
}

// The switch has no default, which lets a compiler warn when the enum gains a value that has no
// name here.
const char* status_name(ToastTransitionStatus status) {
  switch (status) {
    case ToastTransitionStatus::Entering:
      return "entering";
    case ToastTransitionStatus::Shown:
      return "shown";
    case ToastTransitionStatus::Exiting:
      return "exiting";
  }
  return "?";
}

// The status is text rather than the enum because "removed" is printed too, and a removed toast no
// longer has a status to convert. Key 1 with "entering" gives {"toast":1,"status":"entering"}.
std::string toast_line(uint64_t key, std::string_view status) {
  return R"({"toast":)" + std::to_string(key) + R"(,"status":")" + std::string(status) + "\"}";
}

// Reads the theme anew at each call, so an element built in a later frame takes the font the theme
// has then.
SharedString sans(const App& app) { return dedo_rive::theme::Theme::global(app).tokens.typography.sans; }

// An element of a fixed size in the flow of its parent.
template <class E>
E sized(E element, float w, float h, uint32_t background) {
  // Refers into the parameter, so the style must be finished before the element is handed back.
  zoda::StyleRefinement& s = element.style();
  s.size.width = px(w);
  s.size.height = px(h);
  s.background = fill(background);
  return element;
}

// One line of text inside a box, 10 px in from its left edge.
template <class E>
E labelled(E element, std::string_view text, uint32_t ink, const App& app) {
  zoda::StyleRefinement& s = element.style();
  // An 18 px line with 7 px above it sits in the middle of a 32 px button (7 + 18 + 7). In taller
  // boxes the label stays at the top.
  s.text = text_style(sans(app), 13, 18, color(ink));
  s.padding.left = zoda::DefiniteLength(px(10));
  s.padding.top = zoda::DefiniteLength(px(7));
  return std::move(element).child(SharedString(std::string(text)));
}

// A dark button of the page's row.
Stateful<Div> button(const char* id, std::string_view text, float x, float y, float width, const App& app) {
  return labelled(place(zoda::div().id(id), x, y, width, kButtonHeight, kButton), text, kButtonInk, app);
}

// The translucent black a dialog or a sheet lays over the window.
AnyElement shade() {
  Div layer = zoda::div();
  // Relative lengths of 1 take the full size of the parent, so the shade follows the window when
  // it is resized.
  layer.style().size.width = zoda::Length(zoda::relative(1.0f));
  layer.style().size.height = zoda::Length(zoda::relative(1.0f));
  layer.style().background = zoda::style::Fill{zoda::Background::from(zoda::hsla(0, 0, 0, kShade))};
  return zoda::element::into_any_element(std::move(layer));
}

// What an element with a tooltip needs: the overlay, where the element was drawn this frame, the
// side and the label.
struct TipTarget {
  // Weak, so a hover handler still held by an element doesn't keep the overlay alive.
  zoda::WeakEntity<TooltipOverlay> tooltips;
  // A shared cell: the prepaint callback writes it and the hover handler reads it. Copies of the
  // struct point at the same cell, which is what lets the two closures work together.
  zoda::Rc<Bounds<Pixels>> bounds;
  std::optional<Side> side;
  SharedString label;
};

// The tooltip box: 120 x 28, dark, the label in light ink.
AnyElement tooltip_box(const SharedString& label, const App& app) {
  auto tip = sized(dedo_rive::Tooltip().id("tooltip-box"), kTooltipWidth, kTooltipHeight, kTooltipBox);
  return zoda::element::into_any_element(labelled(std::move(tip), std::string_view(label), kTooltipInk, app));
}

// A square whose tooltip shows after the overlay's delay while the pointer rests on it.
AnyElement tip_square(const char* id, float x, float y, float size, uint32_t colour, TipTarget target) {
  auto square = place(zoda::div().id(id), x, y, size, size, colour).on_hover(
      [target](bool hovered, Window& window, App& app) {
        std::optional<zoda::Entity<TooltipOverlay>> overlay = target.tooltips.upgrade();
        // With the overlay gone there is nothing to show or hide, so the hover is ignored.
        if (!overlay) return;
        overlay->update(app, [&](TooltipOverlay& o, TooltipOverlay::Context& cx) {
          // Leaving the square takes this branch and returns before any content is built; entering
          // it falls through to the request.
          if (!hovered) {
            o.request_hide(window, cx);
            return;
          }
          // The label is copied into the builder, because the overlay calls it later, when this
          // handler has already returned.
          auto content = zoda::make_rc<dedo_rive::tooltip::TooltipContentFn>(
              [label = target.label](Window&, App& inner) { return tooltip_box(label, inner); });
          // The bounds are read at the moment of the hover, not when the square was built, since
          // at build time the layout hasn't run and the cell still holds its default.
          o.request_show(TooltipRequest{std::nullopt, std::move(content), *target.bounds, target.side}, window, cx);
        });
      });
  // Records where layout put the square in each frame, so the tooltip is anchored to the place
  // last drawn.
  return zoda::element::into_any_element(dedo_rive::on_prepaint(
      std::move(square), [cell = target.bounds](Bounds<Pixels> bounds, Window&, App&) { *cell = bounds; }));
}

struct KitOverlaysView {
  bool print_events = false;
  // The open state is kept through this handle and not in the dialog element, which is built anew
  // at each render.
  DialogHandle dialog{false};
  // The focus handles are made once in the constructor and passed to the new elements of each
  // frame; fresh handles per frame would lose the keyboard focus at every redraw.
  FocusHandle dialog_focus;
  std::array<FocusHandle, 2> dialog_buttons;  // Cancel, OK
  bool sheet_open = false;
  FocusHandle sheet_focus;
  FocusHandle sheet_button;
  std::array<FocusHandle, 3> page_buttons;  // dialog, sheet, toast
  // Set in the constructor alone and read when the page's popover is built.
  bool popover_default_open = false;
  // The view holds the strong reference; the squares get weak ones through `tip_target`.
  zoda::Entity<TooltipOverlay> tooltips;
  dedo_rive::ToastManager<uint64_t, SharedString> toasts{kToastEnter, kToastExit};
  // Shared by the stack element and the tick: `tick_toasts` asks it whether time is paused.
  ToastStackCells toast_cells;
  // Keys start at 1 and aren't reused, so a key names one toast in the printed lines and in the
  // element ids for the whole run.
  uint64_t next_toast = 1;
  // Keeps hold of the running loop's task; a new loop started by `push_toast` replaces it.
  std::optional<zoda::Task<void>> toast_ticker;
  // True from the start of a loop until `tick_toasts` finds nothing left to wait for. It keeps a
  // second loop from starting, which would tick the manager twice as often.
  bool ticking = false;
  // The pile's height last seen. It starts at -1, which no height can equal, so the first
  // measurement is printed even if it is 0. It is shared because the prepaint callback runs after
  // `render` has returned.
  zoda::Rc<int> printed_pile = zoda::make_rc<int>(-1);

  KitOverlaysView(const Options& o, Window& window, Context<KitOverlaysView>& cx)
      : print_events(o.print_events),
        dialog_focus(cx.app().focus_handle()),
        dialog_buttons{cx.app().focus_handle(), cx.app().focus_handle()},
        sheet_focus(cx.app().focus_handle()),
        sheet_button(cx.app().focus_handle()),
        page_buttons{cx.app().focus_handle(), cx.app().focus_handle(), cx.app().focus_handle()},
        tooltips(cx.app().new_entity<TooltipOverlay>([](Context<TooltipOverlay>&) { return TooltipOverlay(); })) {
    // Set before the dialog can be opened further down. It prints closings alone, as `open_dialog`
    // prints the opening itself; `std::to_string` turns the small integer reason into digits, not
    // into a character.
    dialog.set_callback([print = o.print_events](bool open, uint8_t reason, Window&, App&) {
      if (print && !open)
        print_line(R"({"overlay":"dialog","open":false,"reason":)" + std::to_string(reason) + "}");
    });
    if (!o.open) return;
    // These names must agree with the ones `opens` accepts. A name that matches none of them
    // leaves the page with no overlay open.
    if (*o.open == "dialog") open_dialog(window, cx.app());
    if (*o.open == "sheet") open_sheet(window);
    if (*o.open == "popover") {
      popover_default_open = true;
      report_open("popover", true);
    }
    if (*o.open == "toasts") {
      // Makes toasts 1 to 4 without a life, so they stay. The first push starts the loop and the
      // other three find it running.
      for (int i = 0; i < 4; ++i) push_toast(std::nullopt, cx);
    }
  }

  void report_open(std::string_view overlay, bool open) const {
    if (print_events) print_line(open_line(overlay, open));
  }

  void open_dialog(Window& window, App& app) {
    // A repeated request returns here, so it neither prints a second line nor moves the focus
    // again.
    if (dialog.is_open()) return;
    report_open("dialog", true);
    dialog.set_open(true, 0, window, app);
    // The focus goes to the dialog's own handle, so that Tab is then handled as coming from inside
    // its trap.
    window.focus(dialog_focus);
  }

  void open_sheet(Window& window) {
    if (sheet_open) return;
    sheet_open = true;
    report_open("sheet", true);
    window.focus(sheet_focus);
    // There is no view context here to notify, so the redraw is asked of the window.
    window.refresh();
  }

  // A toast that leaves after `life` (none: one that stays). The caller notifies.
  void push_toast(std::optional<Duration> life, Context<KitOverlaysView>& cx) {
    // The key is taken before the counter moves, so the first toast is "Toast 1".
    const uint64_t key = next_toast++;
    toasts.push(cx.app(), key, SharedString("Toast " + std::to_string(key)), life);
    if (print_events) print_line(toast_line(key, "entering"));
    if (ticking) return;
    // The manager counts time only at ticks: tick while a toast still has a status to reach.
    ticking = true;
    // The lambda captures nothing, since captures would live in the lambda object and not in the
    // coroutine's frame; the weak reference and the app arrive as parameters, which the frame
    // keeps. Being weak, the reference lets the view go while the loop waits.
    toast_ticker = cx.spawn([](zoda::WeakEntity<KitOverlaysView> self, zoda::AsyncApp acx) -> zoda::Async<void> {
      for (bool more = true; more;) {
        // The wait comes before the first tick, so a loop started from the view's constructor
        // doesn't reach for the view until the timer has fired.
        zoda::Task<void> wait = acx.background_executor().timer(kToastTick);
        co_await wait;
        auto ticked = self.update(acx, [&more](KitOverlaysView& view, Context<KitOverlaysView>& inner) {
          // `more` lives in the coroutine's frame and is filled in before `update` returns, so the
          // loop's condition sees this tick's answer.
          more = view.tick_toasts(inner);
        });
        // The update fails once the view is gone, and the loop then ends.
        if (!ticked) co_return;
      }
    });
  }

  // One tick of the toasts; answers whether another is needed.
  bool tick_toasts(Context<KitOverlaysView>& cx) {
    // Advances the manager by one step and collects the keys whose status changed. The paused flag
    // is read at each tick, so a pause takes effect at the next one.
    dedo_rive::ToastTick<uint64_t, SharedString> tick = toasts.tick(cx.app(), toast_cells.paused());
    if (print_events) {
      for (uint64_t key : tick.shown) print_line(toast_line(key, status_name(ToastTransitionStatus::Shown)));
      for (uint64_t key : tick.exiting) print_line(toast_line(key, status_name(ToastTransitionStatus::Exiting)));
      for (const auto& removed : tick.removed) print_line(toast_line(removed.first, "removed"));
    }
    // Most ticks only count time; redrawing just on a change spares the frames between.
    if (tick.changed) cx.notify();
    for (const auto& toast : toasts.toasts) {
      // A toast that is entering or exiting, or is shown with time left, needs more ticks. One
      // that is shown without a life needs none: the four opening toasts stop the loop once they
      // have entered, after about 200 ms.
      if (toast.status != ToastTransitionStatus::Shown || toast.remaining) return true;
    }
    // Cleared in the same call that answers false, so the next `push_toast` starts a new loop.
    ticking = false;
    return false;
  }

  zoda::AnyElement render(Window&, Context<KitOverlaysView>& cx) {
    App& app = cx.app();
    Stateful<Div> page = zoda::div().id("page");
    page.style().size.width = zoda::Length(zoda::relative(1.0f));
    page.style().size.height = zoda::Length(zoda::relative(1.0f));
    page.style().background = fill(kPage);
    zoda::Interactivity& record = page.interactivity();
    // Gives the page the key context "Root", so key bindings scoped to that name apply here and
    // can reach the two Tab handlers below.
    record.key_context = zoda::KeyContext::try_from("Root");
    record.on_action<dedo_rive::root::Tab>(
        [](const dedo_rive::root::Tab&, Window& w, App& inner) { cycle_focus(true, w, inner); });
    record.on_action<dedo_rive::root::TabPrev>(
        [](const dedo_rive::root::TabPrev&, Window& w, App& inner) { cycle_focus(false, w, inner); });

    // Later children are painted over earlier ones, so the sheet and the dialog are added last to
    // cover the page and the toasts.
    add_buttons(page, cx);
    add_squares(page);
    add_hover_card(page, app);
    add_page_popover(page);
    add_toasts(page, app);
    // The tooltips draw in a deferred layer above everything else, whatever their place here.
    page.children_list().emplace_back(zoda::element::into_any_element(
        zoda::div().id("tooltip-layer").child(zoda::element::into_any_element(zoda::Entity<TooltipOverlay>(tooltips)))));
    // The sheet exists in the tree only while its flag is set, whereas the dialog below is added
    // in every frame and its handle decides whether it is open.
    if (sheet_open) page.children_list().emplace_back(sheet_element(app, cx));
    page.children_list().emplace_back(dialog_element(app));
    return zoda::element::into_any_element(std::move(page));
  }

  // As the shell's root does: move on, and while a trap held the focus, until it is back inside.
  static void cycle_focus(bool forward, Window& window, App& app) {
    // Must be looked up before the first step: that step may already move the focus out of the
    // trap, and the trap it came from could no longer be told.
    std::optional<FocusHandle> trap = dedo_rive::active_focus_trap(window, app);
    auto step = [&] { forward ? window.focus_next(app) : window.focus_prev(app); };
    step();
    // Without a trap the loop doesn't run and Tab moves one stop. With one, stops outside it, such
    // as the page's buttons behind the dialog, are stepped over; the limit ends the walk if no
    // stop inside turns up.
    for (int i = 0; trap && i < kMaxTabSteps && !trap->contains_focused(window, app); ++i) step();
  }

  void add_buttons(Stateful<Div>& page, Context<KitOverlaysView>& cx) {
    const App& app = cx.app();
    page.children_list().emplace_back(zoda::element::into_any_element(
        button("dialog-button", "Dialog", 24, kButtonTop, kButtonWidth, app)
            .track_focus(page_buttons[0])
            .on_click(cx.listener<zoda::ClickEvent>(
                [](KitOverlaysView& view, const zoda::ClickEvent&, Window& w, Context<KitOverlaysView>& inner) {
                  view.open_dialog(w, inner.app());
                }))));
    page.children_list().emplace_back(zoda::element::into_any_element(
        button("sheet-button", "Sheet", 160, kButtonTop, kButtonWidth, app)
            .track_focus(page_buttons[1])
            .on_click(cx.listener<zoda::ClickEvent>(
                [](KitOverlaysView& view, const zoda::ClickEvent&, Window& w, Context<KitOverlaysView>&) {
                  view.open_sheet(w);
                }))));
    page.children_list().emplace_back(zoda::element::into_any_element(
        button("toast-button", "Toast", 296, kButtonTop, kButtonWidth, app)
            .track_focus(page_buttons[2])
            .on_click(cx.listener<zoda::ClickEvent>(
                [](KitOverlaysView& view, const zoda::ClickEvent&, Window&, Context<KitOverlaysView>& inner) {
                  // Unlike the toasts made at the start, these have a life, so the loop runs on
                  // until they have been removed.
                  view.push_toast(kToastLife, inner);
                  inner.notify();
                }))));
  }

  TipTarget tip_target(std::optional<Side> side, std::string label) const {
    // Each call makes a new cell, so no two squares share their bounds.
    return TipTarget{tooltips.downgrade(), zoda::make_rc<Bounds<Pixels>>(), side, SharedString(std::move(label))};
  }

  void add_squares(Stateful<Div>& page) {
    // Runs parallel to `ids` and `kSquares`, and the loop counts by `kSquares`: a fourth colour
    // needs a fourth entry in both lists.
    const std::array<std::optional<Side>, 3> sides = {Side::Top, Side::Bottom, Side::Right};
    const std::array<const char*, 3> ids = {"square-1", "square-2", "square-3"};
    for (size_t i = 0; i < kSquares.size(); ++i) {
      // Square 3 (i = 2) lands at x 24 + 144 = 168 with its tooltip on the right.
      page.children_list().emplace_back(tip_square(ids[i], 24 + 72 * float(i), kSquareTop, kSquareSize, kSquares[i],
                                                   tip_target(sides[i], "Square " + std::to_string(i + 1))));
    }
  }

  void add_hover_card(Stateful<Div>& page, const App& app) {
    HoverCard card("hover-card");
    // The trigger has a size but no position; the box placed at 24, 220 around the whole card
    // decides where it stands.
    card.trigger = zoda::element::into_any_element(
        labelled(sized(zoda::div().id("hover-card-trigger"), 140, kButtonHeight, kButton), "Hover card", kButtonInk, app));
    AnyElement element = zoda::element::into_any_element(
        std::move(card)
            .content([](HoverCardState&, Window&, Context<HoverCardState>& cx) {
              return labelled(sized(zoda::div().id("hover-card-body"), 240, 96, kHoverCardSurface), "A hover card", kInk,
                              cx.app());
            })
            .on_open_change([print = print_events](const bool& open, Window&, App&) {
              // `print` is a copy of the flag, so the callback doesn't depend on the view, which
              // it has no access to when it runs.
              if (print) print_line(open_line("hover-card", open));
            }));
    page.children_list().emplace_back(
        zoda::element::into_any_element(place(zoda::div(), 24, 220, 140, kButtonHeight).child(std::move(element))));
  }

  // A popover near the right edge: its content, wider than the room right of the trigger, is
  // pulled back inside the window.
  void add_page_popover(Stateful<Div>& page) {
    // The trigger ends at 846 + 90 = 936, 24 px short of the page's edge. Content 260 px wide
    // starting at 846 would reach 1106, which is what makes this popover test the fit.
    Popover popover = place(Popover("popover"), 846, 320, 90, kButtonHeight);
    // Just a starting value: later opening and closing reaches this page through `on_open_change`
    // alone.
    popover.default_open = popover_default_open;
    popover.offset = px(4);
    page.children_list().emplace_back(zoda::element::into_any_element(
        std::move(popover)
            .trigger_with([](bool open, Window&, App& cx) {
              return labelled(sized(zoda::div().id("popover-trigger"), 90, kButtonHeight, kButton),
                              open ? "Close" : "Popover", kButtonInk, cx);
            })
            .content([](PopoverState&, Window&, Context<PopoverState>& cx) {
              return labelled(sized(zoda::div().id("popover-body"), 260, 140, kPopoverSurface), "A popover", kInk,
                              cx.app());
            })
            .on_open_change([print = print_events](const bool& open, Window&, App&) {
              if (print) print_line(open_line("popover", open));
            })));
  }

  void add_toasts(Stateful<Div>& page, const App& app) {
    ToastStack stack(zoda::ElementId("toasts"), toast_cells);
    for (const auto& managed : toasts.toasts) {
      // The id comes from the key and not from the position in the list, so a card keeps its
      // identity when an earlier toast leaves.
      Toast card(zoda::ElementId::named_integer("toast-card", managed.key));
      card.style().size.width = zoda::Length(zoda::relative(1.0f));
      card.style().size.height = px(kToastHeight);
      card.style().background = fill(kToastCard);
      stack.add_item(zoda::ElementId::named_integer("toast", managed.key),
                     labelled(std::move(card), std::string_view(managed.request), kToastInk, app));
    }
    stack.style().size.width = px(kToastWidth);
    // The pile's slot, as high as the pile: its height is what the pointer and the toasts made it.
    Div slot = zoda::div();
    // Out of the page's flow, 16 px from the top and right edges; at the opening width its left
    // edge is at 960 - 16 - 300 = 644.
    slot.style().position = zoda::style::Position::Absolute;
    slot.style().inset.top = px(kToastMargin);
    slot.style().inset.right = px(kToastMargin);
    slot.style().size.width = px(kToastWidth);
    // The height is known only after layout, so it is taken in a prepaint callback and not
    // computed from the number of toasts.
    AnyElement measured = zoda::element::into_any_element(dedo_rive::on_prepaint(
        std::move(slot).child(std::move(stack)),
        [printed = printed_pile, print = print_events](Bounds<Pixels> bounds, Window&, App&) {
          const int height = int(std::lround(bounds.size.height.value));
          // Comparing whole pixels keeps unchanged frames and sub-pixel steps of an animation from
          // printing a line.
          if (height == *printed) return;
          *printed = height;
          if (print) print_line(R"({"pile":)" + std::to_string(height) + "}");
        }));
    page.children_list().emplace_back(std::move(measured));
  }

  AnyElement sheet_element(App& app, Context<KitOverlaysView>& cx) {
    Sheet sheet(app);
    sheet.backdrop = shade();
    // `block_mouse` keeps the pointer on the panel from reaching what lies beneath it, the
    // backdrop included.
    Stateful<Div> panel = zoda::div().id("sheet-panel").block_mouse();
    zoda::StyleRefinement& s = panel.style();
    s.position = zoda::style::Position::Absolute;
    // Top and bottom are both pinned to 0, which stretches the panel over the full height, so only
    // its width is given.
    s.inset.top = px(0);
    s.inset.right = px(0);
    s.inset.bottom = px(0);
    s.size.width = px(kSheetWidth);
    s.background = fill(kSheetPanel);
    auto done = button("sheet-done", "Done", 24, 24, kButtonWidth, app)
                    .track_focus(sheet_button)
                    .on_click(cx.listener<zoda::ClickEvent>(
                        [](KitOverlaysView& view, const zoda::ClickEvent&, Window&, Context<KitOverlaysView>& inner) {
                          view.close_sheet(inner);
                        }));
    // The kit's own close requests and the "Done" button both end in `close_sheet`. The request
    // handler holds a weak reference and drops the update's result, because a view that is gone
    // has no sheet to close.
    return zoda::element::into_any_element(
        std::move(sheet)
            .focus_handle(sheet_focus)
            .request_close([self = cx.weak_entity()](Window&, App& inner) {
              (void)self.update(inner, [](KitOverlaysView& view, Context<KitOverlaysView>& vcx) { view.close_sheet(vcx); });
            })
            .child(std::move(panel).child(std::move(done))));
  }

  void close_sheet(Context<KitOverlaysView>& cx) {
    // Makes a second close request harmless: one opening is followed by at most one closing line.
    if (!sheet_open) return;
    sheet_open = false;
    report_open("sheet", false);
    cx.notify();
  }

  AnyElement dialog_element(App& app) {
    Dialog d(app);
    d.id = 1;
    // The same handle goes to the dialog and to its buttons, so closing from either runs the
    // callback set in the constructor.
    d.handle = dialog;
    d.backdrop = shade();
    Stateful<Div> surface = sized(zoda::div().id("dialog-surface"), kDialogWidth, kDialogHeight, kDialogSurface)
                                .block_mouse();
    // Makes the surface the origin for the title, buttons and popover placed inside it.
    surface.style().position = zoda::style::Position::Relative;
    Div title = place(zoda::div(), 200, 28, 200, 20);
    title.style().text = text_style(sans(app), 15, 20, color(kInk), zoda::FontWeight{700});
    // The buttons fit the 480 x 320 surface: "Cancel" spans x 256 to 356, "OK" 364 to 464, and
    // both end at y 304, leaving 16 px to the right and below.
    auto close_button = [&](const char* id, std::string_view text, float x, size_t index, uint8_t reason) {
      return button(id, text, x, 272, 100, app)
          .track_focus(dialog_buttons[index])
          .on_click([handle = dialog, reason](const zoda::ClickEvent&, Window& w, App& inner) {
            // The reason passes through the handle to the callback that prints it, which is how
            // the output tells "Cancel" from "OK".
            handle.set_open(false, reason, w, inner);
          });
    };
    return zoda::element::into_any_element(
        std::move(d)
            .focus_handle(dialog_focus)
            .child(std::move(surface)
                       .child(dialog_popover())
                       .child(std::move(title).child(SharedString("Dialog")))
                       .child(close_button("dialog-cancel", "Cancel", 256, 0, dedo_rive::dialog::close_reason::CANCEL))
                       .child(close_button("dialog-ok", "OK", 364, 1, dedo_rive::dialog::close_reason::OK))));
  }

  // The popover inside the dialog; its content holds a square whose tooltip lies over it.
  AnyElement dialog_popover() {
    // Placed relative to the dialog's surface, not to the window.
    Popover popover = place(Popover("dialog-popover"), 24, 24, 140, kButtonHeight);
    popover.offset = px(4);
    return zoda::element::into_any_element(
        std::move(popover)
            .trigger_with([](bool open, Window&, App& cx) {
              return labelled(sized(zoda::div().id("dialog-popover-trigger"), 140, kButtonHeight, kButton),
                              open ? "Hide details" : "Details", kButtonInk, cx);
            })
            .content([target = tip_target(Side::Bottom, "Tip")](PopoverState&, Window&, Context<PopoverState>& cx) {
              Stateful<Div> body = sized(zoda::div().id("dialog-popover-body"), 280, 160, kPopoverSurface);
              // The square and the text are placed by coordinates counted from this body.
              body.style().position = zoda::style::Position::Relative;
              Div text = place(zoda::div(), 60, 20, 200, 18);
              text.style().text = text_style(sans(cx.app()), 13, 18, color(kInk));
              return std::move(body)
                  .child(tip_square("popover-tip", 16, 16, 32, kSquares[2], target))
                  .child(std::move(text).child(SharedString("Details of the dialog")));
            })
            .on_open_change([print = print_events](const bool& open, Window&, App&) {
              if (print) print_line(open_line("dialog-popover", open));
            }));
  }
};

}  // namespace

// Accepts exactly the names the view's constructor acts on; a new one has to be added in both
// places. "popover" means the page's popover, not the one inside the dialog.
bool opens(std::string_view name) {
  return name == "dialog" || name == "sheet" || name == "popover" || name == "toasts";
}

int run(const Options& o) {
  return run_application([&](App& app) -> zoda::Result<void> {
    // Comes before the window is opened, because the first render already reads the theme.
    dedo_rive::init(app);
    auto opened = app.open_window<KitOverlaysView>(
        page_window_options("kit-overlays", {px(kPageWidth), px(kPageHeight)}, o.position), [&](Window& window, App& inner) {
          return inner.new_entity<KitOverlaysView>(
              [&](Context<KitOverlaysView>& cx) { return KitOverlaysView(o, window, cx); });
        });
    // A window that could not be opened is handed to `run_application` as an error instead of
    // leaving the application running without one.
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::kit_overlays_page
