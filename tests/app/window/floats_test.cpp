// Floating blocks: snapping and home places, the drag from press to release, the placements
// scripts read, and the drawer and settle animations.
#include <gtest/gtest.h>

#include "src/window/floats.h"
#include "src/window/window.h"
#include "tests/app/window/window_fixture.h"

namespace window_floats_test {

using namespace window_test;
using layout::Align;
using layout::Edge;

// A point is snapped in two steps: the nearest edge is chosen by distance as a fraction of the
// area, then the position along that edge, t, picks a third. For (10, 300) in 1000 by 600 the left
// distance is 0.01 and t is 300/600 = 0.5, so left and center.
TEST(FloatGeometry, SnapPicksTheNearestEdgeAndThird) {
  struct Case {
    float x, y, w, h;
    Edge edge;
    Align align;
  };
  // Fractions, not pixels, decide: (990, 10) is ten pixels from both the right and the top, but
  // 10/1000 is less than 10/600. The tie rows pin the order in which edges are tried, so
  // reordering those comparisons changes results.
  const Case cases[] = {
      {10, 300, 1000, 600, Edge::Left, Align::Center},
      {990, 10, 1000, 600, Edge::Right, Align::Start},  // right 0.01 beats top 0.0167
      {500, 5, 1000, 600, Edge::Top, Align::Center},
      {500, 200, 1000, 600, Edge::Top, Align::Center},
      {500, 300, 1000, 600, Edge::Left, Align::Center},   // fx 0.5: left before right
      {100, 100, 1000, 1000, Edge::Left, Align::Start},   // fy equal to the distance keeps left
      {900, 900, 1000, 1000, Edge::Right, Align::End},    // and right before bottom
      {100, 200, 600, 600, Edge::Left, Align::Center},    // t exactly 1/3
      {100, 400, 600, 600, Edge::Left, Align::Center},    // t exactly 2/3
      {-50, 900, 1000, 600, Edge::Left, Align::End},      // clamped into the area
      {2000, 300, 1000, 600, Edge::Right, Align::Center},
      {0, 50, 0, 100, Edge::Left, Align::Center},         // zero width divides by 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(layout::snap(c.x, c.y, c.w, c.h), (layout::Snap{c.edge, c.align})) << c.x << "," << c.y;
}

TEST(FloatGeometry, HomeIsInsetByTwelveZoomedPixels) {
  struct Case {
    Edge edge;
    Align align;
    float zoom;
    window::Point at;
  };
  // At zoom 1 right/end gives 800 - 200 - 12 = 588 and 600 - 100 - 12 = 488. At zoom 2 only the
  // inset doubles, to 24, giving 576 and 476; the float's own size is taken as already zoomed.
  const Case cases[] = {
      {Edge::Right, Align::End, 1, {588, 488}},     {Edge::Top, Align::Center, 1, {300, 12}},
      {Edge::Left, Align::Start, 1, {12, 12}},      {Edge::Bottom, Align::Start, 1, {12, 488}},
      {Edge::Left, Align::Center, 1, {12, 250}},    {Edge::Bottom, Align::End, 2, {576, 476}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(window::floats::home({0, 0, 800, 600}, c.edge, c.align, 200, 100, c.zoom), c.at)
        << layout::edge_word(c.edge) << "/" << layout::align_word(c.align);
  // The area's origin is added last: 50 + (800 - 200) / 2 = 350 and 20 + 12 = 32.
  EXPECT_EQ(window::floats::home({50, 20, 800, 600}, Edge::Top, Align::Center, 200, 100, 1), (window::Point{350, 32}));
}

TEST(FloatGeometry, ADrawerShowsItsPeekUntilOpened) {
  using window::floats::drawer_width;
  EXPECT_EQ(drawer_width(24, 1, Edge::Right, 300, 0), 24);
  EXPECT_EQ(drawer_width(24, 1, Edge::Left, 300, 1), 300);
  // The peek scales with zoom, 24 * 2 = 48, and the opening covers only what is left of the
  // content: (300 - 48) * 0.5 = 126.
  EXPECT_EQ(drawer_width(24, 2, Edge::Right, 300, 0.5f), 48 + 126);
  EXPECT_FALSE(drawer_width(24, 1, Edge::Top, 300, 0)) << "top and bottom floats are no drawers";
  EXPECT_FALSE(drawer_width(24, 1, Edge::Bottom, 300, 0));
  EXPECT_FALSE(drawer_width(300, 1, Edge::Right, 300, 0)) << "a peek as wide as the content";
  EXPECT_FALSE(drawer_width(std::nullopt, 1, Edge::Right, 300, 0));
  EXPECT_FALSE(drawer_width(24, 1, Edge::Right, std::nullopt, 0)) << "not measured yet";

  // The fields are start, from and to. The run lasts 220 ms and slows towards its end: halfway, 1
  // - 0.5^3 = 0.875 of the way is done. Closing from 0.5 has 0.5 * (1 - 0.875) = 0.0625 left at
  // the same point.
  const window::PeekAnimation opening{1000, 0, 1};
  EXPECT_EQ(opening.value(1000), 0);
  EXPECT_NEAR(opening.value(1110), 0.875f, 1e-6);
  EXPECT_EQ(opening.value(1220), 1);
  EXPECT_EQ(opening.value(5000), 1);
  EXPECT_NEAR((window::PeekAnimation{0, 0.5f, 0}.value(110)), 0.0625f, 1e-6);
}

TEST(FloatGeometry, ASettleStartsAtTheDropAndEndsInPlaceAfter360Ms) {
  const window::SettleAnimation s{{100, -40}, 1000};
  EXPECT_EQ(s.shift(1000), (window::Point{100, -40}));
  EXPECT_EQ(s.shift(1360), (window::Point{0, 0}));
  EXPECT_FALSE(s.done(1359));
  EXPECT_TRUE(s.done(1360));
  // The ease overshoots: past the middle the float is beyond its place for a while.
  bool overshot = false;
  // The offset starts at +100, so an x below zero means the float has passed its place. The small
  // margin keeps rounding noise near zero from counting as an overshoot.
  for (int64_t t = 1000; t <= 1360; t += 10) overshot |= s.shift(t).x < -0.01f;
  EXPECT_TRUE(overshot);
}

class Floats : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    add_mod("notes");
    w = open();
    layout::Node* area = w->layout.find_mut("root");
    ASSERT_TRUE(area);
    // No edge or align is given, so the defaults of Float apply; the tests below count on them
    // being right and center. This float also has to be pushed first, since the drag test reads it
    // as floating[0].
    area->floating.push_back(layout::Float{"fl", layout::Content{layout::Content::Mod{"notes", Value()}}});
    layout::Float hidden{"hid", layout::Content{layout::Content::Mod{"notes", Value()}}, Edge::Top, Align::Start};
    hidden.hidden = true;
    area->floating.push_back(hidden);
    w->geometry["root"] = {0, 0, 1000, 600};
    // This is exactly the home place in the root area: 1000 - 188 - 12 = 800 and (600 - 100) / 2 =
    // 250.
    w->geometry["float:fl"] = {800, 250, 188, 100};  // right / center
  }
  Value placement(const std::string& id) const { return *w->float_placements().find(id); }
  std::shared_ptr<window::AppWindow> w;
};

TEST_F(Floats, ADragSnapsWhileMovingAndCommitsOnRelease) {
  w->float_press("fl", "root", {900, 300});
  // The grab is kept as a fraction of the float's size: 900 - 800 = 100 of 188 across and 300 -
  // 250 = 50 of 100 down.
  EXPECT_EQ(w->float_drag->grab, (window::Point{100.0f / 188, 0.5f}));
  w->float_move(true, {500, 20});
  // The placement already names the edge the float would land on, while the measured bounds below
  // still give the old place.
  EXPECT_EQ(placement("fl"), parse_json(
      R"({"edge": "top", "align": "center", "vertical": false, "dragging": true, "hovered": true})"));
  EXPECT_EQ(*w->float_status().find("fl")->find("bounds"), parse_json("[800.0, 250.0, 188.0, 100.0]"));

  const int64_t now = executor->now_ms();
  EXPECT_TRUE(w->float_release({500, 20}));
  EXPECT_FALSE(w->float_drag);
  const layout::Float& f = w->layout.floating[0];
  EXPECT_EQ(f.edge, Edge::Top);
  EXPECT_EQ(f.align, Align::Center);
  // Dropped with its top-left at (400, -30); its new home is (406, 12).
  ASSERT_TRUE(w->settle_animations.contains("fl"));
  // The drop corner is the pointer less the grabbed part, 500 - 100 and 20 - 50. The offset is
  // that corner minus the new home, so adding it to the home makes the float start where it was
  // let go.
  EXPECT_EQ(w->settle_animations.at("fl").offset, (window::Point{400 - 406, -30 - 12}));
  EXPECT_EQ(w->settle_animations.at("fl").start, now);
  EXPECT_EQ(placement("fl"), parse_json(
      R"({"edge": "top", "align": "center", "vertical": false, "dragging": false, "hovered": false})"));
}

TEST_F(Floats, AWiggleIsAClickAndALostButtonDropsTheDrag) {
  const layout::Node before = w->layout;
  w->float_press("fl", "root", {900, 300});
  // Three pixels each way is still under the distance that turns a press into a drag, so the
  // release returns false and the layout stays as it was.
  w->float_move(true, {897, 303});
  EXPECT_FALSE(w->float_drag->track.moved);
  EXPECT_EQ(*placement("fl").find("dragging"), Value(false));
  EXPECT_FALSE(w->float_release({897, 303}));
  EXPECT_TRUE(w->settle_animations.empty());

  // Released outside the window: the next move, without the button, ends it.
  w->float_press("fl", "root", {900, 300});
  // This point lies near the left edge, so a drag that survived would move the float and break the
  // layout comparison at the end.
  w->float_move(true, {100, 300});
  w->float_move(false, {100, 300});
  EXPECT_FALSE(w->float_drag);
  EXPECT_FALSE(w->float_release({100, 300}));
  EXPECT_EQ(w->layout, before);
}

TEST_F(Floats, WithoutBoundsTheDragKeepsItsPlaceAndAVanishedFloatChangesNothing) {
  w->geometry.clear();
  w->float_press("fl", "root", {5, 5});
  // With nothing measured, the grab falls back to the middle of the float.
  EXPECT_EQ(w->float_drag->grab, (window::Point{0.5f, 0.5f}));
  w->float_move(true, {500, 5});
  EXPECT_EQ(w->float_drag->edge, Edge::Right) << "no bounds, no snap";
  // The pointer did travel, so this counts as a drag and not a click, but without geometry there
  // is no drop place to settle from.
  EXPECT_TRUE(w->float_release({500, 5}));
  EXPECT_TRUE(w->settle_animations.empty());

  // A press on an unknown id still starts a drag, with right as its edge. The release finds no
  // float to change, yet returns true because the pointer moved.
  w->float_press("gone", "root", {5, 5});
  EXPECT_EQ(w->float_drag->edge, Edge::Right);
  w->float_move(true, {50, 50});
  const layout::Node before = w->layout;
  EXPECT_TRUE(w->float_release({50, 50}));
  EXPECT_EQ(w->layout, before);
}

TEST_F(Floats, HiddenFloatsAreListedUnhovered) {
  w->float_hovered("hid", true);
  w->float_hovered("hid", false);
  // Leaving takes effect only after 280 ms, so without this step the float could still be listed
  // as hovered.
  executor->advance(280);
  EXPECT_EQ(placement("hid"), parse_json(
      R"({"edge": "top", "align": "start", "vertical": false, "dragging": false, "hovered": false})"));
}

TEST_F(Floats, DrawersAnimateTowardsTheirTargetOnlyWhileNeeded) {
  const int64_t t0 = 5000;
  EXPECT_FALSE(w->animate_floats(t0)) << "an idle window asks for no frames";
  w->float_hovered("fl", true);
  EXPECT_TRUE(w->animate_floats(t0));
  EXPECT_EQ(w->peek_animations.at("fl").to, 1);
  // The return value says whether another frame is wanted: yes at 110 of the 220 ms, no once the
  // full time has passed.
  EXPECT_TRUE(w->animate_floats(t0 + 110));
  EXPECT_EQ(w->peek_animations.at("fl").start, t0) << "an unchanged target keeps its animation";
  EXPECT_FALSE(w->animate_floats(t0 + 220));

  // Leaving: the drawer stays open for 280 ms, then closes from where it is.
  w->float_hovered("fl", false);
  // The times passed in do not move the executor's clock, and the delay runs on that clock. The
  // target is therefore still open here, until the advance below lets the delay run out.
  EXPECT_FALSE(w->animate_floats(t0 + 300));
  executor->advance(280);
  EXPECT_TRUE(w->animate_floats(t0 + 600));
  EXPECT_EQ(w->peek_animations.at("fl").from, 1);
  EXPECT_EQ(w->peek_animations.at("fl").to, 0);

  // A settle keeps frames coming until it ends; a removed float drops its drawer.
  w->settle_animations["fl"] = {{10, 10}, t0 + 900};
  EXPECT_TRUE(w->animate_floats(t0 + 900));
  w->layout.find_mut("root")->floating.clear();
  EXPECT_FALSE(w->animate_floats(t0 + 1260));
  EXPECT_TRUE(w->peek_animations.empty());
  EXPECT_TRUE(w->settle_animations.empty());
}

TEST_F(Floats, ALayoutSwitchDropsTheDragsAndFloatStateOfTheOldLayout) {
  w->float_press("fl", "root", {900, 300});
  w->float_move(true, {100, 300});
  // Without a live drag before the switch, the checks after it would pass without showing
  // anything.
  ASSERT_TRUE(w->float_drag);
  w->pane_drag_state = window::PaneDrag{"p1", "tb1", std::nullopt, {}};
  w->hovered_floats.insert("fl");
  w->peek_animations["fl"] = {executor->now, 0, 1};
  w->settle_animations["fl"] = {{10, 10}, executor->now};
  w->switch_layout("terminals");
  EXPECT_FALSE(w->float_drag);
  EXPECT_FALSE(w->pane_drag_state);
  EXPECT_TRUE(w->hovered_floats.empty());
  EXPECT_TRUE(w->peek_animations.empty());
  EXPECT_TRUE(w->settle_animations.empty());
  EXPECT_FALSE(w->float_release({100, 300})) << "a release after the switch moves nothing";
}

}  // namespace window_floats_test
