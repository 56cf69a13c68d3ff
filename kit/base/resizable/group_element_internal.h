// The elements of a resizable panel group. The group's container is an element of its own: a
// flex row or column with the group's id that fills its parent and holds the panels. After the
// panels' prepaint it stores each shown panel's laid-out bounds and range in the state, then the
// container's bounds; after their paint it installs the listeners that turn pointer moves into
// sizes while a handle is dragged (as the state said when the frame was painted) and the release
// into the end of the drag. A panel rendered on its own records its bounds through the
// `ResizablePanelElement` around its div, which takes the div's layout node.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "kit/base/resizable/panel.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/drawable.h"
#include "zoda/style/style.h"

namespace dedo_rive::resizable::detail {

// The style a refinement makes for each axis, made once per thread and caller: `refinement(axis)`
// gives what to refine the default style with.
template <class Refinement>
const zoda::style::Style& style_per_axis(Axis axis, Refinement refinement) {
  auto make = [&](Axis along) {
    zoda::style::Style style;
    style.refine(refinement(along));
    return style;
  };
  static thread_local const zoda::style::Style horizontal = make(Axis::Horizontal);
  static thread_local const zoda::style::Style vertical = make(Axis::Vertical);
  return axis == Axis::Horizontal ? horizontal : vertical;
}

class ResizeGroupContainer : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::SmallVec<zoda::LayoutId, 4>;  // the panels', in order
  using PrepaintState = zoda::element::NoState;

  // A panel of the container: its element, and its range when it is shown.
  struct Panel {
    AnyElement element;
    std::optional<SizeRange> shown;
  };

  // Moves are measured along the state's axis, which the group keeps in step with its own.
  ResizeGroupContainer(ElementId id, Axis axis, std::optional<float> cross_size, zoda::SmallVec<Panel, 4> panels,
                       zoda::Entity<ResizableState> state, OnResize on_resize)
      : id_(std::move(id)),
        axis_(axis),
        cross_size_(cross_size),
        panels_(std::move(panels)),
        state_(std::move(state)),
        on_resize_(std::move(on_resize)) {}

  std::optional<ElementId> id() const { return id_; }
  // Adds nothing to key dispatch: the panels' nodes hang on the parent's.
  bool opens_dispatch_node() const { return false; }
  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               Window& window, App& app);
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
                         RequestLayoutState& layout, Window& window, App& app);
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>,
             RequestLayoutState&, PrepaintState&, Window& window, App& app);

 private:
  ElementId id_;
  Axis axis_;
  std::optional<float> cross_size_;
  zoda::SmallVec<Panel, 4> panels_;
  zoda::Entity<ResizableState> state_;
  OnResize on_resize_;
};

// A shown panel without a style of its own: the box a div of the panel's styles would lay out (a
// flex container filling its slot, within its range along the axis, at its size), which paints
// nothing and takes no input, around the panel's children and its handle.
class ResizablePanelBox : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::SmallVec<zoda::LayoutId, 2>;
  using PrepaintState = zoda::element::NoState;

  ResizablePanelBox(std::optional<ElementId> id, Axis axis, SizeRange range, std::optional<float> initial_size,
                    std::optional<float> stored, zoda::SmallVec<AnyElement, 2> children)
      : id_(std::move(id)),
        axis_(axis),
        range_(range),
        initial_size_(initial_size),
        stored_(stored),
        children_(std::move(children)) {}

  std::optional<ElementId> id() const { return id_; }
  bool opens_dispatch_node() const { return false; }
  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               Window& window, App& app);
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>,
                         RequestLayoutState&, Window& window, App& app) {
    for (AnyElement& child : children_) (void)child.prepaint(window, app);
    return {};
  }
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>,
             RequestLayoutState&, PrepaintState&, Window& window, App& app) {
    for (AnyElement& child : children_) child.paint(window, app);
  }

 private:
  std::optional<ElementId> id_;
  Axis axis_;
  SizeRange range_;
  std::optional<float> initial_size_;
  std::optional<float> stored_;
  zoda::SmallVec<AnyElement, 2> children_;
};

class ResizablePanelElement : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;

  // The state is held only for the frame the element is drawn in.
  ResizablePanelElement(AnyElement panel, zoda::Entity<ResizableState> state, size_t index, SizeRange range)
      : panel_(std::move(panel)), state_(std::move(state)), index_(index), range_(range) {}

  // Only hands its phases to the panel's div.
  bool opens_dispatch_node() const { return false; }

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
