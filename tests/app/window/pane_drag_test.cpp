// Pane dragging: which panes may move, grip strips, drop zones, and the drag itself.
#include <gtest/gtest.h>

#include "src/settings/effective.h"
#include "src/window/pane_drag.h"
#include "src/window/window.h"
#include "tests/app/window/window_fixture.h"

namespace window_pane_drag_test {

using namespace window_test;
using window::DropZone;

// A text that does not parse is reported here with its error, and the empty node keeps the rest of
// the test from reading a failed result.
layout::Node pane_drag_tree(std::string_view text) {
  auto node = layout::Node::parse(text);
  EXPECT_TRUE(node) << node.error();
  return node ? *node : layout::Node::empty();
}

// The search starts at the pane and goes up. "a" sets nothing, so the true of its column "c" wins
// before the false of the root; "b" has its own false; "d" reaches the root. An unknown id and a
// tree where nothing is set give the same answer, no value.
TEST(PaneDragRules, TheNearestExplicitMovableWins) {
  const layout::Node tree = pane_drag_tree(R"({"id": "r", "type": "row", "movable": false, "children": [
      {"id": "c", "type": "column", "movable": true, "children": [
          {"id": "a", "type": "block", "content": {"terminal": "t/1"}},
          {"id": "b", "type": "block", "content": {"terminal": "t/2"}, "movable": false}]},
      {"id": "d", "type": "block", "content": {"terminal": "t/3"}}]})");
  EXPECT_EQ(window::inherited_movable(tree, "a"), true);
  EXPECT_EQ(window::inherited_movable(tree, "b"), false);
  EXPECT_EQ(window::inherited_movable(tree, "d"), false);
  EXPECT_EQ(window::inherited_movable(tree, "missing"), std::nullopt);
  EXPECT_EQ(window::inherited_movable(pane_drag_tree(R"({"id": "x", "type": "row", "children": []})"), "x"),
            std::nullopt);
}

TEST(PaneDragRules, StripsAndZones) {
  // A header taller than 18 px gives its own height. A lower one, or a pane without a header, gets
  // 18 px so that the grip can still be hit.
  EXPECT_EQ(window::pane_drag::strip_height(30), 30);
  EXPECT_EQ(window::pane_drag::strip_height(12), 18);
  EXPECT_EQ(window::pane_drag::strip_height(std::nullopt), 18);

  struct Case {
    float a, b;  // fractions of the pane
    DropZone zone;
  };
  // A pointer within the outer fifth belongs to an edge, 0.2 included; 0.25 and 0.3 are already
  // the centre. Near a corner the smaller fraction wins, so 0.1, 0.05 is Top. At 0.1, 0.1 the
  // point is 40 px from the left and 20 px from the top, yet the zone is Left: fractions are
  // compared, not pixels, and a tie goes to the side.
  const Case cases[] = {
      {0.2f, 0.5f, DropZone::Left},   {0.3f, 0.5f, DropZone::Centre}, {0.5f, 0.5f, DropZone::Centre},
      {0.1f, 0.05f, DropZone::Top},   {0.9f, 0.5f, DropZone::Right},  {0.5f, 0.9f, DropZone::Bottom},
      {0.1f, 0.1f, DropZone::Left},   {0.9f, 0.9f, DropZone::Right},  {0.5f, 0.25f, DropZone::Centre},
      {0.5f, 0.0f, DropZone::Top},
  };
  // The origin is not zero and the sides differ, so a zone computed without the offset or with the
  // wrong side shows up. The first case becomes the point 180, 150.
  const window::Rect pane{100, 50, 400, 200};
  for (const Case& c : cases)
    EXPECT_EQ(window::pane_drag::zone_at(pane, {100 + 400 * c.a, 50 + 200 * c.b}), c.zone) << c.a << "," << c.b;
}

class PaneDrag : public WindowFixture {
 protected:
  // One space with one tab whose row holds p1 and p2. The rectangles are written by hand, so the
  // tests know what lies under a point: p1 covers x from 0 to 400, p2 from 400 to 800.
  void SetUp() override {
    WindowFixture::SetUp();
    w = open();
    w->model = model::Model();
    model::Tab tab = model::Tab::with_terminal("tb", "", "p1", "t/1");
    tab.root.children().push_back(
        layout::Node("p2", layout::Kind::block(layout::Content{layout::Content::Terminal{"t/2"}})));
    w->model.add_space("sp", "", "/", std::move(tab));
    w->geometry["p1"] = {0, 0, 400, 300};
    w->geometry["p2"] = {400, 0, 400, 300};
  }
  // Looked up again on each call, so it follows the model that SetUp puts in place of the window's
  // own.
  model::Tab& tab() { return w->model.spaces[0].tabs[0]; }
  std::vector<std::string> order() {
    std::vector<std::string> ids;
    for (const layout::Node* p : tab().root.panes()) ids.push_back(p->id);
    return ids;
  }
  // Stops before the release, so that a test can read the target in pane_drag_state first. The
  // true says that the button is still down.
  void drag(std::string_view pane, window::Point from, window::Point to) {
    w->pane_press(pane, from);
    w->pane_move(true, to);
  }
  std::shared_ptr<window::AppWindow> w;
};

TEST_F(PaneDrag, WhichPanesMayMove) {
  EXPECT_TRUE(w->pane_movable("p1"));
  EXPECT_FALSE(w->pane_movable("tb")) << "the tab's row is no pane";
  EXPECT_FALSE(w->pane_movable("nothing"));
  tab().root.find_mut("p2")->movable = false;
  EXPECT_FALSE(w->pane_movable("p2"));
  EXPECT_TRUE(w->pane_movable("p1"));
  tab().root.find_mut("p2")->movable.reset();

  // The tab block of the shown layout passes its setting to panes that set none.
  w->layout = pane_drag_tree(R"({"id": "root", "type": "row", "children": [
      {"id": "tabs", "type": "block", "content": {"context": "active"}, "movable": false}]})");
  // Neither p1 nor its row sets a value here, so the false comes from the "tabs" block. The pane's
  // own true, set next, is nearer and wins.
  EXPECT_FALSE(w->pane_movable("p1"));
  tab().root.find_mut("p1")->movable = true;
  EXPECT_TRUE(w->pane_movable("p1"));

  // p1 still has its explicit true here, so this and the single pane below show that both
  // conditions outrank the setting.
  tab().zoomed = "p1";
  EXPECT_FALSE(w->pane_movable("p1")) << "a zoomed tab has no grips";
  tab().zoomed.reset();
  tab().root.children().pop_back();
  EXPECT_FALSE(w->pane_movable("p1")) << "a single pane has nowhere to go";
  EXPECT_FALSE(w->grip_strip("p1", std::nullopt));
}

TEST_F(PaneDrag, TheGripShowsOverTheStripOfAMovablePane) {
  // grip_strip does two things: it stores the header height for the pane and answers whether the
  // grip shows. It has to run before pane_hover, which measures the pointer against the stored
  // heights.
  EXPECT_FALSE(w->grip_strip("p2", 30));
  EXPECT_EQ(w->grip_heights.at("p2"), 30);
  EXPECT_FALSE(w->grip_strip("p1", std::nullopt));
  w->pane_hover({450, 25});
  EXPECT_EQ(w->grip_hover, "p2") << "inside the 30 px header strip";
  EXPECT_TRUE(w->grip_strip("p2", 30));
  // p1 gave no header height, so the same y of 25 that was inside p2's strip is outside this one.
  w->pane_hover({50, 25});
  EXPECT_FALSE(w->grip_hover) << "below the 18 px strip";
  w->pane_hover({50, 17});
  EXPECT_EQ(w->grip_hover, "p1");
  EXPECT_FALSE(w->grip_strip("p2", 30));
}

TEST_F(PaneDrag, DroppingOnTheLeftFifthPlacesBesideAndOnTheMiddleSwaps) {
  // 80 of 400 px is 0.2 of p1's width, just inside the left zone, so p2 goes before p1.
  drag("p2", {500, 10}, {80, 150});
  EXPECT_EQ(w->pane_drag_state->target, (window::PaneTarget{"p1", DropZone::Left}));
  EXPECT_TRUE(w->pane_release({80, 150}));
  EXPECT_EQ(order(), (std::vector<std::string>{"p2", "p1"}));

  // Now p2 is on the left; drop p1 at 30 % of p2's width: they swap back.
  w->geometry["p2"] = {0, 0, 400, 300};
  // The drop changed the order in the tree but not these rectangles, so the test exchanges them
  // before it aims again. 120 of 400 px is then 0.3 of p2, its centre.
  w->geometry["p1"] = {400, 0, 400, 300};
  drag("p1", {500, 10}, {120, 150});
  EXPECT_EQ(w->pane_drag_state->target, (window::PaneTarget{"p2", DropZone::Centre}));
  EXPECT_TRUE(w->pane_release({120, 150}));
  EXPECT_EQ(order(), (std::vector<std::string>{"p1", "p2"}));
}

TEST_F(PaneDrag, DragsThatEndWithoutAMove) {
  // Compared with the tree after the last gesture, so a move made by one of the drags in between
  // would show at the end.
  const layout::Node before = tab().root;
  // A press without a move still takes the release.
  w->pane_press("p2", {500, 10});
  EXPECT_TRUE(w->pane_release({80, 150}));
  // Over the dragged pane itself, outside every pane, or after the button went up elsewhere.
  drag("p2", {500, 10}, {600, 150});
  EXPECT_FALSE(w->pane_drag_state->target);
  EXPECT_TRUE(w->pane_release({600, 150}));
  // The panes end at x 800, so 900 lies outside both. The release is still taken, because a drag
  // was under way.
  drag("p2", {500, 10}, {900, 150});
  EXPECT_TRUE(w->pane_release({900, 150}));
  drag("p2", {500, 10}, {80, 150});
  // A move with the button up ends the drag, so the release that follows finds nothing to take.
  w->pane_move(false, {80, 150});
  EXPECT_FALSE(w->pane_release({80, 150}));
  // Escape cancels; without a drag it is not taken.
  drag("p2", {500, 10}, {80, 150});
  EXPECT_TRUE(w->cancel_pane_drag());
  EXPECT_FALSE(w->cancel_pane_drag());
  EXPECT_FALSE(w->pane_release({80, 150}));
  // A pane that vanished during the drag.
  drag("p2", {500, 10}, {80, 150});
  // The move has already chosen p1 as the target. With its rectangle gone the release is still
  // taken, but the tree stays as it was.
  w->geometry.erase("p1");
  EXPECT_TRUE(w->pane_release({80, 150}));
  EXPECT_EQ(tab().root, before);
}

TEST_F(PaneDrag, TheKeyboardGoesBackToTheFocusedPaneAfterAGesture) {
  w->sync();
  w->focused_pane = "p1";
  ASSERT_TRUE(w->pane_focus("p1"));
  // 999 stands for a holder that is none of the panes, so a later equality proves that the focus
  // was handed back.
  ui->holder = 999;  // the grip's press took it
  drag("p2", {500, 10}, {80, 150});
  EXPECT_TRUE(w->pane_release({80, 150}));
  // The focus is given back by deferred work, so the holder is compared only after this step.
  executor->advance(0);
  ASSERT_EQ(w->focused_pane, "p2") << "the moved pane keeps the focus";
  EXPECT_EQ(ui->holder, *w->pane_focus("p2"));

  // A click on a float gives it back too, unless a dialog holds the keyboard.
  ui->holder = 999;
  w->float_press("fl", "root", {5, 5});
  EXPECT_FALSE(w->float_release({5, 5}));
  EXPECT_EQ(ui->holder, 999u) << "not during the update";
  executor->advance(0);
  EXPECT_EQ(ui->holder, *w->pane_focus("p2"));
  // With the dialog open the same click leaves the holder at 999, even after the deferred work has
  // run.
  w->open_overlay("d", parse_json(R"({"kind": "dialog"})"));
  ui->holder = 999;
  w->float_press("fl", "root", {5, 5});
  w->float_release({5, 5});
  executor->advance(0);
  EXPECT_EQ(ui->holder, 999u);
}

TEST_F(PaneDrag, TheThresholdGrowsWithTheZoom) {
  // The settings are shared by the whole process, so the old ones are kept and installed again at
  // the end; otherwise later tests would run at zoom 2.
  const auto saved = settings::get();
  settings::Settings zoomed = *saved;
  zoomed.zoom = 2;
  settings::install(zoomed);
  // At zoom 2 a distance of 7 px is still a click. The next move is 8 px from the press point,
  // this time downwards, and counts as a drag.
  drag("p2", {500, 10}, {507, 10});
  EXPECT_FALSE(w->pane_drag_state->track.moved);
  w->pane_move(true, {500, 18});
  EXPECT_TRUE(w->pane_drag_state->track.moved);
  settings::install(*saved);
}

}  // namespace window_pane_drag_test
