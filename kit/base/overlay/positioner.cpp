/*
 * Places a floating block of children inside the window, beside an anchor rectangle or with a
 * corner or edge midpoint pinned to a point. `request_layout` lays the children out and hands
 * their layout ids to `prepaint`, which measures their union, derives the limits from the window
 * and lets `place` choose the origin. The children are then prepainted with the offset from where
 * layout put them to that origin, and `paint` only draws them. The placement functions work on
 * plain values and touch no window, so all window access stays in the three element phases.
 */
#include "kit/base/overlay/positioner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zoda/style/style.h"
#include "zoda/window/input/hitbox.h"
#include "zoda/window/window.h"

namespace dedo_rive::positioner {

using zoda::px;

// The strip along each window edge that the block must keep out of. A tiled edge has none: with a
// client inset of 10 and the left edge tiled, left is 0 and the other three are 10. A missing
// client inset counts as 0.
zoda::Edges<Pixels> window_insets(const zoda::platform::WindowDecorations& decorations) {
  if (decorations.kind == zoda::platform::DecorationsKind::Server) return {};
  const Pixels inset = decorations.client_inset.value_or(px(0));
  const zoda::platform::Tiling& tiled = decorations.tiling;
  return zoda::Edges<Pixels>{tiled.top ? px(0) : inset, tiled.right ? px(0) : inset,
                             tiled.bottom ? px(0) : inset, tiled.left ? px(0) : inset};
}

// The rectangle the block may occupy. A viewport 800 wide with insets of 10 and a margin of 8
// gives x from 18 to 782. The far limit is never below the near one: at a width of 20 it would be
// 2, so it is raised to 18 and the room is zero, not negative.
Limits placement_limits(Size<Pixels> viewport, const zoda::Edges<Pixels>& insets, Pixels margin) {
  const float near_x = insets.left.value + margin.value;
  const float near_y = insets.top.value + margin.value;
  const float far_x = std::max(viewport.width.value - insets.right.value - margin.value, near_x);
  const float far_y = std::max(viewport.height.value - insets.bottom.value - margin.value, near_y);
  return Limits{{px(near_x), px(near_y)}, {px(far_x), px(far_y)}};
}

namespace {

// The side the block goes to: the preferred one if it fits, else the opposite one if that fits,
// else the roomier one. Vertical ties go below whatever was preferred; horizontal ties keep the
// preferred side.
Side choose_side(Side preferred, Size<Pixels> block, float above, float below, float left, float right) {
  const float h = block.height.value;
  const float w = block.width.value;
  switch (preferred) {
    case Side::Top:
      // An exact fit counts as fitting. A block 100 high that prefers the top, with 60 above and
      // 80 below, fits neither side and goes below as the roomier one.
      if (h <= above) return Side::Top;
      if (h <= below) return Side::Bottom;
      return below >= above ? Side::Bottom : Side::Top;
    case Side::Bottom:
      if (h <= below) return Side::Bottom;
      if (h <= above) return Side::Top;
      return below >= above ? Side::Bottom : Side::Top;
    case Side::Left:
      if (w <= left) return Side::Left;
      if (w <= right) return Side::Right;
      return left < right ? Side::Right : Side::Left;
    case Side::Right:
      if (w <= right) return Side::Right;
      if (w <= left) return Side::Left;
      return right >= left ? Side::Right : Side::Left;
  }
  return Side::Top;
}

// Start coordinate of the block along the anchor's edge. For an anchor at 100 with length 40 and a
// block of 100, Start gives 100, Center 70 and End 40. The result may lie outside the limits;
// `place` clamps it later.
float aligned(Align align, float start, float length, float block) {
  switch (align) {
    case Align::Start: return start;
    case Align::Center: return start + length / 2.0f - block / 2.0f;
    case Align::End: return start + length - block;
  }
  return start;
}

// Rectangle mode: measures the room on the four sides of the anchor, picks a side and returns the
// unclamped origin there. The chosen side goes out through `side`, since it can differ from the
// preferred one.
Point<Pixels> rect_origin(const PlaceRequest& r, const Limits& limits, Side& side) {
  const float x = r.anchor_point.x.value;
  const float y = r.anchor_point.y.value;
  const float w = r.anchor_size.width.value;
  const float h = r.anchor_size.height.value;
  // An anchor partly or wholly past a limit leaves no room on that side; without the floor at 0
  // the room would turn negative.
  const float above = std::max(y - limits.near_limit.y.value, 0.0f);
  const float below = std::max(limits.far_limit.y.value - (y + h), 0.0f);
  const float left = std::max(x - limits.near_limit.x.value, 0.0f);
  const float right = std::max(limits.far_limit.x.value - (x + w), 0.0f);
  // The byte is checked before the cast, so a value above `Side::Right` falls back to the top.
  const Side preferred = r.side_or_corner <= static_cast<uint8_t>(Side::Right) ? static_cast<Side>(r.side_or_corner)
                                                                               : Side::Top;
  side = choose_side(preferred, r.block, above, below, left, right);

  const float bw = r.block.width.value;
  const float bh = r.block.height.value;
  const float gap = r.gap.value;
  switch (side) {
    // The gap is added on the side facing the anchor. With the anchor at y 300 and 20 high, a
    // block of 100 and a gap of 4, Top gives 196 and Bottom gives 324.
    case Side::Top: return {px(aligned(r.align, x, w, bw)), px(y - bh - gap)};
    case Side::Bottom: return {px(aligned(r.align, x, w, bw)), px(y + h + gap)};
    case Side::Left: return {px(x - bw - gap), px(aligned(r.align, y, h, bh))};
    case Side::Right: return {px(x + w + gap), px(aligned(r.align, y, h, bh))};
  }
  return r.anchor_point;
}

// Point mode: `dx` and `dy` lead from the block's top-left corner to the spot that is pinned.
// BottomRight at point (200, 150) with a block of 80 by 60 gives the origin (120, 90). Align, gap
// and anchor size play no part, and a byte that matches no case acts like TopLeft.
Point<Pixels> point_origin(const PlaceRequest& r) {
  const float w = r.block.width.value;
  const float h = r.block.height.value;
  float dx = 0.0f;
  float dy = 0.0f;
  switch (static_cast<Anchor>(r.side_or_corner)) {
    case Anchor::TopLeft: break;
    case Anchor::TopRight: dx = w; break;
    case Anchor::BottomLeft: dy = h; break;
    case Anchor::BottomRight: dx = w, dy = h; break;
    case Anchor::TopCenter: dx = w / 2.0f; break;
    case Anchor::BottomCenter: dx = w / 2.0f, dy = h; break;
    case Anchor::LeftCenter: dy = h / 2.0f; break;
    case Anchor::RightCenter: dx = w, dy = h / 2.0f; break;
  }
  return {px(r.anchor_point.x.value - dx), px(r.anchor_point.y.value - dy)};
}

// Far edge back onto the far limit first, then the origin up to the near limit: a block larger
// than the room starts at the near limit and overflows at the far side.
float clamped(float origin, float length, float near_limit, float far_limit) {
  // With limits 8 to 60, a block of length 100 at 30 first moves to -40, then to 8. The near limit
  // must be applied last, or the block's beginning would be the part cut off.
  if (origin + length > far_limit) origin = far_limit - length;
  if (origin < near_limit) origin = near_limit;
  return origin;
}

}  // namespace

// Finds the wanted origin, then clamps each axis on its own. The side is set in rectangle mode
// only and stays as chosen even when clamping shifts the block, possibly over its anchor.
ResolvedPosition place(const PlaceRequest& request, const Limits& limits) {
  std::optional<Side> side;
  Point<Pixels> origin;
  if (request.rect_anchor) {
    Side chosen = Side::Top;
    origin = rect_origin(request, limits, chosen);
    side = chosen;
  } else {
    origin = point_origin(request);
  }
  origin.x = px(clamped(origin.x.value, request.block.width.value, limits.near_limit.x.value,
                        limits.far_limit.x.value));
  origin.y = px(clamped(origin.y.value, request.block.height.value, limits.near_limit.y.value,
                        limits.far_limit.y.value));
  return ResolvedPosition{Bounds<Pixels>{origin, request.block}, side};
}

Point<Pixels> whole_pixels(Point<Pixels> offset) {
  // std::round rounds halves away from zero.
  return {px(std::round(offset.x.value)), px(std::round(offset.y.value))};
}

// The ids are stored in the order of `children` and travel to `prepaint` in the state. Absolute
// position keeps the block from taking up room among its siblings.
std::pair<LayoutId, PositionerState> Positioner::request_layout(const GlobalElementId*, const InspectorElementId*,
                                                                zoda::Window& window, zoda::App& app) {
  PositionerState state;
  state.child_layout_ids.reserve(children.size());
  for (zoda::AnyElement& child : children) state.child_layout_ids.push_back(child.request_layout(window, app));
  zoda::style::Style style;
  style.position = zoda::style::Position::Absolute;
  style.display = zoda::style::Display::Flex;
  return {window.request_layout(std::move(style), state.child_layout_ids, app), std::move(state)};
}

zoda::element::NoState Positioner::prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds,
                                            PositionerState& state, zoda::Window& window, zoda::App& app) {
  // Without children there is no block to measure, so neither the callback nor the hitbox follows.
  if (state.child_layout_ids.empty()) return {};

  // The union of the children: both corners start past every value they can take, so children
  // laid out at negative coordinates (an anchor scrolled above the window) still count whole.
  constexpr float kFar = std::numeric_limits<float>::max();
  float min_x = kFar, min_y = kFar, max_x = std::numeric_limits<float>::lowest(), max_y = max_x;
  for (LayoutId id : state.child_layout_ids) {
    const Bounds<Pixels> child = window.layout_bounds(id);
    min_x = std::min(min_x, child.origin.x.value);
    min_y = std::min(min_y, child.origin.y.value);
    max_x = std::max(max_x, child.right().value);
    max_y = std::max(max_y, child.bottom().value);
  }

  PlaceRequest request;
  // Children spanning x 10 to 110 and 90 to 150 make a block 140 wide; the overlap is not counted
  // twice.
  request.block = {px(max_x - min_x), px(max_y - min_y)};
  request.rect_anchor = rect_anchor;
  request.side_or_corner = side_or_corner;
  request.align = align;
  // The shared point is read here and not when the element is built, so a value written earlier in
  // the same frame is used. Rectangle mode ignores it, and without one `anchor_origin` applies.
  request.anchor_point = (!rect_anchor && live_point) ? **live_point : anchor_origin;
  request.anchor_size = anchor_size;
  request.gap = gap;
  const Limits limits =
      placement_limits(window.viewport_size(), window_insets(window.window_decorations()), margin);
  const ResolvedPosition resolved = place(request, limits);

  if (on_resolved) on_resolved(resolved);
  // Covers the whole union, gaps between children included, and is inserted before the children's
  // prepaint, so hitboxes they add there come after it.
  if (block_mouse) (void)window.insert_hitbox(resolved.bounds, zoda::HitboxMode::Block);

  // Only the children's shift is rounded; the callback and the hitbox got the exact bounds. From a
  // layout origin of (20, 30) to a resolved (100.4, 62.5), the shift of (80.4, 32.5) becomes (80,
  // 33).
  const Point<Pixels> offset = whole_pixels(
      {resolved.bounds.origin.x - bounds.origin.x, resolved.bounds.origin.y - bounds.origin.y});
  window.with_element_offset(offset, [&](zoda::Window& w) {
    for (zoda::AnyElement& child : children) (void)child.prepaint(w, app);
  });
  return {};
}

void Positioner::paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, PositionerState&,
                       zoda::element::NoState&, zoda::Window& window, zoda::App& app) {
  // No offset is applied here: the shift was given to the children during prepaint.
  for (zoda::AnyElement& child : children) child.paint(window, app);
}

}  // namespace dedo_rive::positioner
