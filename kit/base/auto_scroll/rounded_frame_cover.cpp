/*
 * Paints the corner wedges directly in the paint phase; layout just asks for an overlay box, and
 * no state passes between the phases. Paint resolves the four radii to pixels, picks the colour
 * and widens the frame by the outset. It then describes each corner by its point and two inward
 * directions, which lets one path routine serve all four.
 */
#include "kit/base/auto_scroll/rounded_frame_cover.h"

#include <array>

#include "kit/base/overlay_box.h"
#include "kit/base/theme/theme.h"
#include "zoda/scene/path_builder.h"
#include "zoda/window/window.h"

namespace dedo_rive::auto_scroll {

namespace {

using zoda::Point;

// `sx` and `sy` are 1 or -1, so adding `sx * r` moves inwards from either side: at a right edge of
// x 100, radius 8 gives 92.
struct CoverCorner {
  Point<Pixels> at;
  float sx;  // towards the inside of the frame
  float sy;
  Pixels radius;
};

// The region between the corner point and the arc of the rounded corner; none when it cannot be
// built.
std::optional<zoda::Path<Pixels>> corner_wedge(const CoverCorner& corner) {
  const float r = corner.radius.value;
  const float x = corner.at.x.value;
  const float y = corner.at.y.value;
  // For a top-left corner at (0, 0) with radius 8, the outline runs from (0, 0) to (8, 0), bends
  // to (0, 8) and closes. There `sx * sy` is 1, so the arc runs anticlockwise.
  zoda::PathBuilder builder = zoda::PathBuilder::fill();
  builder.move_to(corner.at);
  builder.line_to({Pixels(x + corner.sx * r), Pixels(y)});
  // The arc bends towards the corner point: clockwise on screen when exactly one direction is
  // negative.
  builder.arc_to({Pixels(r), Pixels(r)}, Pixels(0), false, corner.sx * corner.sy < 0,
                 {Pixels(x), Pixels(y + corner.sy * r)});
  builder.close();
  zoda::Result<zoda::Path<Pixels>> path = std::move(builder).build();
  // A failed build costs this corner alone; the caller goes on with the others.
  if (!path) return std::nullopt;
  return std::move(*path);
}

Pixels resolve_radius(const std::optional<AbsoluteLength>& radius, Pixels rem_size) {
  return radius ? radius->to_pixels(rem_size) : Pixels(0);
}

}  // namespace

std::pair<zoda::layout_engine::LayoutId, RoundedFrameCover::RequestLayoutState> RoundedFrameCover::request_layout(
    const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Window& window, zoda::App& cx) {
  return {request_overlay_box(window, cx), {}};
}

void RoundedFrameCover::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                              Bounds<Pixels> bounds, RequestLayoutState&, PrepaintState&, zoda::Window& window,
                              zoda::App& cx) {
  const Pixels rem = window.rem_size();
  const Pixels top_left = resolve_radius(corner_radii_.top_left, rem);
  const Pixels top_right = resolve_radius(corner_radii_.top_right, rem);
  const Pixels bottom_right = resolve_radius(corner_radii_.bottom_right, rem);
  const Pixels bottom_left = resolve_radius(corner_radii_.bottom_left, rem);
  // With no rounded corner, paint ends before the theme is read or a path is built.
  if (top_left.value == 0 && top_right.value == 0 && bottom_right.value == 0 && bottom_left.value == 0) return;

  const Hsla color = color_ ? *color_ : theme::Theme::global(cx).tokens.colors.background;
  Bounds<Pixels> frame = bounds;
  // Both sides grow, hence twice the outset in the size: a 100 by 50 box at (10, 10) with outset 2
  // becomes 104 by 54 at (8, 8).
  if (outset_.value != 0) {
    frame.origin = {Pixels(bounds.origin.x.value - outset_.value), Pixels(bounds.origin.y.value - outset_.value)};
    frame.size = {Pixels(bounds.size.width.value + 2 * outset_.value),
                  Pixels(bounds.size.height.value + 2 * outset_.value)};
  }
  const float left = frame.origin.x.value;
  const float top = frame.origin.y.value;
  const float right = left + frame.size.width.value;
  const float bottom = top + frame.size.height.value;
  const std::array<CoverCorner, 4> corners{{
      {{Pixels(left), Pixels(top)}, 1, 1, top_left},
      {{Pixels(right), Pixels(top)}, -1, 1, top_right},
      {{Pixels(right), Pixels(bottom)}, -1, -1, bottom_right},
      {{Pixels(left), Pixels(bottom)}, 1, -1, bottom_left},
  }};
  for (const CoverCorner& corner : corners) {
    // A square corner among rounded ones leaves no area to fill.
    if (corner.radius.value == 0) continue;
    if (std::optional<zoda::Path<Pixels>> wedge = corner_wedge(corner)) window.paint_path(std::move(*wedge), color);
  }
}

}  // namespace dedo_rive::auto_scroll
