/*
 * Lays the children out as one flex group outside the parent's flow, then shifts the whole group
 * at prepaint. Layout passes the children's node ids to prepaint, which measures the box around
 * them, has the placement functions choose an origin, and prepaints the children under the
 * resulting offset. Paint applies no shift of its own and so depends on prepaint having run. The
 * placement functions work on their arguments alone and touch no window or element state.
 */
#include "zoda/elements/anchored.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda::element::anchored_element {

// TopCenter and BottomCenter have no horizontal opposite and come back unchanged. Flipping twice
// gives the first anchor again.
Anchor flip_horizontal(Anchor anchor) {
  switch (anchor) {
    case Anchor::TopLeft: return Anchor::TopRight;
    case Anchor::TopRight: return Anchor::TopLeft;
    case Anchor::BottomLeft: return Anchor::BottomRight;
    case Anchor::BottomRight: return Anchor::BottomLeft;
    case Anchor::LeftCenter: return Anchor::RightCenter;
    case Anchor::RightCenter: return Anchor::LeftCenter;
    case Anchor::TopCenter:
    case Anchor::BottomCenter: return anchor;
  }
  return anchor;
}

Anchor flip_vertical(Anchor anchor) {
  switch (anchor) {
    case Anchor::TopLeft: return Anchor::BottomLeft;
    case Anchor::BottomLeft: return Anchor::TopLeft;
    case Anchor::TopRight: return Anchor::BottomRight;
    case Anchor::BottomRight: return Anchor::TopRight;
    case Anchor::TopCenter: return Anchor::BottomCenter;
    case Anchor::BottomCenter: return Anchor::TopCenter;
    case Anchor::LeftCenter:
    case Anchor::RightCenter: return anchor;
  }
  return anchor;
}

// Subtracts the part of the box left of and above the anchor: none, half or all of each side. With
// the point at (100, 50) and a 30 by 20 box, TopRight starts at (70, 50) and BottomCenter at (85,
// 30).
Point<Pixels> anchored_origin(Anchor anchor, Point<Pixels> point, Size<Pixels> size) {
  float ax = point.x.value, ay = point.y.value, w = size.width.value, h = size.height.value;
  switch (anchor) {
    case Anchor::TopLeft: return {px(ax), px(ay)};
    case Anchor::TopRight: return {px(ax - w), px(ay)};
    case Anchor::BottomLeft: return {px(ax), px(ay - h)};
    case Anchor::BottomRight: return {px(ax - w), px(ay - h)};
    case Anchor::TopCenter: return {px(ax - w / 2), px(ay)};
    case Anchor::BottomCenter: return {px(ax - w / 2), px(ay - h)};
    case Anchor::LeftCenter: return {px(ax), px(ay - h / 2)};
    case Anchor::RightCenter: return {px(ax - w), px(ay - h / 2)};
  }
  return point;
}

Point<Pixels> place_anchored(const AnchoredPlacement& p) {
  const float w = p.box.width.value, h = p.box.height.value;
  const float limit_w = p.viewport.width.value, limit_h = p.viewport.height.value;
  Point<Pixels> at = anchored_origin(p.anchor, {p.anchor_point.x + p.offset.x, p.anchor_point.y + p.offset.y}, p.box);
  float x = at.x.value, y = at.y.value;

  if (p.fit_mode == AnchoredFitMode::SwitchAnchor) {
    // A flip is retried at the anchor point itself and taken only when it fits on that axis.
    Anchor current = p.anchor;
    if (x < 0 || x + w > limit_w) {
      // The retry leaves the offset out on both axes. In a window 800 wide, a box 200 wide at x
      // 700 would end at 900 from TopLeft, so TopRight is tried and starts at 500. For TopCenter
      // and BottomCenter the retry only drops the offset.
      Anchor flipped = flip_horizontal(current);
      Point<Pixels> retry = anchored_origin(flipped, p.anchor_point, p.box);
      if (retry.x.value >= 0 && retry.x.value + w <= limit_w) {
        x = retry.x.value;
        y = retry.y.value;
        current = flipped;
      }
    }
    if (y < 0 || y + h > limit_h) {
      // Flips the anchor the horizontal step settled on, so both axes can flip: TopLeft may end as
      // BottomRight.
      Point<Pixels> retry = anchored_origin(flip_vertical(current), p.anchor_point, p.box);
      if (retry.y.value >= 0 && retry.y.value + h <= limit_h) {
        x = retry.x.value;
        y = retry.y.value;
      }
    }
  }

  const Edges<Pixels> margins =
      p.fit_mode == AnchoredFitMode::SnapToWindowWithMargin ? p.margins : Edges<Pixels>{};
  const float inset = p.client_inset.value;
  // Right before left and bottom before top: a box larger than the window ends at its left or
  // top edge.
  if (x + w > limit_w) x -= x + w - limit_w + margins.right.value + inset;
  if (x < 0) x = margins.left.value + inset;
  // Brings the bottom edge to the limit less margin and inset: y 560 with height 100, limit 600
  // and margin 8 becomes 492.
  if (y + h > limit_h) y -= y + h - limit_h + margins.bottom.value + inset;
  if (y < 0) y = margins.top.value + inset;
  return {px(x), px(y)};
}

std::pair<LayoutId, AnchoredState> Anchored::request_layout(const GlobalElementId*, const InspectorElementId*,
                                                            Window& window, App& app) {
  AnchoredState state;
  state.child_layout_ids.reserve(children_.size());
  for (AnyElement& child : children_) state.child_layout_ids.push_back(child.request_layout(window, app));
  style::Style style;
  style.position = style::Position::Absolute;
  style.display = style::Display::Flex;
  // Braced initialisers run left to right, so the ids are read before the state is moved out.
  return {window.request_layout(std::move(style), state.child_layout_ids, app), std::move(state)};
}

NoState Anchored::prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds,
                           AnchoredState& state, Window& window, App& app) {
  // With no children the extremes below would keep their seeds and the box size would come out as
  // minus infinity.
  if (state.child_layout_ids.empty()) return {};

  constexpr float kFar = std::numeric_limits<float>::max();
  float min_x = kFar, min_y = kFar, max_x = -kFar, max_y = -kFar;
  for (LayoutId id : state.child_layout_ids) {
    Bounds<Pixels> child = window.layout_bounds(id);
    min_x = std::min(min_x, child.origin.x.value);
    min_y = std::min(min_y, child.origin.y.value);
    max_x = std::max(max_x, child.right().value);
    max_y = std::max(max_y, child.bottom().value);
  }

  Point<Pixels> anchor_point = bounds.origin;
  if (position_mode_ == AnchoredPositionMode::Window) {
    if (anchor_position_) anchor_point = *anchor_position_;
  } else if (anchor_position_) {
    anchor_point = {bounds.origin.x + anchor_position_->x, bounds.origin.y + anchor_position_->y};
  }

  AnchoredPlacement placement;
  placement.box = {px(max_x - min_x), px(max_y - min_y)};
  placement.anchor_point = anchor_point;
  placement.offset = offset_.value_or(Point<Pixels>{});
  placement.anchor = anchor_;
  placement.fit_mode = fit_mode_;
  placement.margins = margins_;
  placement.viewport = window.viewport_size();
  // X11 windows are decorated by the window manager: no client-side shadow inset to keep clear.
  placement.client_inset = px(0);
  Point<Pixels> desired = place_anchored(placement);

  // The shift is relative to the element's own origin and rounded to whole pixels: a target of
  // 120.4 with the origin at 100 gives 20.
  Point<Pixels> offset{px(std::round(desired.x.value - bounds.origin.x.value)),
                       px(std::round(desired.y.value - bounds.origin.y.value))};
  window.with_element_offset(offset, [&](Window& w) {
    for (AnyElement& child : children_) (void)child.prepaint(w, app);
  });
  return {};
}

void Anchored::paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, AnchoredState&, NoState&,
                     Window& window, App& app) {
  for (AnyElement& child : children_) child.paint(window, app);
}

}  // namespace zoda::element::anchored_element
