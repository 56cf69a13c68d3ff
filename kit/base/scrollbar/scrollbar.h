// `Scrollbar`: the kit's overlay scrollbar. It draws a vertical bar, a horizontal one or both
// over a scrolling area and drives that area through a `ScrollbarHandle`: a press on the track
// jumps the thumb's centre to the pointer, the thumb drags, the wheel counts as activity. Bars
// fade in when the content scrolls (or, by mode, while the pointer is on them, or always) and
// fade out after the theme's idle delay; a hovered or dragged thumb widens. While a thumb is
// dragged the owning view is notified at most `drag_notify_rate` times a second.
//
//   div().relative().size_full()
//       .child(content.track_scroll(scroll))
//       .child(Scrollbar(bar).axis(ScrollbarAxis::Vertical))   // bar = scrollbar_handle(scroll)
//
// The element fills the box it is put in (absolutely placed, 100% by 100%); the bars sit at the
// right and bottom edges of the viewport, which is the handle's unless one is given. Its state
// lives under its element id, by default the place the scrollbar was built. Built while a frame
// renders and consumed by it. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <utility>

#include "kit/base/scrollbar/scrollbar_handle.h"
#include "kit/base/scrollbar/scrollbar_state.h"
#include "kit/base/scrollbar/scrollbar_style.h"
#include "kit/base/theme/scrollbar_theme.h"
#include "zoda/base/rc.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/drawable.h"
#include "zoda/window/frame/element_id.h"
#include "zoda/window/input/hitbox.h"

namespace dedo_rive::scrollbar {

using zoda::ElementId;
using zoda::Hitbox;

// Where a thumb sits along its track. With the active geometry (the dragged style's inset and
// minimum length) drags turn pointer positions into offsets.
struct ThumbGeometry {
  Pixels track_start;
  Pixels inset;       // clamped to half the thumb's length
  Pixels visual_len;  // painted length: the thumb less the inset at both ends
  Pixels travel;      // how far the thumb moves from one end of the track to the other
  Pixels max_scroll;  // content length less viewport length
  friend bool operator==(const ThumbGeometry&, const ThumbGeometry&) = default;
};

// One shown bar, from prepaint to paint and on to that frame's handlers.
struct AxisLayout {
  Background thumb_background;
  Hitbox track_hitbox;
  Bounds<Pixels> track_bounds;
  Hsla track_background;
  Hsla track_border;
  Bounds<Pixels> thumb_hit_bounds;  // the band that takes thumb presses, the bar's whole size across
  Point<Pixels> thumb_origin;       // painted
  Size<Pixels> thumb_size;
  Pixels thumb_radius;
  ThumbGeometry geometry;
  ThumbGeometry active_geometry;
  Pixels bar_size;
  float opacity = 0;
  float reveal = 0;
  ScrollbarAxis axis = ScrollbarAxis::Vertical;
  bool target_visible = false;
};

using AxisLayouts = zoda::SmallVec<AxisLayout, 2>;

// What the handlers of the frame last painted read: its bars, and what they act on.
struct PaintedScrollbar {
  SharedScrollbarHandle handle;
  zoda::EntityId view;  // notified when a handler changes anything
  AxisLayouts axes;
  Bounds<Pixels> bounds;
  ScrollbarMode mode = ScrollbarMode::Scrolling;
  Duration notify_interval;
};

// Kept under the scrollbar's element id: the state entity, and the last paint for its listeners
// (which hold this record, so a frame's handlers cost no allocation).
struct ScrollbarSlot {
  explicit ScrollbarSlot(zoda::Entity<ScrollbarState> entity) : state(std::move(entity)) {}
  zoda::Entity<ScrollbarState> state;
  zoda::RefCell<PaintedScrollbar> painted;
};

struct PrepaintState {
  AxisLayouts axes;
  Hitbox hitbox;  // over the viewport
  zoda::Rc<ScrollbarSlot> slot;
};

class Scrollbar : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = scrollbar::PrepaintState;

  static constexpr uint64_t kDefaultDragNotifyRate = 120;

  explicit Scrollbar(SharedScrollbarHandle handle, std::source_location location = std::source_location::current());
  Scrollbar(Scrollbar&&) noexcept = default;
  Scrollbar& operator=(Scrollbar&&) noexcept = default;

  Scrollbar&& id(ElementId id) &&;
  // Both bars by default.
  Scrollbar&& axis(ScrollbarAxis axis) &&;
  // Unset: the theme's mode.
  Scrollbar&& mode(ScrollbarMode mode) &&;
  // The content size to measure against instead of the handle's.
  Scrollbar&& scroll_size(Size<Pixels> size) &&;
  // The viewport instead of the handle's.
  Scrollbar&& viewport(Bounds<Pixels> bounds) &&;
  // The viewport is the element's own laid-out bounds (unless an explicit one is given).
  Scrollbar&& viewport_from_layout(bool from_layout) &&;
  // View notifications per second during a thumb drag; 0 counts as 1.
  Scrollbar&& drag_notify_rate(uint64_t rate) &&;
  Scrollbar&& track_style(TrackStyle style) &&;
  Scrollbar&& track_hovered_style(TrackStyle style) &&;
  Scrollbar&& track_active_style(TrackStyle style) &&;
  Scrollbar&& thumb_style(ThumbStyle style) &&;
  Scrollbar&& thumb_hovered_style(ThumbStyle style) &&;
  Scrollbar&& thumb_active_style(ThumbStyle style) &&;

  // ---- the element protocol

  std::optional<ElementId> id() const { return id_; }
  // The source the bar drives.
  const SharedScrollbarHandle& handle() const { return handle_; }
  std::optional<std::source_location> build_location() const { return location_; }
  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId* global_id,
                                                               const zoda::inspector::InspectorElementId* inspector_id,
                                                               zoda::Window& window, zoda::App& app);
  PrepaintState prepaint(const zoda::GlobalElementId* global_id,
                         const zoda::inspector::InspectorElementId* inspector_id, Bounds<Pixels> bounds,
                         RequestLayoutState& state, zoda::Window& window, zoda::App& app);
  void paint(const zoda::GlobalElementId* global_id, const zoda::inspector::InspectorElementId* inspector_id,
             Bounds<Pixels> bounds, RequestLayoutState& state, PrepaintState& prepainted, zoda::Window& window,
             zoda::App& app);

 private:
  StateStyles<TrackStyle> track_;
  StateStyles<ThumbStyle> thumb_;
  ElementId id_;
  std::source_location location_;
  SharedScrollbarHandle handle_;
  uint64_t drag_notify_rate_ = kDefaultDragNotifyRate;
  std::optional<Size<Pixels>> scroll_size_;
  std::optional<Bounds<Pixels>> viewport_;
  bool viewport_from_layout_ = false;
  ScrollbarAxis axis_ = ScrollbarAxis::Both;
  std::optional<ScrollbarMode> mode_;
};

}  // namespace dedo_rive::scrollbar

namespace dedo_rive {
using scrollbar::Scrollbar;
}
