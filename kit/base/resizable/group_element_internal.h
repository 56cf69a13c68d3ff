// The elements a resizable panel group wraps around its container and around each panel's div.
// Each takes the layout node of the div it wraps, so they add no node to the layout: the group's
// stores the container's bounds in the state after the container's prepaint and, after its
// paint, installs the listeners that turn pointer moves into sizes while a handle is dragged (as
// the state said when the frame was painted) and the release into the end of the drag; a panel's
// records the panel's laid-out bounds after the panel's prepaint.
#pragma once

#include <cstddef>
#include <utility>

#include "kit/base/resizable/panel.h"
#include "zoda/element/drawable.h"

namespace dedo_rive::resizable::detail {

class ResizePanelGroupElement : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;

  // Moves are measured along the state's axis, which the group keeps in step with its own.
  ResizePanelGroupElement(AnyElement container, zoda::Entity<ResizableState> state, OnResize on_resize)
      : container_(std::move(container)), state_(std::move(state)), on_resize_(std::move(on_resize)) {}

  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               Window& window, App& app) {
    return {container_.request_layout(window, app), {}};
  }
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
                         RequestLayoutState&, Window& window, App& app);
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>,
             RequestLayoutState&, PrepaintState&, Window& window, App& app);

 private:
  AnyElement container_;
  zoda::Entity<ResizableState> state_;
  OnResize on_resize_;
};

class ResizablePanelElement : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;

  // The state is held only for the frame the element is drawn in.
  ResizablePanelElement(AnyElement panel, zoda::Entity<ResizableState> state, size_t index, SizeRange range)
      : panel_(std::move(panel)), state_(std::move(state)), index_(index), range_(range) {}

  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               Window& window, App& app) {
    return {panel_.request_layout(window, app), {}};
  }
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
                         RequestLayoutState&, Window& window, App& app);
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>,
             RequestLayoutState&, PrepaintState&, Window& window, App& app) {
    panel_.paint(window, app);
  }

 private:
  AnyElement panel_;
  zoda::Entity<ResizableState> state_;
  size_t index_;
  SizeRange range_;
};

// A pointer at `position` during a drag: the panel before the dragged handle is asked to reach
// the pointer. A drag whose handle lost the panel after it ends without an event.
void drag_handle_to(ResizableState& state, zoda::Point<Pixels> position, Context<ResizableState>& cx);
// The release: ends the drag and answers whether one was going on (then the event is emitted).
bool release_handle(ResizableState& state, Context<ResizableState>& cx);

}  // namespace dedo_rive::resizable::detail
