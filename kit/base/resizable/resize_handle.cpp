#include "kit/base/resizable/resize_handle.h"

#include <cmath>
#include <span>

#include "kit/base/resizable/group_element_internal.h"
#include "kit/base/theme/theme.h"
#include "zoda/app/app.h"
#include "zoda/platform/input.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::resizable {

namespace {

using zoda::DispatchPhase;
using zoda::px;

constexpr float kStripWidth = 9;
constexpr float kStripInset = 4;  // each side of the 1 px line

// The state a move or a release leaves: dragging while pressed, else hovered or idle by the
// pointer.
HandleState handle_state_after_move(HandleState state, bool over) {
  if (state == HandleState::Pressed || state == HandleState::Dragging) return HandleState::Dragging;
  return over ? HandleState::Hovered : HandleState::Idle;
}

void set_and_refresh(HandleCell& cell, HandleState next, Window& window) {
  if (std::exchange(cell.state, next) != next) window.refresh();
}

zoda::style::CursorStyle resize_cursor(Axis axis) {
  return axis == Axis::Horizontal ? zoda::style::CursorStyle::ColResize : zoda::style::CursorStyle::RowResize;
}

// The strip on the panel's leading edge: absolutely placed across the boundary, its content
// inside the inset on each side. The same two styles serve every handle of the thread.
const zoda::style::Style& strip_style(Axis axis) {
  return detail::style_per_axis(axis, [](Axis along) {
    zoda::StyleRefinement r;
    r.position = zoda::style::Position::Absolute;
    r.flex_shrink = 0.0f;
    if (along == Axis::Horizontal) {
      r.inset.top = px(0);
      r.inset.left = px(-kStripInset);
      r.size.height = zoda::Length::fraction(1.0f);
      r.size.width = px(kStripWidth);
      r.padding.left = px(kStripInset);
      r.padding.right = px(kStripInset);
    } else {
      r.inset.top = px(-kStripInset);
      r.inset.left = px(0);
      r.size.width = zoda::Length::fraction(1.0f);
      r.size.height = px(kStripWidth);
      r.padding.top = px(kStripInset);
      r.padding.bottom = px(kStripInset);
    }
    return r;
  });
}

// A press becomes a drag once the pointer has moved more than 2 px from it.
bool beyond_drag_threshold(zoda::Point<Pixels> press, zoda::Point<Pixels> now) {
  const double dx = double(now.x.value) - double(press.x.value);
  const double dy = double(now.y.value) - double(press.y.value);
  return std::sqrt(dx * dx + dy * dy) > 2.0;
}

// Starts the application's drag of a `DragPanel` with the view the handle's drag start makes,
// the pointer's offset in the strip, and the handle's cursor for the whole window meanwhile.
void start_drag(HandleCell& cell, zoda::Point<Pixels> pointer, zoda::style::CursorStyle cursor, Window& window,
                App& app) {
  HandleDragStart drag = std::move(*cell.drag);
  cell.drag.reset();  // one drag per frame
  cell.press.reset();
  const zoda::Point<Pixels> offset{Pixels(pointer.x.value - cell.hitbox.bounds.origin.x.value),
                                   Pixels(pointer.y.value - cell.hitbox.bounds.origin.y.value)};
  static const DragPanel payload{};
  zoda::AnyView view = drag(payload, offset, window, app);
  app.set_active_drag(zoda::AnyDrag{std::move(view), zoda::make_rc<zoda::Box>(zoda::Box::make<DragPanel>()), offset,
                                    std::nullopt, cursor});
  window.refresh();
  app.stop_propagation();
}

// The default line fills the strip inside its inset: 1 px across, the strip's length along.
void paint_handle_line(Bounds<Pixels> strip, Axis axis, zoda::Hsla color, Window& window, App& app) {
  Bounds<Pixels> line = strip;
  if (axis == Axis::Horizontal) {
    line.origin.x = line.origin.x + px(kStripInset);
    line.size.width = line.size.width - px(2 * kStripInset);
  } else {
    line.origin.y = line.origin.y + px(kStripInset);
    line.size.height = line.size.height - px(2 * kStripInset);
  }
  const zoda::Background fill = zoda::Background::from(color);
  zoda::BoxParams box;
  box.bounds = line;
  box.background = &fill;
  box.background_base = color;
  window.paint_box(box, app, [](Window&, App&) {});
}

}  // namespace

AnyElement DragPanel::render(Window&, Context<DragPanel>&) { return zoda::element::into_any(zoda::element::Empty{}); }

zoda::Hsla handle_line_color(HandleState state, const App& app) {
  static const theme::Theme fallback;
  const theme::Theme* installed = app.try_global<theme::Theme>();
  const theme::Theme& theme = installed ? *installed : fallback;
  if (state == HandleState::Pressed || state == HandleState::Dragging)
    return theme.resize_handle.active.value_or(theme.tokens.colors.ring);
  return theme.resize_handle.idle.value_or(theme.tokens.colors.border);
}

std::pair<zoda::LayoutId, ResizeHandleLayout> ResizeHandle::request_layout(
    const zoda::GlobalElementId* global_id, const zoda::inspector::InspectorElementId*, Window& window, App& app) {
  // Asked for once a frame, so it lies in the rendered frame: an empty hint looks there first.
  zoda::window::ElementStateHint hint;
  SharedHandleState shared = window.with_element_state<SharedHandleState>(
      *global_id,
      [](std::optional<SharedHandleState> kept, Window&) {
        SharedHandleState state = kept ? std::move(*kept) : SharedHandleState{};
        return std::pair<SharedHandleState, SharedHandleState>(state, state);
      },
      &hint);
  // A drag in progress (this one or another) cancels a press.
  if (app.active_drag()) shared.cell->press.reset();
  state_ = shared;

  // A renderer's content goes in the strip; the default line is painted at paint.
  std::optional<AnyElement> content;
  if (renderer_) content = (**renderer_)(axis_, placement_, shared.get(), window, app);
  zoda::LayoutId child{};
  if (content) child = content->request_layout(window, app);
  else line_color_ = handle_line_color(shared.get(), app);
  const zoda::LayoutId id =
      window.request_layout(strip_style(axis_), content ? std::span(&child, 1) : std::span<const zoda::LayoutId>(), app);
  return {id, ResizeHandleLayout{std::move(content)}};
}

ResizeHandlePrepaint ResizeHandle::prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                            Bounds<Pixels> bounds, ResizeHandleLayout& layout, Window& window,
                                            App& app) {
  // Inserted before the content's, which lie above it.
  ResizeHandlePrepaint prepainted{window.insert_hitbox(bounds, zoda::window::HitboxMode::PassThrough)};
  if (layout.content) (void)layout.content->prepaint(window, app);
  return prepainted;
}

void ResizeHandle::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
                         ResizeHandleLayout& layout, ResizeHandlePrepaint& prepainted, Window& window, App& app) {
  if (layout.content) layout.content->paint(window, app);
  if (line_color_) paint_handle_line(bounds, axis_, *line_color_, window, app);
  const zoda::style::CursorStyle cursor = resize_cursor(axis_);
  if (const std::optional<zoda::AnyDrag>& drag = app.active_drag()) {
    if (drag->cursor_style) window.set_window_cursor_style(*drag->cursor_style);
  } else {
    window.set_cursor_style(cursor, prepainted.hitbox);
  }

  // The listeners hold only the cell, which carries what they need of this frame.
  zoda::Rc<HandleCell> cell = state_ ? state_->cell : SharedHandleState{}.cell;  // not const: moved into each listener
  cell->hitbox = prepainted.hitbox;
  cell->drag = std::exchange(drag_, std::nullopt);

  window.on_mouse_event<zoda::MouseDownEvent>([cell](const zoda::MouseDownEvent& event, DispatchPhase phase, Window& w,
                                                     App&) {
    if (phase != DispatchPhase::Bubble || !cell->hitbox.is_hovered(w)) return;
    if (event.button == zoda::MouseButton::Left) cell->press = event.position;
    set_and_refresh(*cell, HandleState::Pressed, w);
  });
  window.on_mouse_event<zoda::MouseMoveEvent>([cell, cursor](const zoda::MouseMoveEvent& event, DispatchPhase phase,
                                                             Window& w, App& a) {
    if (phase != DispatchPhase::Bubble) return;
    set_and_refresh(*cell, handle_state_after_move(cell->state, cell->hitbox.is_hovered(w)), w);
    if (!cell->press || !cell->drag || a.active_drag() || !beyond_drag_threshold(*cell->press, event.position)) return;
    start_drag(*cell, event.position, cursor, w, a);
  });
  window.on_mouse_event<zoda::MouseUpEvent>([cell](const zoda::MouseUpEvent&, DispatchPhase phase, Window& w, App&) {
    // A release ends the press in the capture phase: no listener can keep it from this handle.
    if (phase == DispatchPhase::Capture) {
      cell->press.reset();
      return;
    }
    if (cell->state != HandleState::Pressed && cell->state != HandleState::Dragging) return;
    set_and_refresh(*cell, cell->hitbox.is_hovered(w) ? HandleState::Hovered : HandleState::Idle, w);
  });
}

}  // namespace dedo_rive::resizable
