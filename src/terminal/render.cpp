// The pane's element tree, built every frame: focus reporting, the root box that fills the pane
// with its key context and listeners, the grid canvas that fits and paints, and the notice shown
// when the terminal is over or the core is unreachable.
#include <utility>

#include "kit/shell/action/shell_action.h"
#include "src/bench/bench.h"
#include "src/keys/keymap.h"
#include "src/mrc/core.h"
#include "src/settings/effective.h"
#include "src/terminal/paint_grid.h"
#include "src/terminal/terminal_view.h"
#include "zoda/app/async_app.h"
#include "zoda/base/color.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/window/window.h"

namespace mirvo_app::terminal {

namespace {

using zoda::Bounds;
using zoda::Pixels;
using zoda::px;

// Packs the channels as 0xRRGGBB: 18, 52, 86 gives 0x123456. A caller that wants transparency sets
// the alpha afterwards, as render does for the background.
zoda::Hsla opaque(vt::Rgb c) {
  return zoda::color::rgb((uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | uint32_t{c.b}).to_hsla();
}

zoda::Hsla theme_color(std::string_view name) {
  const settings::Hsla c = settings::color(name);
  return zoda::Hsla{c.h, c.s, c.l, c.a};
}

zoda::style::Fill fill_of(zoda::Hsla color) { return zoda::style::Fill{zoda::Background::from(color)}; }

// The end reason, else the reconnect notice while the core is unreachable, else none.
std::optional<std::string> notice_text(const TerminalView& view) {
  if (view.ended) return *view.ended;
  if (view.lost) return std::string("reconnecting to core…");
  return std::nullopt;
}

// The notice in the pane's lower right corner.
zoda::Div notice_box(std::string text, vt::Rgb foreground) {
  zoda::Div box = zoda::div().absolute().right_3().bottom_2().py_1().px_2().rounded_md().text_xs();
  box.style().background = fill_of(theme_color("raised"));
  box.style().text.color = opaque(foreground);
  return std::move(box).child(zoda::SharedString(std::move(text)));
}

// A size that waited is taken by the frame asked for when it is due: the view is drawn again
// then, also when nothing else changes (the storm of resizes is over).
zoda::Async<void> refit_later(zoda::Rc<zoda::RefCell<Grid>> grid, zoda::WeakEntity<TerminalView> view,
                              zoda::Duration wait, zoda::AsyncApp cx) {
  // The parameters are taken by value because they must outlive the suspension that follows;
  // references could dangle by the time the timer fires.
  zoda::Task<void> pause = cx.background_executor().timer(wait);
  co_await pause;
  cx.update([&](zoda::App& app) {
    // Cleared before the redraw is asked for, so the frame it causes can start another timer if
    // the size still has to wait.
    grid->borrow_mut()->refit_asked = false;
    // The view is held weakly: one that closed during the wait is not drawn again, while the grid
    // stays alive through its Rc.
    if (view.upgrade()) app.notify(view.entity_id());
  });
}

void refit_when_due(zoda::App& app, const zoda::Rc<zoda::RefCell<Grid>>& grid, zoda::WeakEntity<TerminalView> view,
                    zoda::Duration wait) {
  // exchange returns the old flag, so the first call starts a timer and calls during the wait
  // return at once. A stream of resizes thus has one timer pending, not one per frame.
  if (std::exchange(grid->borrow_mut()->refit_asked, true)) return;
  app.spawn([grid, view = std::move(view), wait](zoda::AsyncApp cx) mutable {
       // Moved into the coroutine's own parameters, so that it does not depend on this lambda's
       // captures once it is suspended.
       return refit_later(std::move(grid), std::move(view), wait, std::move(cx));
     }).detach();
}

}  // namespace

// First brings focus, cell size and hovered link up to date, then builds the tree from them. The
// two canvas callbacks run later, once layout has set the bounds: one fits the grid to them, the
// other paints it. They therefore capture the grid handle and plain values instead of this view.
zoda::AnyElement TerminalView::render(zoda::Window& window, Context& cx) {
  bench::TERMINAL.fetch_add(1, std::memory_order_relaxed);

  bool focused = window.focused_id() == focus.id();
  // The pane itself holds the focus now, so focus_target must stop sending it back to the find
  // field.
  if (focused) find_focused = false;
  focused = focused || find_field_focused(window);
  // Reports changes only, not every frame. Moving between the pane and its find field is no
  // change, because both count as focused.
  if (focused != focus_sent) {
    focus_sent = focused;
    // Told only while a channel exists; a successful attach reports the state it finds.
    auto g = grid->borrow();
    // The shared borrow lasts only to the end of this block; still held later, it would clash with
    // the mutable borrows of the same grid.
    if (g->channel) g->core->focus(*g->channel, focused);
  }

  const CellSize cell = cell_size(window);
  update_hover_link(window.modifiers());

  const vt::TerminalTheme theme = vt::theme();
  zoda::Hsla background = opaque(theme.background);
  background.a = settings::get()->terminal_opacity;

  auto root = zoda::div().id(zoda::SharedString("term-" + address)).size_full().relative();
  root.style().background = fill_of(background);
  if (hover_link) root.style().mouse_cursor = zoda::style::CursorStyle::Pointer;

  auto canvas = zoda::canvas(
      [grid = grid, cell, self = cx.weak_entity()](Bounds<Pixels> bounds, zoda::Window& w, zoda::App& app) {
        // Computed here and not in render, because the bounds are known only after layout.
        const GridSize fits = grid_size(bounds.size.width.value, bounds.size.height.value, cell.width, cell.height);
        const zoda::Instant now = app.background_executor().now();
        // A returned time means the new size must wait, and the timer gets what is left: due in 30
        // ms, wait 30 ms. Until then the grid is painted at its old size. The mutable borrow is a
        // temporary that ends with the initializer, which lets refit_when_due borrow the grid
        // again.
        if (std::optional<zoda::Instant> due = grid->borrow_mut()->fit_paced(fits, cell, w.scale_factor(), now))
          refit_when_due(app, grid, self, *due - now);
      },
      [grid = grid, focused, hooks = input_hooks(cx)](Bounds<Pixels> bounds, zoda::Window& w, zoda::App& app) mutable {
        // Goes before the hooks, since it records the grid's origin, input method cell and
        // scrollbar for this frame. Its borrow ends with the statement, leaving the hooks free to
        // take their own.
        paint_grid(bounds, *grid->borrow_mut(), focused, w, app);
        hooks(bounds, w, app);
      });

  auto tree = std::move(root)
                  .track_focus(focus)
                  .key_context("Terminal")
                  .on_action<rizi_vivuz::action::ShellAction>([self = cx.weak_entity()](
                                                      const rizi_vivuz::action::ShellAction& action, zoda::Window& w,
                                                      zoda::App& app) {
                    // "send:" texts and the find field's copy and paste stop here; the rest go on
                    // to the window.
                    bool taken = false;
                    (void)self.update(app, [&](TerminalView& view, Context& vcx) {
                      // Stays false when the view is already gone and the update does not run, so
                      // the action still travels on.
                      taken = view.shell_action(action.action, w, vcx);
                    });
                    if (!taken) app.propagate();
                  })
                  .on_key_down(cx.listener<zoda::KeyDownEvent>(
                      [](TerminalView& view, const zoda::KeyDownEvent& event, zoda::Window& w, Context& vcx) {
                        view.key_down(event, w, vcx);
                      }))
                  .on_drop<zoda::ExternalPaths>(cx.listener<zoda::ExternalPaths>(
                      [](TerminalView& view, const zoda::ExternalPaths& paths, zoda::Window&, Context& vcx) {
                        view.dropped(paths.paths, vcx);
                      }))
                  .on_scroll_wheel(cx.listener<zoda::ScrollWheelEvent>(
                      [](TerminalView& view, const zoda::ScrollWheelEvent& event, zoda::Window&, Context& vcx) {
                        view.scroll(event, vcx);
                      }))
                  .on_hover([self = cx.weak_entity()](bool hovered, zoda::Window&, zoda::App& app) {
                    if (hovered) return;
                    (void)self.update(app, [](TerminalView& view, Context& vcx) {
                      // With the position forgotten, a redraw is needed only if a link was marked
                      // as hovered; the next render then calls update_hover_link again without a
                      // pointer.
                      view.grid->borrow_mut()->pointer.reset();
                      if (view.hover_link) vcx.notify();
                    });
                  })
                  .on_mouse_down(zoda::MouseButton::Left, mouse_down_listener(cx))
                  .on_mouse_down(zoda::MouseButton::Right, mouse_down_listener(cx))
                  .on_mouse_down(zoda::MouseButton::Middle, mouse_down_listener(cx))
                  .on_mouse_move(cx.listener<zoda::MouseMoveEvent>(
                      [](TerminalView& view, const zoda::MouseMoveEvent& event, zoda::Window& w, Context& vcx) {
                        view.mouse_move(event, w, vcx);
                      }))
                  .child(std::move(canvas).size_full());
  // child adds to the tree in place, so the result can be dropped and the tree used again below.
  // Coming after the canvas, the find bar and then the notice lie above the grid.
  if (search_open && find_field) std::move(tree).child(find_bar(window, cx));
  std::optional<std::string> notice = notice_text(*this);
  if (notice) std::move(tree).child(notice_box(std::move(*notice), theme.foreground));
  return zoda::element::into_any(std::move(tree));
}

// Gives the find field back the focus if it had it last. With the search closed, or no field
// created, the pane's own handle is the answer.
zoda::FocusHandle TerminalView::focus_target(Context&) const {
  if (search_open && find_focused && find_field) return find_field->focus_handle();
  return focus;
}

// The same test by which render decides on focus, but without touching find_focused or telling the
// core. The two must agree, or the pane would be drawn as focused while denying that it owns the
// keyboard.
bool TerminalView::owns_keyboard_focus(zoda::Window& window, Context&) const {
  return window.focused_id() == focus.id() || find_field_focused(window);
}

}  // namespace mirvo_app::terminal
