// The positioner: side choice with its flips and ties, alignment and gap, the eight pinned
// points, the clamp, the window's client-side inset on untiled sides, whole-pixel offsets, the
// mouse-blocking hitbox, and a block whose children lie at negative coordinates.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/base/overlay/popup.h"
#include "kit/base/overlay/positioner.h"
#include "overlay_window.h"
#include "zoda/elements/div_element.h"

namespace kit_overlay_test {
namespace {

using dedo_rive::positioner::Align;
using dedo_rive::positioner::Anchor;
using dedo_rive::positioner::corner_byte;
using dedo_rive::positioner::Limits;
using dedo_rive::positioner::PlaceRequest;
using dedo_rive::positioner::Positioner;
using dedo_rive::positioner::ResolvedPosition;
using dedo_rive::positioner::Side;
using dedo_rive::positioner::side_byte;
using zoda::App;
using zoda::Window;

// Takes the two opposite corners of the allowed area, not an origin and a size: a 400 x 300 window
// with a margin of 8 is `limits(8, 8, 392, 292)`.
Limits limits(float near_x, float near_y, float far_x, float far_y) { return Limits{at(near_x, near_y), at(far_x, far_y)}; }

// A request placed next to a rectangle. `side_or_corner` holds a side here and goes together with
// `rect_anchor`; `pinned` puts a corner into the same field and leaves that flag at its default.
PlaceRequest beside(Side side, Align align, Bounds<Pixels> anchor, float w, float h, float gap = 0) {
  PlaceRequest r;
  r.block = {px(w), px(h)};
  r.rect_anchor = true;
  r.side_or_corner = side_byte(side);
  r.align = align;
  r.anchor_point = anchor.origin;
  r.anchor_size = anchor.size;
  r.gap = px(gap);
  return r;
}

// A request that puts the named corner or edge centre of the block on `point`. Bottom right at
// (200, 100) with a 40 x 20 block would start at (160, 80) before the clamp.
PlaceRequest pinned(Anchor anchor, Point<Pixels> point, float w, float h) {
  PlaceRequest r;
  r.block = {px(w), px(h)};
  r.side_or_corner = corner_byte(anchor);
  r.anchor_point = point;
  return r;
}

// Each case runs `place` without a window: the side is chosen first, then the block is aligned,
// and the clamp comes last. The reported side stays the chosen one even where the clamp pushes the
// block back over its anchor.
TEST(PositionerPlace, SidesFlipsTiesAlignmentGapAndClamp) {
  struct Case {
    std::string name;
    PlaceRequest request;
    Limits room;
    ResolvedPosition want;
  };
  // In the first case 60 px lie above and 280 - 80 = 200 below, so a height of 100 goes below, at
  // 80 + 4 = 84. In the second both sides have 120 and the tie goes to the bottom; the far clamp
  // gives 260 - 300 = -40, and the near limit wins with 0. The horizontal ties keep the preferred
  // side instead. In the gap case a height of 60 fits the 60 px above, so the side stays top
  // although the gap puts the start at -4, which is clamped to 0.
  const std::vector<Case> cases = {
      {"top preferred, 60 above and 200 below: below", beside(Side::Top, Align::Start, rect(100, 60, 50, 20), 80, 100, 4),
       limits(0, 0, 400, 280), {rect(100, 84, 80, 100), Side::Bottom}},
      {"top preferred, 300 tall with 120 and 120: below (tie), then clamped",
       beside(Side::Top, Align::Start, rect(100, 120, 50, 20), 80, 300), limits(0, 0, 400, 260),
       {rect(100, 0, 80, 300), Side::Bottom}},
      {"bottom preferred, fits neither, more room above: above",
       beside(Side::Bottom, Align::Start, rect(100, 150, 50, 20), 80, 200), limits(0, 0, 400, 270),
       {rect(100, 0, 80, 200), Side::Top}},
      {"left preferred, wider than both sides with 80 each: stays left, clamped",
       beside(Side::Left, Align::Start, rect(80, 100, 40, 20), 100, 30), limits(0, 0, 200, 300),
       {rect(0, 100, 100, 30), Side::Left}},
      {"right preferred, the same tie: stays right, clamped",
       beside(Side::Right, Align::Start, rect(80, 100, 40, 20), 100, 30), limits(0, 0, 200, 300),
       {rect(100, 100, 100, 30), Side::Right}},
      {"right preferred, room only on the left: flips",
       beside(Side::Right, Align::Start, rect(150, 100, 40, 20), 100, 30), limits(0, 0, 200, 300),
       {rect(50, 100, 100, 30), Side::Left}},
      {"top, centred, gap 2", beside(Side::Top, Align::Center, rect(100, 50, 60, 20), 20, 10, 2),
       limits(0, 0, 400, 300), {rect(120, 38, 20, 10), Side::Top}},
      {"right, end-aligned, gap 2", beside(Side::Right, Align::End, rect(100, 50, 60, 20), 20, 10, 2),
       limits(0, 0, 400, 300), {rect(162, 60, 20, 10), Side::Right}},
      {"the gap does not count for fitting", beside(Side::Top, Align::Start, rect(0, 60, 10, 10), 10, 60, 4),
       limits(0, 0, 400, 300), {rect(0, 0, 10, 60), Side::Top}},
      {"bottom_right pinned at (10, 10), margin 8: starts at (8, 8)", pinned(Anchor::BottomRight, at(10, 10), 50, 40),
       limits(8, 8, 392, 292), {rect(8, 8, 50, 40), std::nullopt}},
      {"top_center pinned", pinned(Anchor::TopCenter, at(200, 100), 40, 20), limits(4, 4, 396, 296),
       {rect(180, 100, 40, 20), std::nullopt}},
      {"right_center pinned", pinned(Anchor::RightCenter, at(200, 100), 40, 20), limits(4, 4, 396, 296),
       {rect(160, 90, 40, 20), std::nullopt}},
      {"bottom_center pinned past the far edge: back inside", pinned(Anchor::BottomCenter, at(390, 400), 40, 20),
       limits(4, 4, 396, 296), {rect(356, 276, 40, 20), std::nullopt}},
  };
  // The whole result is compared, so a right position with a wrong side fails too; the case name
  // tells which row it was.
  for (const Case& c : cases) EXPECT_EQ(dedo_rive::positioner::place(c.request, c.room), c.want) << c.name;
  EXPECT_EQ(side_byte(std::nullopt), side_byte(Side::Top)) << "an absent side is top";
}

TEST(PositionerPlace, ClientInsetOnUntiledSidesOnlyAndTheFarLimitNeverBeforeTheNear) {
  using zoda::DecorationsKind;
  using zoda::Edges;
  struct Case {
    std::string name;
    zoda::WindowDecorations decorations;
    // The edges are listed as top, right, bottom, left: with top and left tiled, the inset of 10
    // remains on the middle two.
    Edges<Pixels> want;
  };
  const std::vector<Case> cases = {
      {"server-side: none", {DecorationsKind::Server, {}, px(10)}, {}},
      {"client-side without an inset", {DecorationsKind::Client, {}, std::nullopt}, {}},
      {"client-side, untiled", {DecorationsKind::Client, {}, px(10)}, Edges<Pixels>::all(px(10))},
      {"client-side, top and left tiled",
       {DecorationsKind::Client, {.top = true, .left = true}, px(10)},
       {px(0), px(10), px(10), px(0)}},
  };
  for (const Case& c : cases) EXPECT_EQ(dedo_rive::positioner::window_insets(c.decorations), c.want) << c.name;

  // The near corner is 0 + 4 on both axes; the far one is 400 - 10 - 4 = 386 and 300 - 10 - 4 =
  // 286.
  Limits room = dedo_rive::positioner::placement_limits({px(400), px(300)}, {px(0), px(10), px(10), px(0)}, px(4));
  EXPECT_EQ(room.near_limit, at(4, 4));
  EXPECT_EQ(room.far_limit, at(386, 286));
  // The near limit is 2 + 8 = 10 and the far one would be 10 - 2 - 8 = 0, so it is raised to 10
  // and the area is empty, not inverted.
  room = dedo_rive::positioner::placement_limits({px(10), px(10)}, Edges<Pixels>::all(px(2)), px(8));
  EXPECT_EQ(room.far_limit, room.near_limit) << "a window smaller than its margins";
}

// The negative halves matter: adding 0.5 and taking the floor would turn -0.5 into 0 and -1.5 into
// -1, where -1 and -2 are wanted.
TEST(PositionerPlace, WholePixelsRoundHalvesAwayFromZero) {
  struct Case {
    Point<Pixels> offset;
    Point<Pixels> want;
  };
  for (const Case& c : std::vector<Case>{{at(0.5f, -0.5f), at(1, -1)},
                                         {at(1.49f, -1.5f), at(1, -2)},
                                         {at(2.5f, -2.51f), at(3, -3)},
                                         {at(0, 7), at(0, 7)}})
    EXPECT_EQ(dedo_rive::positioner::whole_pixels(c.offset), c.want) << c.offset.x.value << ", " << c.offset.y.value;
}

// An anchor names the part of the content that is put on the point, so the top anchors lie below
// the trigger, at 20 + 30 + 4 = 54, and the bottom ones above it, at 20 - 4 = 16. Likewise the
// left centre lies to the right, at 10 + 100 + 4 = 114, and the right centre to the left, at 10 -
// 4 = 6.
TEST(PopupAnchorPosition, TheEightPinnedPoints) {
  const Bounds<Pixels> trigger = rect(10, 20, 100, 30);
  struct Case {
    Anchor anchor;
    Point<Pixels> want;
  };
  for (const Case& c : std::vector<Case>{{Anchor::TopLeft, at(10, 54)},
                                         {Anchor::TopRight, at(110, 54)},
                                         {Anchor::BottomLeft, at(10, 16)},
                                         {Anchor::BottomRight, at(110, 16)},
                                         {Anchor::TopCenter, at(60, 54)},
                                         {Anchor::BottomCenter, at(60, 16)},
                                         {Anchor::LeftCenter, at(114, 35)},
                                         {Anchor::RightCenter, at(6, 35)}})
    EXPECT_EQ(dedo_rive::popup::anchor_position(c.anchor, trigger, px(4)), c.want) << static_cast<int>(c.anchor);
}

// A positioner drawn in a 400 x 300 window over a box that counts the presses it gets.
struct PositionerWindow : OverlayWindow {
  // What the next render builds.
  bool with_child = true;
  bool block_mouse = true;
  Anchor corner = Anchor::TopLeft;
  Point<Pixels> point = at(100, 100);
  // The size of the child box; the positioner is not told it and has to take it from the laid-out
  // child.
  zoda::Size<Pixels> block{px(50), px(40)};
  Point<Pixels> host_origin = at(0, 0);  // where the positioner sits in the layout

  // Grows with every frame that resolves a position, so `back()` is the newest; it stays empty
  // while there are no children.
  std::vector<ResolvedPosition> resolved;
  std::vector<Bounds<Pixels>> child_bounds;
  int presses_below = 0;

  // Opens the window with a scene that reads the fields anew on each render, so tests change a
  // field and redraw. The margin is left at the positioner's default, which the expected positions
  // show to be 4.
  void show() {
    open_sized([this](Window&, App&) {
      Positioner p;
      p.side_or_corner = corner_byte(corner);
      p.anchor_origin = point;
      p.block_mouse = block_mouse;
      p.on_resolved = [this](const ResolvedPosition& r) { resolved.push_back(r); };
      if (with_child) p.children.push_back(zoda::element::into_any_element(measured(box(block.width.value, block.height.value), child_bounds)));
      zoda::Div below = box(kWidth, kHeight).on_mouse_down(zoda::MouseButton::Left,
                                                            [this](const zoda::MouseDownEvent&, Window&, App&) { ++presses_below; });
      // The counting box comes first and so lies behind the positioner. The positioner's parent is
      // only 1 x 1, so the block's place and size cannot come from the room its parent offers.
      return zoda::element::into_any(
          zoda::div()
              .size_full()
              .child(std::move(below))
              .child(box(1, 1, host_origin.x.value, host_origin.y.value).child(std::move(p))));
    });
  }
};

// The press counter runs through the whole test: 1 without a child, still 1 over the block, 2
// beside it, and 3 over the block once blocking is off.
TEST_F(PositionerWindow, WithoutChildrenNothingAtAllElseTheBlockIsReportedAndSwallowsPresses) {
  with_child = false;
  show();
  EXPECT_TRUE(resolved.empty()) << "no callback";
  press(110, 110);
  EXPECT_EQ(presses_below, 1) << "no hitbox";

  with_child = true;
  redraw();
  ASSERT_FALSE(resolved.empty());
  EXPECT_EQ(resolved.back(), (ResolvedPosition{rect(100, 100, 50, 40), std::nullopt}));
  press(110, 110);
  EXPECT_EQ(presses_below, 1) << "swallowed over the block";
  press(200, 200);
  EXPECT_EQ(presses_below, 2) << "outside it the press goes through";

  block_mouse = false;
  redraw();
  press(110, 110);
  EXPECT_EQ(presses_below, 3) << "not blocking when not asked";
}

TEST_F(PositionerWindow, KeepsClearOfTheClientSideFrameOnUntiledSides) {
  using zoda::DecorationsKind;
  struct Case {
    std::string name;
    zoda::WindowDecorations decorations;
    Anchor corner;
    Point<Pixels> point;
    zoda::Size<Pixels> block;
    Point<Pixels> want;
  };
  const zoda::Size<Pixels> small{px(50), px(40)};
  const zoda::Size<Pixels> taller{px(50), px(400)};
  // With 10 px of frame and the margin of 4 the limits are 14 and, at the far corner, (386, 286),
  // so a 50 x 40 block pinned at (400, 300) moves to (336, 246). Where right and bottom are tiled
  // the far corner is (396, 296) and the block lands on (346, 256). A block 400 high cannot fit,
  // and the near limit wins: y = 14.
  const std::vector<Case> cases = {
      {"server-side", {}, Anchor::TopLeft, at(0, 0), small, at(4, 4)},
      {"client-side, untiled", {DecorationsKind::Client, {}, px(10)}, Anchor::TopLeft, at(0, 0), small, at(14, 14)},
      {"client-side, far corner", {DecorationsKind::Client, {}, px(10)}, Anchor::BottomRight, at(400, 300), small,
       at(336, 246)},
      {"client-side, top and left tiled", {DecorationsKind::Client, {.top = true, .left = true}, px(10)},
       Anchor::TopLeft, at(0, 0), small, at(4, 4)},
      {"client-side, right and bottom tiled", {DecorationsKind::Client, {.right = true, .bottom = true}, px(10)},
       Anchor::BottomRight, at(400, 300), small, at(346, 256)},
      {"taller than the window: top inset plus margin", {DecorationsKind::Client, {}, px(10)}, Anchor::TopLeft,
       at(100, 100), taller, at(100, 14)},
  };
  show();
  // One window serves all rows, so a redraw must also pick up decorations that changed since the
  // previous frame.
  for (const Case& c : cases) {
    set_decorations(c.decorations);
    corner = c.corner;
    point = c.point;
    block = c.block;
    redraw();
    ASSERT_FALSE(resolved.empty());
    EXPECT_EQ(resolved.back().bounds.origin, c.want) << c.name;
    // The callback and the drawn child are checked separately: a correct report does not prove
    // that the children were moved there.
    EXPECT_EQ(child_bounds.back().origin, c.want) << c.name << ": the children follow";
  }
}

TEST_F(PositionerWindow, ChildrenMoveByWholePixelsRoundedAwayFromZero) {
  struct Case {
    Point<Pixels> host;
    Point<Pixels> point;
    Point<Pixels> want;
  };
  show();
  // The distance from the layout place is rounded, not the final position. With the host at (50,
  // 50) and the point at (49.5, 60.5) the offsets are -0.5 and 10.5, which become -1 and 11 and
  // give (49, 61); rounding the position itself would give x = 50.
  for (const Case& c : std::vector<Case>{{at(0, 0), at(20.5f, 30.5f), at(21, 31)},
                                         {at(50, 50), at(49.5f, 60.5f), at(49, 61)}}) {
    host_origin = c.host;
    point = c.point;
    redraw();
    EXPECT_EQ(resolved.back().bounds.origin, c.point) << "reported unrounded";
    EXPECT_EQ(child_bounds.back().origin, c.want);
  }
}

// The child is laid out from (50, -100) to (100, -60). An extent counted from the origin would get
// its height wrong, so the block must be measured from the child's own corner and then moved by
// (50, 200).
TEST_F(PositionerWindow, ChildrenLaidOutAtNegativeCoordinatesKeepTheirSize) {
  host_origin = at(50, -100);  // an anchor scrolled above the window
  point = at(100, 100);
  show();
  ASSERT_FALSE(resolved.empty());
  EXPECT_EQ(resolved.back().bounds, rect(100, 100, 50, 40));
  EXPECT_EQ(child_bounds.back(), rect(100, 100, 50, 40));
}

}  // namespace
}  // namespace kit_overlay_test
