/*
 * Checks the arithmetic that works out a pane's size from the layout tree without drawing it, and
 * the step from that area to a terminal grid. The PaneSize tests call pane_size through a short
 * helper on small trees built by hand. The PaneGridTest ones go through a window: the tab block's
 * last drawn rectangle, less its padding, is the room in which the tab's own tree is laid out, and
 * the cell size turns a pane's area into columns and rows. Until that rectangle exists there is no
 * answer.
 */
#include "src/window/pane_size.h"

#include <gtest/gtest.h>

#include "src/window/window.h"
#include "tests/app/window/window_fixture.h"

namespace window_parts_test {
namespace {

using mirvo_app::layout::Content;
using mirvo_app::layout::Kind;
using mirvo_app::layout::Line;
using mirvo_app::layout::Node;
using mirvo_app::layout::Padding;
using mirvo_app::layout::PaneFrame;
using mirvo_app::layout::Size;
using mirvo_app::window::PaneArea;
using mirvo_app::window::pane_size;

Node pane_leaf(std::string id) { return Node(std::move(id), Kind::block(Content{Content::Terminal{"t-" + id}})); }
// Overwrites all three fields, so a bound that is left out is cleared. The node is taken by value
// and the caller's copy stays as it was.
Node with_size(Node n, std::optional<Size> size, std::optional<float> min = {}, std::optional<float> max = {}) {
  n.size = size;
  n.min = min;
  n.max = max;
  return n;
}
Node row_of(std::vector<Node> children) { return Node("row", Kind::row(std::move(children))); }
Node column_of(std::vector<Node> children) { return Node("col", Kind::column(std::move(children))); }

// Reorders the arguments so that a test names only what it varies. The result is empty when the
// pane isn't shown, which differs from a shown pane with no room.
std::optional<PaneArea> size_in(const Node& root, std::string_view pane, float w, float h, float zoom = 1,
                                const PaneFrame* frame = nullptr, const std::set<std::string>& focus = {}) {
  return pane_size(root, pane, frame, focus, w, h, zoom);
}

TEST(PaneSize, TwoPanesShareARow) {
  Node row = row_of({pane_leaf("a"), pane_leaf("b")});
  EXPECT_EQ(size_in(row, "a", 1000, 600), (PaneArea{500, 600}));
  EXPECT_EQ(size_in(row, "b", 1000, 600), (PaneArea{500, 600}));
  Node column = column_of({pane_leaf("a"), pane_leaf("b")});
  EXPECT_EQ(size_in(column, "b", 1000, 600), (PaneArea{1000, 300}));
}

TEST(PaneSize, GapAndDividerComeOffTheMainAxisTimesZoom) {
  Node row = row_of({pane_leaf("a"), pane_leaf("b")});
  row.gap = 8;
  row.divider = Line{2, "border"};
  // Gap and divider add up: (1000 - 8 - 2) / 2 = 495. At zoom 2 both double: (1000 - 16 - 4) / 2 =
  // 490.
  EXPECT_EQ(size_in(row, "a", 1000, 600), (PaneArea{495, 600}));
  EXPECT_EQ(size_in(row, "b", 1000, 600, 2), (PaneArea{490, 600}));
  // Inside a framed tab the frame's gap applies when the row has none of its own.
  Node plain = row_of({pane_leaf("a"), pane_leaf("b")});
  PaneFrame frame;
  frame.gap = 10;
  EXPECT_EQ(size_in(plain, "a", 1000, 600, 1, &frame), (PaneArea{495, 600}));
}

TEST(PaneSize, BoundsOfFixedAndWeightedChildren) {
  // A fixed size takes its maximum when the minimum is larger; a share takes its minimum.
  Node row = row_of({with_size(pane_leaf("fixed"), Size::px(200), 300, 250),
                     with_size(pane_leaf("share"), Size::weight(1), 300, 250)});
  // The bounds contradict each other on purpose, to show which is applied last. The fixed child
  // ends at 250 and leaves 100 px, yet the share still gets 300, so the row may overflow.
  EXPECT_EQ(size_in(row, "fixed", 350, 100)->width, 250);
  EXPECT_EQ(size_in(row, "share", 350, 100)->width, 300);
}

TEST(PaneSize, ClampedSharesFreezeAndLeaveTheirRoomUnassigned) {
  struct Case {
    const char* name;
    std::vector<Node> children;
    float width;
    std::vector<float> expected;
  };
  // In the first case a weight is worth 400 / 4 = 100 px; p0 stops at 50 and the others keep 100
  // and 200. In the second an even split gives 50 each; p0 is raised to 80 and p1 gets the
  // remaining 20. In the last, 540 - 240 = 300 px are shared by weights 1 and 2.
  const Case cases[] = {
      {"max frees 50 px nobody gets",
       {with_size(pane_leaf("p0"), Size::weight(1), {}, 50), with_size(pane_leaf("p1"), Size::weight(1)),
        with_size(pane_leaf("p2"), Size::weight(2))},
       400,
       {50, 100, 200}},
      {"min takes from the rest",
       {with_size(pane_leaf("p0"), Size::weight(1), 80), with_size(pane_leaf("p1"), Size::weight(1))},
       100,
       {80, 20}},
      {"zero weights get their minimum",
       {with_size(pane_leaf("p0"), Size::weight(0), 30), with_size(pane_leaf("p1"), Size::weight(0))},
       400,
       {30, 0}},
      {"absent size weighs 1 beside a fixed one",
       {with_size(pane_leaf("p0"), Size::px(240)), pane_leaf("p1"), with_size(pane_leaf("p2"), Size::weight(2))},
       540,
       {240, 100, 200}},
  };
  for (const Case& c : cases) {
    Node row = row_of(c.children);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      std::optional<PaneArea> got = size_in(row, "p" + std::to_string(i), c.width, 100);
      ASSERT_TRUE(got) << c.name;
      EXPECT_FLOAT_EQ(got->width, c.expected[i]) << c.name << " child " << i;
    }
  }
}

TEST(PaneSize, ZoomScalesPxAndMin) {
  Node row = row_of({with_size(pane_leaf("a"), Size::px(100)), with_size(pane_leaf("b"), Size::weight(1), 800)});
  EXPECT_FLOAT_EQ(size_in(row, "a", 1000, 100, 1.2f)->width, 120);
  // After the fixed 120 px only 880 are left, but the scaled minimum 800 * 1.2 = 960 wins.
  EXPECT_FLOAT_EQ(size_in(row, "b", 1000, 100, 1.2f)->width, 960);
}

TEST(PaneSize, StacksShowOneChildBelowTheirHeader) {
  Node stack("stack", Kind::stack({pane_leaf("a"), pane_leaf("b"), pane_leaf("c")}, "b"));
  stack.children()[1].hidden = true;
  // The active child is hidden: the first visible one shows; the others have no size.
  EXPECT_EQ(size_in(stack, "a", 800, 600), (PaneArea{800, 600}));
  EXPECT_FALSE(size_in(stack, "b", 800, 600));
  EXPECT_FALSE(size_in(stack, "c", 800, 600));

  for (const char* position : {"top", "bottom"}) {
    Node headed = stack;
    headed.kind.header = mirvo_app::layout::Header{};
    headed.kind.header->position = position;
    // A header with no height given takes 30 px. One of 40 px at zoom 1.5 takes 60, so 540 remain,
    // whichever edge it is on.
    EXPECT_EQ(size_in(headed, "a", 800, 600), (PaneArea{800, 570})) << position;
    headed.kind.header->height = 40;
    EXPECT_EQ(size_in(headed, "a", 800, 600, 1.5f), (PaneArea{800, 540})) << position;
  }
}

TEST(PaneSize, BordersPaddingAndFocusLines) {
  Node row = row_of({pane_leaf("a"), pane_leaf("b")});
  row.padding = Padding::axes(4, 10);
  row.border = Line{1, "border"};
  row.focus = mirvo_app::layout::FocusLook{Line{3, "accent"}, std::nullopt};
  // Across: (1000 - 2 * 1 - 2 * 10) / 2 = 489. Down: 600 - 2 * 1 - 2 * 4 = 590.
  EXPECT_EQ(size_in(row, "a", 1000, 600), (PaneArea{489, 590}));
  // The focus set holds the row's id, so its 3 px focus border replaces the 1 px one instead of
  // adding to it: (1000 - 6 - 20) / 2 = 487.
  EXPECT_EQ(size_in(row, "a", 1000, 600, 1, nullptr, {"row", "a"}), (PaneArea{487, 586}));
}

TEST(PaneSize, FrameBorderAndHeader) {
  Node row = row_of({pane_leaf("a"), pane_leaf("b")});
  PaneFrame frame;
  frame.border = Line{1, "border"};
  frame.focus = Line{2, "accent"};
  frame.header = mirvo_app::layout::Header{};
  // The frame goes around each pane, so every half loses its own two borders, 500 - 2 = 498, and
  // the header as well: 600 - 2 - 30 = 568.
  EXPECT_EQ(size_in(row, "a", 1000, 600, 1, &frame), (PaneArea{498, 568}));
  // The focused pane is 2 px narrower than its neighbour with the 1 px border.
  EXPECT_EQ(size_in(row, "a", 1000, 600, 1, &frame, {"row", "a"}), (PaneArea{496, 566}));
  frame.header->position = "bottom";
  frame.header->height = 20;
  EXPECT_EQ(size_in(row, "b", 1000, 600, 1, &frame), (PaneArea{498, 578}));
  frame.header->reveal = "hover";
  // A header revealed on hover takes no room in the layout; only the borders come off.
  EXPECT_EQ(size_in(row, "b", 1000, 600, 1, &frame), (PaneArea{498, 598}));
}

TEST(PaneSize, UnreachablePanesHaveNoSize) {
  Node row = row_of({pane_leaf("a"), pane_leaf("b")});
  EXPECT_FALSE(size_in(row, "missing", 1000, 600));
  row.children()[1].hidden = true;
  EXPECT_FALSE(size_in(row, "b", 1000, 600));
  // A hidden sibling gives up its share, so the visible pane gets the whole row.
  EXPECT_EQ(size_in(row, "a", 1000, 600), (PaneArea{1000, 600}));
  Node hidden_parent = row_of({row_of({pane_leaf("x")})});
  hidden_parent.children()[0].hidden = true;
  // Being hidden carries down: the pane itself is visible, but its parent isn't.
  EXPECT_FALSE(size_in(hidden_parent, "x", 1000, 600));
  // Too small for the insets: 0 on that axis alone.
  Node padded = row_of({pane_leaf("a")});
  padded.padding = Padding::all(50);
  EXPECT_EQ(size_in(padded, "a", 60, 600), (PaneArea{0, 500}));
}

// The window's side: the tab block drawn in the last frame, the frame in effect and the grid.
class PaneGridTest : public window_test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    window = open();
    // The terminal padding the grids below are worked out with, whatever the layout asked for.
    mirvo_app::settings::Settings plain;
    plain.terminal_padding = {10, 6};
    mirvo_app::settings::install(plain);
    Content::Context tab{"active", std::nullopt};
    PaneFrame frame;
    frame.border = Line{1, "border"};
    frame.header = mirvo_app::layout::Header{};
    tab.pane = frame;
    Node block("main", Kind::block(Content{tab}));
    block.padding = Padding::axes(4, 10);
    window->layout = Node("root", Kind::row({block}));
    // The tree shown inside the tab block, kept apart from the window's layout and passed to each
    // call.
    tabs = row_of({pane_leaf("a"), pane_leaf("b")});
  }
  std::shared_ptr<mirvo_app::window::AppWindow> window;
  Node tabs;
};

TEST_F(PaneGridTest, NothingBeforeTheTabBlockWasDrawn) {
  EXPECT_FALSE(mirvo_app::window::context_area(*window));
  EXPECT_FALSE(mirvo_app::window::initial_size(*window, tabs, "a", 10, 20));
  // A rectangle without height counts as not drawn yet, the same as a missing one.
  window->geometry["main"] = mirvo_app::window::Rect{0, 0, 1020, 0};
  EXPECT_FALSE(mirvo_app::window::initial_size(*window, tabs, "a", 10, 20));
}

// Partial cells are dropped. For the framed pane (498 - 20) / 10 = 47.8 gives 47 columns and (568
// - 12) / 20 = 27.8 gives 27 rows.
TEST_F(PaneGridTest, GridFromTheDrawnTabBlock) {
  window->geometry["main"] = mirvo_app::window::Rect{0, 0, 1020, 608};
  std::optional<mirvo_app::window::ContextArea> area = mirvo_app::window::context_area(*window);
  ASSERT_TRUE(area);
  EXPECT_EQ(area->block->id, "main");
  // Padding [4, 10] leaves 1000 x 600; each framed pane 498 x 568; the terminal padding 10 x 6.
  EXPECT_EQ(mirvo_app::window::displayed_size(*window, tabs, 2, "a", {}, 10, 20),
            (mirvo_app::window::GridSize{47, 27}));
  // A lone pane is not framed unless the frame says so.
  Node lone = row_of({pane_leaf("a")});
  // Without the frame all 1000 x 600 are left: (1000 - 20) / 10 = 98 columns, and (600 - 12) / 20
  // = 29.4 gives 29 rows.
  EXPECT_EQ(mirvo_app::window::initial_size(*window, lone, "a", 10, 20), (mirvo_app::window::GridSize{98, 29}));
  // Changes the frame inside the window's own layout, so the next call must read it from there.
  // Borders and header now come off a lone pane too: 97 columns and 27 rows.
  std::get<Content::Context>(window->layout.children()[0].kind.content.value).pane->lone = true;
  EXPECT_EQ(mirvo_app::window::initial_size(*window, lone, "a", 10, 20), (mirvo_app::window::GridSize{97, 27}));
  EXPECT_FALSE(mirvo_app::window::initial_size(*window, lone, "elsewhere", 10, 20));
  // No room at all still makes the smallest grid.
  window->geometry["main"] = mirvo_app::window::Rect{0, 0, 20, 8};
  // The block's padding uses up all 20 x 8 px, and the grid stops at its lower limit of 2 columns
  // and 1 row.
  EXPECT_EQ(mirvo_app::window::initial_size(*window, lone, "a", 10, 20), (mirvo_app::window::GridSize{2, 1}));
}

}  // namespace
}  // namespace window_parts_test
