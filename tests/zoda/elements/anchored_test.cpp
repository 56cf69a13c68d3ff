// The anchored element: the placement arithmetic (anchors, flips, sliding, margins) as a table,
// and the element in a window, where the children move by the rounded offset.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../element/div_fixture.h"
#include "zoda/elements/anchored.h"

namespace zoda_div_test {
namespace {

using zoda::Anchor;
using zoda::AnchoredFitMode;
using zoda::AnchoredPositionMode;
using zoda::element::anchored;
using zoda::element::anchored_element::AnchoredPlacement;
using zoda::element::anchored_element::place_anchored;

// One row of the table. The last two fields have defaults, so a row spells out a window size or
// margins only when it needs other ones.
struct PlacementCase {
  std::string name;
  Anchor anchor;
  AnchoredFitMode fit;
  Point<Pixels> anchor_point;
  // Added to the position that the anchor gives. Several rows check when it is kept and when it is
  // dropped.
  Point<Pixels> offset;
  Size<Pixels> box;
  // The top left corner of the placed box, whichever anchor was asked for.
  Point<Pixels> expected;
  Size<Pixels> viewport = {px(1000), px(600)};
  zoda::Edges<Pixels> margins = {};
};

Size<Pixels> sz(float w, float h) { return {px(w), px(h)}; }

// Flipping mirrors the box around the anchor point. At x = 900 a box 200 wide would end at 1100 in
// a window of 1000, so SwitchAnchor ends it at the point, at 900 - 200 = 700, while SnapToWindow
// only slides it to 1000 - 200 = 800.
TEST(AnchoredPlacementTest, FlipsSlidesAndKeepsMargins) {
  const auto Switch = AnchoredFitMode::SwitchAnchor;
  const auto Snap = AnchoredFitMode::SnapToWindow;
  // Slides like SnapToWindow but stops at the margins: with 8 px all round, a box 100 high in a
  // window of 600 ends up at 600 - 8 - 100 = 492.
  const auto Margin = AnchoredFitMode::SnapToWindowWithMargin;
  // An upward flip drops the offset: at 580 with an offset of 8 and a height of 50 the box would
  // end at 638, so it moves to 580 - 50 = 530, not 538. A centred anchor has no opposite side on
  // its axis, so the offset alone is dropped: top centre at 60 with -20 and a width of 100 starts
  // at -10, and the retry gives 60 - 50 = 10. If the retry overflows as well, the box slides.
  const std::vector<PlacementCase> cases = {
      {"fits as asked", Anchor::TopLeft, Switch, at(100, 100), at(0, 0), sz(200, 100), at(100, 100)},
      {"each anchor", Anchor::BottomRight, Snap, at(500, 300), at(0, 0), sz(200, 100), at(300, 200)},
      {"top centre", Anchor::TopCenter, Snap, at(500, 300), at(0, 0), sz(200, 100), at(400, 300)},
      {"bottom centre", Anchor::BottomCenter, Snap, at(500, 300), at(0, 0), sz(200, 100), at(400, 200)},
      {"left centre", Anchor::LeftCenter, Snap, at(500, 300), at(0, 0), sz(200, 100), at(500, 250)},
      {"right centre", Anchor::RightCenter, Snap, at(500, 300), at(0, 0), sz(200, 100), at(300, 250)},
      {"near the right edge flips", Anchor::TopLeft, Switch, at(900, 50), at(0, 0), sz(200, 100), at(700, 50)},
      {"near the right edge slides", Anchor::TopLeft, Snap, at(900, 50), at(0, 0), sz(200, 100), at(800, 50)},
      // Too wide either way: no flip; the right edge comes in first, then the left is pinned.
      {"both sides overflow", Anchor::TopLeft, Switch, at(100, 0), at(0, 0), sz(400, 50), at(0, 0), sz(300, 600)},
      {"both sides with margin", Anchor::TopLeft, Margin, at(100, 0), at(0, 0), sz(400, 50), at(6, 0), sz(300, 600),
       {px(0), px(5), px(0), px(6)}},
      {"offset kept without a flip", Anchor::TopLeft, Switch, at(100, 100), at(0, 8), sz(100, 50), at(100, 108)},
      {"offset dropped on an upward flip", Anchor::TopLeft, Switch, at(100, 580), at(0, 8), sz(100, 50),
       at(100, 530)},
      {"top centre stays and retries without offset", Anchor::TopCenter, Switch, at(60, 100), at(-20, 0),
       sz(100, 50), at(10, 100)},
      {"top centre retry that does not fit slides", Anchor::TopCenter, Switch, at(10, 100), at(0, 0), sz(100, 50),
       at(0, 100)},
      {"left centre stays and retries without offset", Anchor::LeftCenter, Switch, at(100, 570), at(0, 30),
       sz(100, 40), at(100, 550)},
      {"left centre retry that does not fit slides", Anchor::LeftCenter, Switch, at(100, 590), at(0, 0),
       sz(100, 40), at(100, 560)},
      {"bottom margin", Anchor::TopLeft, Margin, at(100, 550), at(0, 0), sz(100, 100), at(100, 492), sz(1000, 600),
       zoda::Edges<Pixels>::all(px(8))},
      {"taller than the window ends at the top", Anchor::TopLeft, Switch, at(0, 100), at(0, 0), sz(100, 900),
       at(0, 0)},
      {"flip to the left and upwards", Anchor::TopLeft, Switch, at(950, 580), at(0, 0), sz(100, 50), at(850, 530)},
  };
  for (const PlacementCase& c : cases) {
    AnchoredPlacement p;
    p.box = c.box;
    p.anchor_point = c.anchor_point;
    p.offset = c.offset;
    p.anchor = c.anchor;
    p.fit_mode = c.fit;
    p.margins = c.margins;
    p.viewport = c.viewport;
    Point<Pixels> placed_at = place_anchored(p);
    // Exact comparison works because the inputs are small whole numbers and centring only halves
    // them, which floats hold without error. The case name tells the rows apart on failure.
    EXPECT_EQ(placed_at.x.value, c.expected.x.value) << c.name;
    EXPECT_EQ(placed_at.y.value, c.expected.y.value) << c.name;
  }
}

// Tests that open a window with this depend on its size, since the window's edges decide whether a
// box flips or slides.
zoda::WindowOptions window_of(float w, float h) {
  zoda::WindowOptions options;
  options.window_bounds = zoda::WindowBounds::windowed({at(0, 0), {px(w), px(h)}});
  return options;
}

// The colour doubles as a label: quads_of finds the box again by it, so boxes that must be told
// apart within a test need different colours.
Div sized(float w, float h, Hsla color) {
  Div d = div();
  d.style().size.width = px(w);
  d.style().size.height = px(h);
  d.style().background = zoda::style::Fill{zoda::Background::from(color)};
  return d;
}

// The bounds of the quads painted in `color`.
struct QuadsIn : DivFixture {
  std::vector<Bounds<Pixels>> quads_of(Hsla color) {
    std::vector<Bounds<Pixels>> found;
    // Looks at the frame already rendered, so open has to come first. An element that painted
    // nothing gives an empty list, not an error.
    in_update([&](Window& window, App&) {
      for (const zoda::scene::Quad& quad : window.rendered_frame().scene.quads())
        if (quad.background.solid == color)
          found.push_back(box(quad.bounds.origin.x.value, quad.bounds.origin.y.value, quad.bounds.size.width.value,
                              quad.bounds.size.height.value));
    });
    return found;
  }
};

using AnchoredWindowTest = QuadsIn;

TEST_F(AnchoredWindowTest, MovesTheChildrenInsideTheWindow) {
  open(
      [](Window&, App&) {
        // Both boxes would reach x = 1100. The first uses the default fit mode, which flips, and
        // the second asks to be snapped; they sit at different heights so their results stay
        // separate.
        return zoda::element::into_any(placed(div(), 0, 0, 1000, 600)
                                           .child(anchored().position(at(900, 50)).child(sized(200, 100, kBlue)))
                                           .child(anchored().position(at(900, 300)).snap_to_window().child(
                                               sized(200, 100, kRed))));
      },
      window_of(1000, 600));
  EXPECT_EQ(quads_of(kBlue), std::vector<Bounds<Pixels>>{box(700, 50, 200, 100)}) << "flipped to end at the point";
  EXPECT_EQ(quads_of(kRed), std::vector<Bounds<Pixels>>{box(800, 300, 200, 100)}) << "slid to the edge";
}

TEST_F(AnchoredWindowTest, RoundsTheOffsetHalvesAwayFromZero) {
  // The parent puts the anchored element at x = 21: 10.5 px to the right of it moves the child by
  // 11 px, 10.5 px to its left by -11 px.
  open(
      [](Window&, App&) {
        // Sets the origin against which the offset is rounded. With x = 21 a position ending in .5
        // gives an offset of exactly one half, the case under test.
        auto at_21 = [](Div child) { return placed(div(), 21, 100, 300, 100).child(std::move(child)); };
        return zoda::element::into_any(
            placed(div(), 0, 0, 1000, 600)
                .child(at_21(div().child(anchored().position(at(31.5f, 100)).child(sized(10, 10, kBlue)))))
                .child(at_21(div().child(anchored().position(at(10.5f, 300)).child(sized(10, 10, kRed)))))
                .child(at_21(div().child(anchored()
                                             .position_mode(AnchoredPositionMode::Local)
                                             .position(at(5, 7))
                                             .child(sized(10, 10, kGreen))))));
      },
      window_of(1000, 600));
  EXPECT_EQ(quads_of(kBlue), std::vector<Bounds<Pixels>>{box(32, 100, 10, 10)});
  // This is the telling case. The offset 10.5 - 21 = -10.5 becomes -11 and the child lands at 10;
  // rounding halves upwards would give -10 and land it at 11, while the blue box would come out at
  // 32 either way.
  EXPECT_EQ(quads_of(kRed), std::vector<Bounds<Pixels>>{box(10, 300, 10, 10)});
  // In Local mode the position counts from the element's own origin: 21 + 5 = 26 and 100 + 7 =
  // 107.
  EXPECT_EQ(quads_of(kGreen), std::vector<Bounds<Pixels>>{box(26, 107, 10, 10)}) << "local: from its own origin";
}

TEST_F(AnchoredWindowTest, TakesNoRoomAndDrawsNothingWithoutChildren) {
  open(
      [](Window&, App&) {
        return zoda::element::into_any(placed(div(), 0, 0, 400, 300)
                                           .child(anchored())
                                           .child(anchored().position(at(0, 0)).child(sized(30, 30, kRed)))
                                           .child(sized(50, 20, kBlue)));
      },
      window_of(400, 300));
  // The blue box comes last among the children, yet starts at the origin. Had the red group taken
  // up room in the flow, its 30 px would have pushed the blue box away.
  EXPECT_EQ(quads_of(kBlue), std::vector<Bounds<Pixels>>{box(0, 0, 50, 20)}) << "the flow ignores anchored groups";
  // The red box is still painted, and just once, although it adds nothing to the parent's layout.
  EXPECT_EQ(quads_of(kRed).size(), 1u);
}

}  // namespace
}  // namespace zoda_div_test
