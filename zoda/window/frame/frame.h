// One frame of a window: everything its elements recorded while it was built. A window holds
// two, the rendered frame (what the screen shows, what input is tested against) and the next
// frame (being built); the draw swaps them and clears the old one in place, so their storage is
// reused from frame to frame. Included by the window's own sources and by code that replays
// ranges of the rendered frame (cached views).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/app/entity_map.h"
#include "zoda/base/box.h"
#include "zoda/base/callback.h"
#include "zoda/element/any_element.h"
#include "zoda/element/identity.h"
#include "zoda/inspector/conditional.h"
#include "zoda/base/geometry.h"
#include "zoda/scene/scene.h"
#include "zoda/base/small_vec.h"
#include "zoda/style/style.h"
#include "zoda/base/type_tag.h"
#include "zoda/view.h"
#include "zoda/window/window.h"
#include "zoda/window/input/dispatch.h"
#include "zoda/window/input/dispatch_phase.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/frame/element_id.h"
#include "zoda/window/input/focus.h"
#include "zoda/window/frame/frame_position.h"
#include "zoda/window/input/hitbox.h"
#include "zoda/window/input/tab_stop.h"

namespace zoda::window::frame {

using element::AnyElement;
using element::GlobalElementId;

// An element drawn after the main tree, with the context it was deferred in.
struct DeferredDraw {
  std::vector<style::TextStyleRefinement> text_style_stack;
  EntityId current_view;
  uint64_t priority = 0;  // lower first; equal priorities in queue order
  DispatchNodeIndex parent_node = 0;
  SmallVec<ElementId, 32> element_id_stack;
  // Absent in a copy replayed from a cached range: the draw replays the ranges instead.
  std::optional<AnyElement> element;
  Point<Pixels> absolute_offset;
  PrepaintRange prepaint_range;
  PaintRange paint_range;
  std::optional<scene::ContentMask<Pixels>> content_mask;
  Pixels rem_size;

  // The same draw without its element.
  DeferredDraw copy_without_element() const;
};

// A mouse listener gets the event untyped and keeps to its own type.
using MouseListener = Callback<void(AnyRef event, DispatchPhase phase, Window& window, App& app)>;

// A tooltip an element asks for this frame: its view, where the pointer was, and whether it
// still shows once placed (it may also update what it shows).
struct TooltipRequest {
  uint64_t id = 0;
  AnyView view;
  Point<Pixels> mouse_position;
  Callback<bool(const Bounds<Pixels>& bounds, Window& window, App& app)> check_visible_and_update;
};

// Where a tooltip of `size` goes for the pointer at `mouse`: one pixel right of and below it; an
// axis that would overflow the viewport flips to the other side of the pointer, pinned at 0.
Point<Pixels> tooltip_origin(Point<Pixels> mouse, Size<Pixels> size, Size<Pixels> viewport);

// With a hitbox the style applies while the hitbox is hovered; without, to the whole window.
struct CursorRequest {
  std::optional<HitboxId> hitbox;
  style::CursorStyle style = style::CursorStyle::Default;
};

// The cursor for the pointer's hit test: the last window-wide request, else the last request of
// a hovered hitbox (or the override hitbox), else the arrow. Typing does not hide hover here.
style::CursorStyle resolve_cursor(std::span<const CursorRequest> requests, const HitTest& hit_test,
                                  std::optional<HitboxId> hover_override);

struct Frame {
  explicit Frame(DispatchTree dispatch_tree) : dispatch_tree(std::move(dispatch_tree)) {}
  Frame(Frame&&) noexcept;
  Frame& operator=(Frame&&) noexcept;
  ~Frame();

  element_state::ElementStateMap element_states;
  std::vector<AccessedElementState> accessed_element_states;  // in access order, duplicates kept
  // Whether every cell the list points to still lives: a state dropped while the frame is built
  // leaves its pointers behind, and the list then goes by its keys.
  bool accessed_cells_live = true;
  std::vector<std::optional<MouseListener>> mouse_listeners;
  DispatchTree dispatch_tree;
  scene::Scene scene;
  std::vector<Hitbox> hitboxes;
  std::vector<std::pair<WindowControlArea, Hitbox>> window_control_hitboxes;
  std::vector<DeferredDraw> deferred_draws;
  // Text-input handlers of elements; a slot is empty while the platform holds its handler.
  std::vector<std::optional<Box>> input_handlers;
  std::vector<std::optional<TooltipRequest>> tooltip_requests;
  std::vector<CursorRequest> cursor_styles;
  TabStopMap tab_stops;
  std::optional<FocusId> focus;
  bool window_active = false;
  // For the inspector: the next instance number of each element path built in this frame, and
  // which element owns each hitbox (recorded only while it picks).
  std::unordered_map<inspector::InspectorElementPath, inspector::InspectorElementId,
                     inspector::conditional::InspectorElementPathHash>
      inspector_instance_counts;
  std::unordered_map<HitboxId, inspector::InspectorElementId> inspector_hitboxes;

  // Empties every list in place (their storage stays); `window_active` keeps its value.
  void clear();
  HitTest hit_test(Point<Pixels> point) const { return hitbox::hit_test(hitboxes, point); }
  // The focus ids from the root to the focused element, or none.
  std::vector<FocusId> focus_path() const;
};

// Leaves in the next frame's map the states it stores and those it accessed from the rendered
// frame; a state both maps hold keeps the accessed one of the rendered frame.
void carry_element_states(Frame& next, Frame& rendered);

}  // namespace zoda::window::frame

namespace zoda::window {
using frame::CursorRequest;
using frame::DeferredDraw;
using frame::Frame;
using frame::MouseListener;
using frame::PaintPosition;
using frame::PaintRange;
using frame::PrepaintPosition;
using frame::PrepaintRange;
using frame::resolve_cursor;
using frame::TooltipRequest;
using frame::tooltip_origin;
}  // namespace zoda::window
