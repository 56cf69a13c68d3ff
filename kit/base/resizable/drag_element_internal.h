// The invisible last child of a resizable panel group: while a handle is dragged (as the state
// said when the frame was painted) it turns pointer moves into sizes and the release into the
// end of the drag.
#pragma once

#include <utility>

#include "kit/base/resizable/panel.h"
#include "zoda/element/drawable.h"

namespace dedo_rive::resizable::detail {

class ResizePanelGroupElement : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;

  // Moves are measured along the state's axis, which the group keeps in step with its own.
  ResizePanelGroupElement(zoda::Entity<ResizableState> state, OnResize on_resize)
      : state_(std::move(state)), on_resize_(std::move(on_resize)) {}

  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               Window& window, App& app);
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>,
                         RequestLayoutState&, Window&, App&) {
    return {};
  }
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>,
             RequestLayoutState&, PrepaintState&, Window& window, App& app);

 private:
  zoda::Entity<ResizableState> state_;
  OnResize on_resize_;
};

// A pointer at `position` during a drag: the panel before the dragged handle is asked to reach
// the pointer. A drag whose handle lost the panel after it ends without an event.
void drag_handle_to(ResizableState& state, zoda::Point<Pixels> position, Context<ResizableState>& cx);
// The release: ends the drag and answers whether one was going on (then the event is emitted).
bool release_handle(ResizableState& state, Context<ResizableState>& cx);

}  // namespace dedo_rive::resizable::detail
