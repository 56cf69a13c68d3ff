// Drawing the pane grips and the layers that keep pointer drags alive: a drag follows the pointer
// anywhere over the window, also off the element that started it, until the button goes up.
#include <memory>
#include <string_view>
#include <utility>

#include "src/settings/effective.h"
#include "src/window/gestures_render.h"
#include "src/window/look.h"
#include "src/window/window.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/canvas.h"
#include "zoda/window/window.h"

namespace mirvo_app::window {

namespace {

using zoda::px;
using zoda::relative;
using zoda::window::DispatchPhase;

zoda::style::Fill grip_fill(std::string_view name, float alpha = 1) {
  zoda::Hsla color = color_of(name);
  color.a *= alpha;
  return zoda::style::Fill{zoda::Background::from(color)};
}

Point pointer_at(zoda::Point<zoda::Pixels> p) { return {p.x.value, p.y.value}; }

// An invisible layer over the whole window whose paint installs window-wide handlers: every
// pointer move goes to `moved` (with whether the left button is held), and a left release to
// `released`, which answers whether the release is used up.
template <class Moved, class Released>
zoda::AnyElement drag_layer(std::weak_ptr<AppWindow> weak, Moved moved, Released released) {
  auto layer = zoda::canvas([](zoda::Bounds<zoda::Pixels>, zoda::Window&, zoda::App&) {},
                            [weak, moved, released](zoda::Bounds<zoda::Pixels>, zoda::Window& window, zoda::App&) {
                              window.on_mouse_event<zoda::MouseMoveEvent>(
                                  [weak, moved](const zoda::MouseMoveEvent& e, DispatchPhase phase, zoda::Window&,
                                                zoda::App&) {
                                    if (phase != DispatchPhase::Bubble) return;
                                    if (auto owner = weak.lock())
                                      moved(*owner, pointer_at(e.position), e.pressed_button == zoda::MouseButton::Left);
                                  });
                              window.on_mouse_event<zoda::MouseUpEvent>(
                                  [weak, released](const zoda::MouseUpEvent& e, DispatchPhase phase, zoda::Window&,
                                                   zoda::App& app) {
                                    if (phase != DispatchPhase::Bubble || e.button != zoda::MouseButton::Left) return;
                                    if (auto owner = weak.lock(); owner && released(*owner, pointer_at(e.position)))
                                      app.stop_propagation();
                                  });
                            });
  zoda::StyleRefinement& s = layer.style();
  s.position = zoda::style::Position::Absolute;
  s.size.width = zoda::Length(relative(1.0f));
  s.size.height = zoda::Length(relative(1.0f));
  return zoda::element::into_any(std::move(layer));
}

// The half of the target pane (or the whole of it) a drop would fill.
std::optional<zoda::AnyElement> drop_highlight(const AppWindow& core) {
  if (!core.pane_drag_state || !core.pane_drag_state->target) return std::nullopt;
  const PaneTarget& target = *core.pane_drag_state->target;
  std::optional<Rect> r = core.drawn(target.pane);
  if (!r) return std::nullopt;
  switch (target.zone) {
    case DropZone::Top: r->height /= 2; break;
    case DropZone::Right: r->x += r->width / 2, r->width /= 2; break;
    case DropZone::Bottom: r->y += r->height / 2, r->height /= 2; break;
    case DropZone::Left: r->width /= 2; break;
    case DropZone::Centre: break;
  }
  zoda::Div box = zoda::div();
  zoda::StyleRefinement& s = box.style();
  s.position = zoda::style::Position::Absolute;
  s.inset.left = zoda::Length(px(r->x));
  s.inset.top = zoda::Length(px(r->y));
  s.size.width = zoda::Length(px(r->width));
  s.size.height = zoda::Length(px(r->height));
  s.background = grip_fill("accent", 0.18f);
  s.border_widths = {px(2), px(2), px(2), px(2)};
  s.border_color = color_of("accent");
  return zoda::element::into_any(std::move(box));
}

}  // namespace

std::optional<zoda::AnyElement> pane_grip(MainWindow& self, const std::string& pane, std::optional<float> header) {
  AppWindow& core = *self.core;
  if (!core.grip_strip(pane, header)) return std::nullopt;
  const float z = settings::zoom();
  const float strip = pane_drag::strip_height(header);
  const bool dragging = core.pane_drag_state && core.pane_drag_state->pane == pane;
  const zoda::SharedString group("pane-grip");

  zoda::Div grip = zoda::div().group(group);
  zoda::StyleRefinement& s = grip.style();
  s.position = zoda::style::Position::Absolute;
  s.inset.top = zoda::Length(px((strip - pane_drag::grip_strip) / 2 * z));
  s.inset.left = zoda::Length(relative(0.5f));
  s.margin.left = zoda::Length(px(-14 * z));
  s.size.width = zoda::Length(px(28 * z));
  s.size.height = zoda::Length(px(pane_drag::grip_strip * z));
  const zoda::AbsoluteLength radius = px(4 * z);
  s.corner_radii = {radius, radius, radius, radius};
  s.background = grip_fill("background", 0.85f);
  s.display = zoda::style::Display::Flex;
  s.flex_direction = zoda::style::FlexDirection::Column;
  s.align_items = zoda::style::AlignItems::Center;
  s.justify_content = zoda::style::JustifyContent::Center;
  s.gap = {zoda::DefiniteLength(px(3 * z)), zoda::DefiniteLength(px(3 * z))};
  s.mouse_cursor = dragging ? zoda::style::CursorStyle::Move : zoda::style::CursorStyle::Grab;
  std::move(grip).hover([](zoda::StyleRefinement h) {
    h.background = grip_fill("hover");
    return h;
  });
  for (int row = 0; row < 2; ++row) {
    zoda::Div dots = zoda::div();
    dots.style().display = zoda::style::Display::Flex;
    dots.style().gap = {zoda::DefiniteLength(px(3 * z)), zoda::DefiniteLength(px(3 * z))};
    for (int i = 0; i < 3; ++i) {
      zoda::Div dot = zoda::div();
      zoda::StyleRefinement& d = dot.style();
      d.size.width = zoda::Length(px(2 * z));
      d.size.height = zoda::Length(px(2 * z));
      d.corner_radii = {px(z), px(z), px(z), px(z)};
      d.background = grip_fill(dragging ? "foreground" : "dim");
      std::move(dot).group_hover(group, [](zoda::StyleRefinement h) {
        h.background = grip_fill("foreground");
        return h;
      });
      std::move(dots).child(std::move(dot));
    }
    std::move(grip).child(std::move(dots));
  }
  std::move(grip).on_mouse_down(zoda::MouseButton::Left, [weak = core.weak_from_this(), pane](
                                                             const zoda::MouseDownEvent& e, zoda::Window&, zoda::App& app) {
    // The press belongs to the grip even when the pane cannot move: it never reaches the terminal.
    app.stop_propagation();
    if (auto owner = weak.lock()) owner->pane_press(pane, pointer_at(e.position));
  });
  return zoda::element::into_any(std::move(grip).id(zoda::SharedString("grip-" + pane)));
}

zoda::AnyElement gesture_layer(MainWindow& self, MainWindow::Context&) {
  AppWindow& core = *self.core;
  const std::weak_ptr<AppWindow> weak = core.weak_from_this();
  // Always there, for every drag (a pane's by its grip, a float's, a movable window's): a press
  // starts one between frames, and the moves and the release that follow it before the next
  // frame reach it too. The grips show as the pointer moves over the panes' top strips.
  zoda::Div layer = zoda::div();
  zoda::StyleRefinement& s = layer.style();
  s.position = zoda::style::Position::Absolute;
  s.inset = {zoda::Length(px(0)), zoda::Length(px(0)), zoda::Length(px(0)), zoda::Length(px(0))};
  if (core.pane_drag_state) s.mouse_cursor = zoda::style::CursorStyle::Move;
  if (std::optional<zoda::AnyElement> highlight = drop_highlight(core)) std::move(layer).child(std::move(*highlight));
  std::move(layer).child(drag_layer(
      weak,
      [](AppWindow& w, Point at, bool left) {
        w.float_move(left, at);
        w.window_pointer_moved(at, left);
        w.pane_hover(at);
        w.pane_move(left, at);
      },
      [](AppWindow& w, Point at) {
        // Each ends its own drag, if it has one; the release is used up when one of them took it.
        const bool by_float = w.float_release(at);
        const bool by_window = w.window_released();
        return w.pane_release(at) || by_float || by_window;
      }));
  return zoda::element::into_any(std::move(layer).id(zoda::SharedString("drag-layer")));
}

bool escape_pressed(MainWindow& self, std::string_view key) {
  return key == "escape" && self.core && self.core->cancel_pane_drag();
}

}  // namespace mirvo_app::window
