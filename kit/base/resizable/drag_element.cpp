#include "kit/base/resizable/drag_element_internal.h"

#include "zoda/app/app.h"
#include "zoda/platform/input.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace dedo_rive::resizable::detail {

void drag_handle_to(ResizableState& state, zoda::Point<Pixels> position, Context<ResizableState>& cx) {
  // Panels may have come or gone since the frame was painted: the handle is the one the state
  // holds now, and one without a panel after it ends the drag quietly.
  if (state.end_orphaned_drag() || !state.resizing) return;
  const size_t handle = *state.resizing;
  const float origin = coordinate_along(state.axis, state.panels[handle].bounds.origin);
  state.resize_panel_at_handle(handle, coordinate_along(state.axis, position) - origin, cx);
}

bool release_handle(ResizableState& state, Context<ResizableState>& cx) {
  if (!state.resizing) return false;
  state.resizing.reset();
  cx.emit(ResizablePanelEvent{});
  return true;
}

std::pair<zoda::LayoutId, zoda::element::NoState> ResizePanelGroupElement::request_layout(
    const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Window& window, App& app) {
  return {window.request_layout(zoda::style::Style{}, {}, app), {}};
}

void ResizePanelGroupElement::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                    Bounds<Pixels>, RequestLayoutState&, PrepaintState&, Window& window, App&) {
  // Registered in every frame, not only while a drag runs: a press and the moves and release after
  // it can all arrive before the next frame is drawn, and they must find these listeners then.
  window.on_mouse_event<zoda::MouseMoveEvent>([weak = state_.downgrade()](const zoda::MouseMoveEvent& event,
                                                                         zoda::DispatchPhase phase, Window&,
                                                                         App& inner) {
    if (phase != zoda::DispatchPhase::Bubble) return;
    (void)weak.update(inner, [&](ResizableState& st, Context<ResizableState>& cx) {
      drag_handle_to(st, event.position, cx);
    });
  });
  window.on_mouse_event<zoda::MouseUpEvent>([weak = state_.downgrade(), on_resize = on_resize_](
                                                const zoda::MouseUpEvent&, zoda::DispatchPhase phase, Window& w,
                                                App& inner) {
    if (phase != zoda::DispatchPhase::Bubble) return;
    std::optional<zoda::Entity<ResizableState>> state = weak.upgrade();
    if (!state) return;
    const bool ended =
        state->update(inner, [](ResizableState& st, Context<ResizableState>& cx) { return release_handle(st, cx); });
    if (ended) (*on_resize)(*state, w, inner);
  });
}

}  // namespace dedo_rive::resizable::detail
