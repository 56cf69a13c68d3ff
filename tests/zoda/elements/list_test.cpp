// The variable-height list: layout from the logical scroll top with overdraw and fill from above,
// splices and re-measuring, the wheel with coalesced deltas, reveal, autoscroll requests, width
// changes, the scrollbar mapping and measure-all mode; and a property test of the summed tree.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "../element/div_fixture.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/list.h"

namespace zoda_div_test {
namespace {

using zoda::IndexRange;
using zoda::ListOffset;
using zoda::ListState;
using zoda::element::canvas;
using zoda::element::list;
using zoda::element::list_element::ListItem;
using zoda::element::list_element::ListItemTree;

// A logical scroll top: the item at the view's top edge and how many pixels of that item lie above
// the edge.
ListOffset top(size_t item, float offset) { return ListOffset{item, px(offset)}; }

// The view reads these members at each draw, so a test changes them and calls frame() to see the
// result. `heights` needs an entry for every item the list may render, as it is indexed without a
// check.
struct ListTest : DivFixture {
  std::vector<float> heights = std::vector<float>(10, 50.0f);
  ListState state{10, px(50)};
  float width = 200, height = 100, padding_top = 0, padding_bottom = 0;
  std::multiset<size_t> rendered;     // renderer calls since the last frame began
  std::map<size_t, float> tops;       // where kept items were prepainted, from the list's top
  std::optional<std::pair<size_t, float>> autoscroll;  // item that asks, and the rectangle's top

  void show() {
    open([this](Window&, App&) {
      auto items = list(state, [this](size_t i, Window&, App&) {
        // Logged for each renderer call, including those made just to measure an item. `tops` is
        // filled at prepaint, so an item in `rendered` but not in `tops` was measured and dropped.
        rendered.insert(i);
        auto c = canvas(
            [this, i](Bounds<Pixels> b, Window& w, App&) {
              // The list sits 10 px down in the window. Taking that off makes the value relative
              // to the list's top, and the request below adds it again.
              tops[i] = b.origin.y.value - 10;
              if (autoscroll && autoscroll->first == i) {
                w.request_autoscroll(box(0, 10 + autoscroll->second, 10, 10));
                // Cleared at once, so that prepainting the item again does not repeat the request.
                autoscroll.reset();
              }
            },
            [](Bounds<Pixels>, Window&, App&) {});
        c.style().size.height = px(heights[i]);
        return c;
      });
      zoda::StyleRefinement& s = items.style();
      s.size.width = px(width);
      s.size.height = px(height);
      s.padding.top = zoda::DefiniteLength(px(padding_top));
      s.padding.bottom = zoda::DefiniteLength(px(padding_bottom));
      return zoda::element::into_any(placed(div(), 0, 0, 400, 300).child(placed(div(), 0, 10, 300, 200).child(std::move(items))));
    });
    // Draws once more with empty records, so that a test does not see entries from the draws
    // open() made.
    frame();
  }
  void frame() {
    rendered.clear();
    tops.clear();
    refresh();
  }
  // Writes the position straight into the state, without the clamping or bookkeeping of the public
  // scroll methods.
  void set_top(ListOffset offset) { state.inner()->borrow_mut()->logical_scroll_top = offset; }
  // Negative lines scroll towards the end. One line amounts to 20 px in these tests.
  void wheel_lines(float lines) {
    dispatch(zoda::ScrollWheelEvent{at(50, 50), zoda::ScrollDelta::lines(0, lines), {}});
  }
  std::vector<size_t> kept() {
    std::vector<size_t> ix;
    for (const auto& [i, y] : tops) ix.push_back(i);
    return ix;
  }
  // The sum of the heights measured so far; an item not yet measured adds nothing.
  double total() { return state.inner()->borrow()->items.summary().height; }
};

TEST_F(ListTest, EmptyListShowsNothing) {
  heights.clear();
  state = ListState(0, px(50));
  show();
  EXPECT_TRUE(rendered.empty());
  EXPECT_EQ(state.logical_scroll_top(), top(0, 0));
}

TEST_F(ListTest, OverdrawMeasuresAroundTheKeptItems) {
  show();
  // Item 3 starts at 150 px, so the view covers 160 to 260 px and touches items 3, 4 and 5. The 50
  // px of overdraw reach into item 6 (300 to 350) below and item 2 (100 to 150) above, but not to
  // item 7.
  set_top(top(3, 10));
  frame();
  EXPECT_EQ(kept(), (std::vector<size_t>{3, 4, 5}));
  EXPECT_EQ(tops, (std::map<size_t, float>{{3, -10}, {4, 40}, {5, 90}}));
  EXPECT_EQ(rendered.count(7), 0u);
  EXPECT_EQ(rendered.count(2), 0u) << "measured before: the stored height serves the leading overdraw";
  frame();
  EXPECT_EQ(rendered, (std::multiset<size_t>{3, 4, 5})) << "and the trailing one";

  // Fresh items: the trailing and leading overdraw are rendered to be measured, then dropped.
  state.remeasure_items({0, 10});
  frame();
  EXPECT_EQ(rendered, (std::multiset<size_t>{2, 3, 4, 5, 6}));
  EXPECT_EQ(kept(), (std::vector<size_t>{3, 4, 5}));
}

TEST_F(ListTest, ScrollTopPastTheEndIsPulledBack) {
  show();
  // Ten items of 50 px in a 100 px view allow 400 px of scrolling, which is the start of item 8.
  // scroll_by lets the position run past that, and the next layout brings it back.
  state.scroll_by(px(10000));
  frame();
  EXPECT_EQ(state.logical_scroll_top(), top(8, 0));
  EXPECT_EQ(tops, (std::map<size_t, float>{{8, 0}, {9, 50}}));

  state.splice({2, 10}, 0);  // the tail goes; two items fit
  frame();
  EXPECT_EQ(state.logical_scroll_top(), top(0, 0));
  EXPECT_EQ(kept(), (std::vector<size_t>{0, 1}));
}

TEST(ListStateTest, SpliceMovesTheScrollTop) {
  struct Case {
    ListOffset before;
    IndexRange range;
    size_t count;
    ListOffset after;
  };
  // A top inside the replaced range moves to the range's start with offset 0, as its item is gone.
  // A top after it shifts by the change in count and keeps its offset: 7 - 3 + 1 = 5. Item 5 is
  // already after {2, 5}, since the end is exclusive, so with four new items it becomes 5 - 3 + 4
  // = 6.
  for (const Case& c : std::vector<Case>{
           {top(4, 12), {2, 5}, 1, top(2, 0)},
           {top(7, 12), {2, 5}, 1, top(5, 12)},
           {top(1, 12), {2, 5}, 1, top(1, 12)},
           {top(5, 12), {2, 5}, 4, top(6, 12)},
           {top(3, 12), {20, 30}, 2, top(3, 12)},  // past the end: appended
       }) {
    ListState state(10, px(0));
    state.inner()->borrow_mut()->logical_scroll_top = c.before;
    state.splice(c.range, c.count);
    EXPECT_EQ(state.logical_scroll_top(), c.after) << c.before.item_ix << " " << c.range.start << ".." << c.range.end;
    // Both ends are limited to the 10 existing items. {2, 5} with one new item gives 10 - 5 + 2 +
    // 1 = 8, and {20, 30} with two gives 10 - 10 + 10 + 2 = 12.
    EXPECT_EQ(state.item_count(), 10 - std::min<size_t>(c.range.end, 10) + std::min<size_t>(c.range.start, 10) + c.count);
  }
}

TEST_F(ListTest, RemeasureKeepsTheOffsetWithinTheNewHeight) {
  heights[2] = 100;
  show();
  set_top(top(2, 80));
  frame();
  heights[2] = 50;
  // The offset of 80 no longer fits in an item of 50 px, so layout cuts it to 50. The top stays
  // with item 2, at its bottom edge, and does not move on to item 3.
  state.remeasure_items({2, 3});
  frame();
  EXPECT_EQ(state.logical_scroll_top(), top(2, 50));
}

TEST_F(ListTest, WheelDeltasCoalesceUntilTheNextFrame) {
  show();
  set_top(top(2, 0));
  frame();
  // Both events count from the position captured at the last frame, 100 px: 100 + 20 + 20 = 140,
  // which is 40 px into item 2.
  wheel_lines(-1);
  wheel_lines(-1);
  EXPECT_EQ(state.logical_scroll_top(), top(2, 40)) << "40 px below the captured position";

  frame();  // captures {2, 40}
  wheel_lines(-1);
  // The first event went to 160 px. This one turns around, so the sum so far is dropped and 20 px
  // are taken from the captured 140, giving 120. Plain addition would have ended at 140.
  wheel_lines(1);
  EXPECT_EQ(state.logical_scroll_top(), top(2, 20)) << "the turn restarts from the captured position";

  set_top(top(0, 0));
  frame();
  wheel_lines(1);
  EXPECT_EQ(state.logical_scroll_top(), top(0, 0)) << "clamped at the top";
}

TEST_F(ListTest, WheelStopsAtTheEndButScrollByDoesNot) {
  padding_top = 5;
  padding_bottom = 15;
  state = ListState(10, px(50)).measure_all();
  show();
  // 40 lines ask for 800 px, well past the end, so the result shows the clamp and not the
  // distance.
  for (int i = 0; i < 40; ++i) wheel_lines(-1);
  // 500 px of items and 20 px of padding in a 100 px view: 420 px down.
  EXPECT_EQ(state.logical_scroll_top(), top(8, 20));
  // 420 + 1000 is 1420 px, and the items end at 500. The top becomes index 10, one past the last
  // item, with the remaining 920 as its offset.
  state.scroll_by(px(1000));
  EXPECT_EQ(state.logical_scroll_top(), top(10, 920)) << "beyond the end until layout pulls it back";
}

TEST_F(ListTest, WheelRightAfterResetIsIgnored) {
  show();
  state.reset(10);
  // After a reset there is no layout to scroll against until the next frame, so this event must
  // leave the position alone.
  wheel_lines(-3);
  EXPECT_EQ(state.logical_scroll_top(), top(0, 0));
  frame();
  // Three lines ask for 60 px, but items 0 to 2 are all that has been measured, and 150 - 100
  // allows 50. That is the start of item 1.
  wheel_lines(-3);
  EXPECT_EQ(state.logical_scroll_top(), top(1, 0)) << "as far as the 150 px measured so far allow";
}

TEST_F(ListTest, RevealMovesOnlyAsFarAsNeeded) {
  show();
  set_top(top(4, 20));
  frame();
  state.scroll_to_reveal_item(4);
  EXPECT_EQ(state.logical_scroll_top(), top(4, 0)) << "at or above the top: to the top";
  state.scroll_to_reveal_item(2);
  EXPECT_EQ(state.logical_scroll_top(), top(2, 0));
  // 350 - 100 puts the top at 250 px, the border between items 4 and 5. It is written as the end
  // of item 4, so the next layout still keeps that item, at -50.
  state.scroll_to_reveal_item(6);  // its bottom, 350 px, at the view's bottom
  EXPECT_EQ(state.logical_scroll_top(), top(4, 50)) << "the boundary belongs to the upper item";
  state.scroll_to_reveal_item(5);
  EXPECT_EQ(state.logical_scroll_top(), top(4, 50)) << "never up for an item below the top";
  frame();
  EXPECT_EQ(tops, (std::map<size_t, float>{{4, -50}, {5, 0}, {6, 50}}));
}

TEST_F(ListTest, AutoscrollAboveTheTopShowsTheRectangleInTheSameFrame) {
  show();
  set_top(top(5, 0));
  frame();
  // Item 5 is at the top, 250 px down, and asks for a rectangle 120 px above it. 250 - 120 is 130
  // px, which is 30 px into item 2. The list has to lay out again from there within the same draw.
  autoscroll = std::pair<size_t, float>{5, -120};
  frame();
  EXPECT_EQ(state.logical_scroll_top(), top(2, 30));
  EXPECT_EQ(tops.begin()->first, 2u);
  EXPECT_EQ(tops.begin()->second, -30);
}

TEST_F(ListTest, AutoscrollBelowTheBottom) {
  show();
  // The rectangle is 10 px high, so its bottom is 140 px below the list's top. The view holds 100,
  // which leaves 40 px to scroll.
  autoscroll = std::pair<size_t, float>{1, 130};  // 140..150 from the top of item 0
  frame();
  EXPECT_EQ(state.logical_scroll_top(), top(0, 40)) << "the rectangle's bottom at the view's bottom";
}

TEST_F(ListTest, WidthChangeForgetsEveryHeight) {
  show();
  EXPECT_EQ(total(), 150.0);  // items 0 to 2 seen or in overdraw
  // The view now covers 300 to 400 px. Items 6 and 7 are shown and items 5 and 8 lie in the
  // overdraw, so four more heights bring the total from 150 to 350.
  set_top(top(6, 0));
  frame();
  EXPECT_EQ(total(), 350.0);
  // Heights depend on the width, so the stored ones are all dropped. The next draw measures items
  // 5 to 8 again, which gives 200.
  width = 180;
  frame();
  EXPECT_EQ(total(), 200.0) << "only the items measured at the new width count";
}

TEST_F(ListTest, ItemBoundsAndTheScrollbar) {
  show();
  set_top(top(1, 20));
  frame();
  // Item 2 starts at 100 px and the top is at 70, so it lies 30 px into the list, and the list
  // starts 10 px down the window.
  EXPECT_EQ(state.bounds_for_item(2), box(0, 10 + 30, 200, 50));
  EXPECT_EQ(state.bounds_for_item(0), std::nullopt) << "above the scroll top";
  EXPECT_EQ(state.bounds_for_item(9), std::nullopt) << "never measured";
  EXPECT_EQ(state.bounds_for_item(99), std::nullopt);
  EXPECT_EQ(state.viewport_bounds(), box(0, 10, 200, 100));
  EXPECT_EQ(state.scroll_px_offset_for_scrollbar(), at(0, -70));
  const float seen = static_cast<float>(total());
  EXPECT_EQ(state.max_offset_for_scrollbar(), at(0, seen - 100));

  // From here until the drag ends, the scrollbar works with the height returned here. Without
  // that, items measured on the way would change the scale under the pointer.
  EXPECT_EQ(state.scrollbar_drag_started().value, seen);
  heights.assign(10, 80);
  state.remeasure_items({0, 10});
  set_top(top(0, 0));
  frame();
  EXPECT_EQ(state.max_offset_for_scrollbar(), at(0, seen - 100)) << "frozen while dragging";
  // Item offsets still come from the new heights: 100 px is past item 0 with its 80 px and 20 px
  // into item 1.
  state.set_offset_from_scrollbar(at(0, -100));
  EXPECT_EQ(state.logical_scroll_top(), top(1, 20));
  // A positive offset would lie above the start, so it is clamped to the top.
  state.set_offset_from_scrollbar(at(0, 50));
  EXPECT_EQ(state.logical_scroll_top(), top(0, 0));
  state.scrollbar_drag_ended();
  EXPECT_NE(state.max_offset_for_scrollbar(), at(0, seen - 100));
}

TEST_F(ListTest, MeasureAllKnowsTheWholeHeight) {
  state = ListState(10, px(0)).measure_all();
  heights[9] = 70;
  show();
  EXPECT_EQ(total(), 520.0);
  state.reset(10);
  frame();
  EXPECT_EQ(total(), 520.0) << "again after a reset";
}

TEST(ListStateTest, ScrollbarBeforeAnyFrameDoesNothing) {
  ListState state(5, px(0));
  state.set_offset_from_scrollbar(at(0, -100));
  EXPECT_EQ(state.logical_scroll_top(), top(0, 0));
  EXPECT_EQ(state.max_offset_for_scrollbar(), at(0, 0));
  state.scroll_by(px(0));
  // The getter reports an unset top as item 0, offset 0, so the test looks at the stored optional
  // itself to see that nothing was written.
  EXPECT_FALSE(state.inner()->borrow()->logical_scroll_top.has_value()) << "a zero distance does nothing";
}

TEST(ListItemTreeTest, SeeksByHeightWithTheBoundaryRule) {
  ListItemTree tree(4);
  std::deque<ListItem> sizes;
  // The items start at 0, 10, 10 and 30 px and end at 60. Seeking 10 skips the empty item 1 and
  // lands on item 2; with the flag set, the same position belongs to the end of item 0. At 60 the
  // index is 4, the number of items.
  for (float h : {10.0f, 0.0f, 20.0f, 30.0f}) sizes.push_back(ListItem::measured({px(5), px(h)}));
  tree.replace(0, sizes);
  EXPECT_EQ(tree.summary().height, 60.0);
  EXPECT_EQ(tree.height_before(3), 30.0);
  EXPECT_EQ(tree.seek_height(0), (std::pair<size_t, double>{0, 0}));
  EXPECT_EQ(tree.seek_height(9.5), (std::pair<size_t, double>{0, 0}));
  EXPECT_EQ(tree.seek_height(10), (std::pair<size_t, double>{2, 10})) << "a boundary belongs to the lower item";
  EXPECT_EQ(tree.seek_height(10, true), (std::pair<size_t, double>{0, 0}));
  EXPECT_EQ(tree.seek_height(59), (std::pair<size_t, double>{3, 30}));
  EXPECT_EQ(tree.seek_height(60), (std::pair<size_t, double>{4, 60})) << "past the end";
}

// The sums the tree keeps equal a recount of its items after any mix of operations.
TEST_F(ListTest, SummariesMatchARecountAfterRandomChanges) {
  heights.assign(400, 0);
  // The fixed seed makes a failing step repeat on the next run.
  std::mt19937 rng(7);
  for (float& h : heights) h = static_cast<float>(rng() % 90 + 1);
  state = ListState(400, px(60));
  show();
  std::vector<float> all = heights;
  for (int step = 0; step < 150; ++step) {
    size_t n = state.item_count();
    switch (rng() % 5) {
      case 0: {
        // `start` is an existing index and `end` is limited to the item count, so up to five items
        // are replaced by up to five new ones, and either number can be zero.
        size_t start = n ? rng() % n : 0, end = std::min(n, start + rng() % 6), count = rng() % 6;
        state.splice({start, end}, count);
        all.erase(all.begin() + static_cast<ptrdiff_t>(start), all.begin() + static_cast<ptrdiff_t>(end));
        all.insert(all.begin() + static_cast<ptrdiff_t>(start), count, static_cast<float>(rng() % 90 + 1));
        break;
      }
      case 1: state.scroll_by(px(static_cast<float>(static_cast<int>(rng() % 2000) - 1000))); break;
      case 2: width = static_cast<float>(150 + rng() % 100); break;
      // The two ends are drawn independently, so the range can be empty, reversed or reach the
      // item count. None of these may upset the sums.
      case 3: state.remeasure_items({rng() % (n + 1), rng() % (n + 1)}); break;
      default: state.scroll_to_reveal_item(n ? rng() % n : 0); break;
    }
    // `all` follows the splices as a plain vector. It must reach `heights` before the draw, as the
    // renderer looks heights up by the new indices.
    heights = all;
    frame();
    // The borrow ends with the loop body, before the next step changes the state.
    zoda::Ref<zoda::element::list_element::StateInner> s = state.inner()->borrow();
    double running = 0;
    for (size_t i = 0; i < s->items.size(); ++i) {
      // Heights are whole numbers, so the sums in double are exact and an almost equal result
      // would be a real difference.
      ASSERT_DOUBLE_EQ(s->items.height_before(i), running) << "step " << step << " item " << i;
      if (s->items[i].is_measured()) {
        ASSERT_EQ(s->items[i].size.height.value, all[i]) << "step " << step;
      }
      running += s->items[i].height();
    }
    ASSERT_DOUBLE_EQ(s->items.summary().height, running);
    ASSERT_EQ(s->items.summary().count, all.size());
  }
}

}  // namespace
}  // namespace zoda_div_test
