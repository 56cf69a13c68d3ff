/*
 * Builds a scrollbar element through chained setters and requests its layout node. The constructor
 * takes the shared scroll handle and derives a first id from a source location; each setter then
 * overwrites one setting and passes the same object on, so the last call for a setting wins.
 */
#include "kit/base/scrollbar/scrollbar.h"

#include <algorithm>

#include "kit/base/overlay_box.h"
#include "zoda/app/app.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace dedo_rive::scrollbar {

using zoda::App;
using zoda::Window;

// Two scrollbars built with the same location start with the same id; `id()` tells them apart.
Scrollbar::Scrollbar(SharedScrollbarHandle handle, std::source_location location)
    : id_(ElementId::code_location(zoda::window::CodeLocation::from(location))),
      location_(location),
      handle_(std::move(handle)) {}

// Replaces only the id: `location_` keeps the constructor's location. The returned reference is to
// this object, so a chain begun on a temporary must be consumed or moved from before the full
// expression ends.
Scrollbar&& Scrollbar::id(ElementId id) && {
  id_ = std::move(id);
  return std::move(*this);
}
Scrollbar&& Scrollbar::axis(ScrollbarAxis axis) && {
  axis_ = axis;
  return std::move(*this);
}
Scrollbar&& Scrollbar::mode(ScrollbarMode mode) && {
  mode_ = mode;
  return std::move(*this);
}
Scrollbar&& Scrollbar::scroll_size(Size<Pixels> size) && {
  scroll_size_ = size;
  return std::move(*this);
}
Scrollbar&& Scrollbar::viewport(Bounds<Pixels> bounds) && {
  viewport_ = bounds;
  return std::move(*this);
}
Scrollbar&& Scrollbar::viewport_from_layout(bool from_layout) && {
  viewport_from_layout_ = from_layout;
  return std::move(*this);
}
Scrollbar&& Scrollbar::drag_notify_rate(uint64_t rate) && {
  // Keeps the rate at 1 or more: 0 becomes 1, 60 stays 60.
  drag_notify_rate_ = std::max<uint64_t>(rate, 1);
  return std::move(*this);
}
Scrollbar&& Scrollbar::track_style(TrackStyle style) && {
  track_.normal = style;
  return std::move(*this);
}
Scrollbar&& Scrollbar::track_hovered_style(TrackStyle style) && {
  track_.hovered = style;
  return std::move(*this);
}
Scrollbar&& Scrollbar::track_active_style(TrackStyle style) && {
  track_.active = style;
  return std::move(*this);
}
// Replaces the whole normal style; the hovered and active ones keep their values.
Scrollbar&& Scrollbar::thumb_style(ThumbStyle style) && {
  thumb_.normal = std::move(style);
  return std::move(*this);
}
Scrollbar&& Scrollbar::thumb_hovered_style(ThumbStyle style) && {
  thumb_.hovered = std::move(style);
  return std::move(*this);
}
Scrollbar&& Scrollbar::thumb_active_style(ThumbStyle style) && {
  thumb_.active = std::move(style);
  return std::move(*this);
}

std::pair<zoda::LayoutId, Scrollbar::RequestLayoutState> Scrollbar::request_layout(
    const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Window& window, App& app) {
  return {request_overlay_box(window, app), {}};
}

}  // namespace dedo_rive::scrollbar
