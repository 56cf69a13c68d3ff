// Resizable panel groups: panels side by side (horizontal) or one above the other (vertical),
// with a handle on every boundary that the user drags to move it. The sizes live in a
// `ResizableState` entity, given by the owner or kept under the group's id; the group itself is
// rebuilt every frame. When a drag ends the state emits `ResizablePanelEvent` and the group calls
// its `on_resize`.
//
//   ResizablePanelGroup group("sidebar-split");
//   group.axis = Axis::Horizontal;
//   std::move(group).child(sidebar).child(content).on_resize(callback)
//
// A panel's length starts as its initial size (or a share of the room), stays within its size
// range and is then whatever the state holds. Built while a frame renders and consumed by it.
// UI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "kit/base/resizable/resizable_state.h"
#include "kit/base/resizable/resize_handle.h"
#include "zoda/app/entity_map.h"
#include "zoda/base/callback.h"
#include "zoda/base/rc.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"

namespace dedo_rive::resizable {

// Told when a handle drag ends, with the state.
using OnResizeFn = zoda::Callback<void(const zoda::Entity<ResizableState>&, Window&, App&)>;
using OnResize = zoda::Rc<OnResizeFn>;

class ResizablePanel {
 public:
  ResizablePanel() = default;
  ResizablePanel(ResizablePanel&&) noexcept = default;
  ResizablePanel& operator=(ResizablePanel&&) noexcept = default;

  // Applied over the panel's own styles (flex container filling its slot); none applies
  // nothing. Shared, as one refinement often serves many panels of every frame.
  zoda::Rc<const zoda::StyleRefinement> style;
  // Mostly one child: kept inline.
  zoda::SmallVec<AnyElement, 1> children;
  std::optional<float> initial_size;
  size_t ix = 0;                                     // set by the group
  std::optional<zoda::Entity<ResizableState>> state;  // set by the group
  SizeRange size_range = SizeRange::panel_default();
  std::optional<HandleRenderer> handle_renderer;  // set by the group
  Axis axis = Axis::Horizontal;                   // set by the group
  bool visible = true;
  // Whether the panel's element carries an id of its own ("resizable-panel", index), which keeps
  // ids in different panels apart. An owner whose children carry ids unique in the group may turn
  // it off: the paths of everything beneath get shorter. A hidden panel always carries it.
  bool scopes_ids = true;

  template <class E>
  ResizablePanel&& child(E&& element) && {
    children.push_back(zoda::element::into_any_element(std::forward<E>(element)));
    return std::move(*this);
  }

  AnyElement render(Window& window, App& app) &&;

 private:
  friend class ResizablePanelGroup;
  // With the group's state as read for all its panels (null: none).
  AnyElement render_held(const ResizableState* held, Window& window, App& app) &&;
  // The handle on the boundary before the panel.
  AnyElement handle_element(size_t handle) const;
};

// A visible panel with the default style and range, no children and no initial size.
inline ResizablePanel resizable_panel() { return ResizablePanel(); }

class ResizablePanelGroup {
 public:
  explicit ResizablePanelGroup(ElementId id) : id(std::move(id)) {}
  ResizablePanelGroup(ResizablePanelGroup&&) noexcept = default;
  ResizablePanelGroup& operator=(ResizablePanelGroup&&) noexcept = default;

  std::vector<ResizablePanel> panels;
  // The length across the axis: the height of a horizontal group, the width of a vertical one.
  std::optional<float> size;
  // The container's element id; it also keys the state when none is given.
  ElementId id;
  std::optional<zoda::Entity<ResizableState>> state;
  std::optional<HandleRenderer> handle_renderer;
  Axis axis = Axis::Horizontal;
  ResizablePanelGroup&& with_state(zoda::Entity<ResizableState> entity) && {
    state = std::move(entity);
    return std::move(*this);
  }
  // Appends a panel holding `element`.
  template <class E>
  ResizablePanelGroup&& child(E&& element) && {
    panels.push_back(resizable_panel().child(std::forward<E>(element)));
    return std::move(*this);
  }
  // Replaces the panels.
  ResizablePanelGroup&& children(std::vector<ResizablePanel> list) && {
    panels = std::move(list);
    return std::move(*this);
  }
  ResizablePanelGroup&& on_resize(OnResize callback) && {
    on_resize_ = std::move(callback);
    return std::move(*this);
  }

  AnyElement render(Window& window, App& app) &&;

 private:
  OnResize on_resize_ = no_resize_callback();

  // One shared callback (per thread) that does nothing, so that a group built in every frame
  // allocates none.
  static OnResize no_resize_callback();
};

}  // namespace dedo_rive::resizable

namespace dedo_rive {
using resizable::resizable_panel;
using resizable::ResizablePanel;
using resizable::ResizablePanelGroup;
}  // namespace dedo_rive
