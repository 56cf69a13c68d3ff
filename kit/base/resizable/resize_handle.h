// `ResizeHandle`: the thin strip a resizable panel puts on its leading edge, which is the
// boundary with the panel before it. The strip is 9 px across, centred on the boundary, shows the
// column-resize (horizontal group) or row-resize (vertical group) cursor and starts a drag once a
// left press on it moves more than 2 px; it draws a 1 px line in the theme's `border` colour, or
// `ring` while pressed or dragged (the theme's resize-handle colours replace them when set),
// unless a handle renderer draws it.
//
// The handle is one layout node with one hitbox and does its own pointer handling: every group
// draws a handle per boundary in every frame. How the pointer stands with it (`HandleState`) and
// where a press went down are kept under the handle's element id from frame to frame; its
// listeners refresh the window only when the state changes. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "kit/base/resizable/resizable_state.h"
#include "zoda/base/callback.h"
#include "zoda/base/rc.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/window/frame/element_id.h"
#include "zoda/window/input/hitbox.h"

namespace dedo_rive::resizable {

using zoda::AnyElement;
using zoda::App;
using zoda::ElementId;
using zoda::Window;

enum class HandleState : uint8_t { Idle = 0, Hovered = 1, Pressed = 2, Dragging = 3 };

// The payload of a handle drag, and the view drawn under the pointer meanwhile (nothing): the
// dragged handle is the state's `resizing`.
struct DragPanel {
  AnyElement render(Window& window, Context<DragPanel>& cx);
};

// Makes the drag's view when the drag starts (payload, pointer offset, window, app). It may stop
// the event's propagation and record the drag in a state.
using HandleDragStart = zoda::Callback<zoda::AnyView(const DragPanel&, zoda::Point<Pixels>, Window&, App&)>;

// What a handle keeps between frames and shares with its listeners.
struct HandleCell {
  HandleState state = HandleState::Idle;
  // Where a left press on the strip went down, until the button is released or a drag starts.
  std::optional<zoda::Point<Pixels>> press;
  // Of the frame painted last, whose listeners are the ones called: the strip's hitbox and the
  // drag to start (taken by the drag it starts).
  zoda::Hitbox hitbox;
  std::optional<HandleDragStart> drag;
};

// One handle's state, kept as its element state; the listeners hold the same cell.
struct SharedHandleState {
  zoda::Rc<HandleCell> cell = zoda::make_rc<HandleCell>();
  HandleState get() const { return cell->state; }
  // Answers whether the state changed.
  bool set(HandleState state) const { return std::exchange(cell->state, state) != state; }
};

// Where the strip sits relative to the boundary; resizable panels always centre it.
enum class HandlePlacement : uint8_t { Center };

// Draws a handle's content in place of the default line; none keeps the line.
using HandleRendererFn = zoda::Callback<std::optional<AnyElement>(Axis, HandlePlacement, HandleState, Window&, App&)>;
using HandleRenderer = zoda::Rc<HandleRendererFn>;

struct ResizeHandleLayout {
  std::optional<AnyElement> content;  // the renderer's
};
struct ResizeHandlePrepaint {
  zoda::Hitbox hitbox;
};

class ResizeHandle : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = ResizeHandleLayout;
  using PrepaintState = ResizeHandlePrepaint;

  ResizeHandle(ElementId id, Axis axis) : id_(std::move(id)), axis_(axis) {}
  ResizeHandle(ResizeHandle&&) noexcept = default;
  ResizeHandle& operator=(ResizeHandle&&) noexcept = default;

  ResizeHandle&& on_drag(HandleDragStart start) && {
    drag_ = std::move(start);
    return std::move(*this);
  }
  ResizeHandle&& handle_renderer(std::optional<HandleRenderer> renderer) && {
    renderer_ = std::move(renderer);
    return std::move(*this);
  }
  ResizeHandle&& placement(HandlePlacement placement) && {
    placement_ = placement;
    return std::move(*this);
  }

  std::optional<ElementId> id() const { return id_; }
  // Its listeners are the window's mouse listeners: it adds nothing to key dispatch.
  bool opens_dispatch_node() const { return false; }
  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId* global_id,
                                                               const zoda::inspector::InspectorElementId* inspector_id,
                                                               Window& window, App& app);
  PrepaintState prepaint(const zoda::GlobalElementId* global_id, const zoda::inspector::InspectorElementId* inspector_id,
                         Bounds<Pixels> bounds, RequestLayoutState& layout, Window& window, App& app);
  void paint(const zoda::GlobalElementId* global_id, const zoda::inspector::InspectorElementId* inspector_id,
             Bounds<Pixels> bounds, RequestLayoutState& layout, PrepaintState& prepainted, Window& window, App& app);

 private:
  ElementId id_;
  std::optional<HandleDragStart> drag_;
  std::optional<HandleRenderer> renderer_;
  std::optional<SharedHandleState> state_;  // taken at request layout
  std::optional<zoda::Hsla> line_color_;    // the default line's, when no renderer draws the handle
  Axis axis_ = Axis::Horizontal;
  HandlePlacement placement_ = HandlePlacement::Center;
};

// The line colour for a handle state: `border` idle or hovered, `ring` pressed or dragging, each
// replaced by the theme's resize-handle colour when set.
zoda::Hsla handle_line_color(HandleState state, const App& app);

}  // namespace dedo_rive::resizable

namespace dedo_rive {
using resizable::ResizeHandle;
}
