#include "kit/base/resizable/resize_handle.h"

#include "kit/base/theme/theme.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"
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

void set_and_refresh(const SharedHandleState& shared, HandleState next, Window& window) {
  if (shared.set(next)) window.refresh();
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
  SharedHandleState shared = window.with_element_state<SharedHandleState>(
      *global_id, [](std::optional<SharedHandleState> kept, Window&) {
        SharedHandleState state = kept ? std::move(*kept) : SharedHandleState{};
        return std::pair<SharedHandleState, SharedHandleState>(state, state);
      });
  state_ = shared;

  zoda::Div strip = zoda::div();
  zoda::StyleRefinement& style = strip.style();
  style.position = zoda::style::Position::Absolute;
  style.flex_shrink = 0.0f;
  if (axis_ == Axis::Horizontal) {
    style.inset.top = px(0);
    style.inset.left = px(-kStripInset);
    style.size.height = zoda::Length::fraction(1.0f);
    style.size.width = px(kStripWidth);
    style.padding.left = px(kStripInset);
    style.padding.right = px(kStripInset);
    style.mouse_cursor = zoda::style::CursorStyle::ColResize;
  } else {
    style.inset.top = px(-kStripInset);
    style.inset.left = px(0);
    style.size.width = zoda::Length::fraction(1.0f);
    style.size.height = px(kStripWidth);
    style.padding.top = px(kStripInset);
    style.padding.bottom = px(kStripInset);
    style.mouse_cursor = zoda::style::CursorStyle::RowResize;
  }

  // A renderer's content goes in the strip; the default line is painted over it at paint, which
  // spares the layout a node per handle.
  std::optional<AnyElement> content;
  if (renderer_) content = (**renderer_)(axis_, placement_, shared.get(), window, app);
  if (content) strip.children_list().push_back(std::move(*content));
  else line_color_ = handle_line_color(shared.get(), app);

  zoda::element::Stateful<zoda::Div> stateful = std::move(strip).id("resize-handle-strip");
  if (drag_) {
    stateful.interactivity().on_drag(
        DragPanel{}, [start = std::move(*drag_)](const DragPanel& payload, zoda::Point<Pixels> offset, Window& w,
                                                  App& a) mutable { return start(payload, offset, w, a); });
    drag_.reset();
  }
  AnyElement element = zoda::element::into_any_element(std::move(stateful));
  zoda::LayoutId id = element.request_layout(window, app);
  return {id, ResizeHandleLayout{std::move(element)}};
}

ResizeHandlePrepaint ResizeHandle::prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                            Bounds<Pixels> bounds, ResizeHandleLayout& layout, Window& window,
                                            App& app) {
  if (layout.strip) (void)layout.strip->prepaint(window, app);
  return ResizeHandlePrepaint{window.insert_hitbox(bounds, zoda::window::HitboxMode::PassThrough),
                              state_.value_or(SharedHandleState{})};
}

void ResizeHandle::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
                         ResizeHandleLayout& layout, ResizeHandlePrepaint& prepainted, Window& window, App& app) {
  if (layout.strip) layout.strip->paint(window, app);
  if (line_color_) paint_handle_line(bounds, axis_, *line_color_, window, app);
  const zoda::Hitbox hitbox = prepainted.hitbox;
  const SharedHandleState shared = prepainted.state;

  window.on_mouse_event<zoda::MouseDownEvent>(
      [hitbox, shared](const zoda::MouseDownEvent&, DispatchPhase phase, Window& w, App&) {
        if (phase == DispatchPhase::Bubble && hitbox.is_hovered(w)) set_and_refresh(shared, HandleState::Pressed, w);
      });
  window.on_mouse_event<zoda::MouseMoveEvent>(
      [hitbox, shared](const zoda::MouseMoveEvent&, DispatchPhase phase, Window& w, App&) {
        if (phase != DispatchPhase::Bubble) return;
        set_and_refresh(shared, handle_state_after_move(shared.get(), hitbox.is_hovered(w)), w);
      });
  window.on_mouse_event<zoda::MouseUpEvent>(
      [hitbox, shared](const zoda::MouseUpEvent&, DispatchPhase phase, Window& w, App&) {
        if (phase != DispatchPhase::Bubble) return;
        const HandleState state = shared.get();
        if (state != HandleState::Pressed && state != HandleState::Dragging) return;
        set_and_refresh(shared, hitbox.is_hovered(w) ? HandleState::Hovered : HandleState::Idle, w);
      });
}

}  // namespace dedo_rive::resizable
