// The uniform list in a headless window: the visible range from the scroll offset and the
// measured first item, placement from the padded top, padding, zero-height items, a growing
// first item, shared scroll handles and the wheel; and the guarded range arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "../element/div_fixture.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/uniform_list.h"

namespace zoda_div_test {
namespace {

using zoda::IndexRange;
using zoda::UniformListScrollHandle;
using zoda::element::canvas;
using zoda::element::uniform_list;
using zoda::element::uniform_list_element::uniform_visible_range;

// Tests set these fields before calling show, and the render callback reads them again for each
// frame, so changing a field and calling refresh is enough to lay out the list anew. The defaults
// give 10 items of 30 in a list 100 high: 300 of content, which can scroll by 200.
struct UniformListTest : DivFixture {
  size_t count = 10;
  float item_height = 30;
  float list_height = 100;
  float padding_top = 0, padding_bottom = 0;
  UniformListScrollHandle handle;
  std::vector<IndexRange> asked;                // every range the renderer was called with
  std::map<size_t, Bounds<Pixels>> placed_at;  // where each item was prepainted in the last frame

  void show() {
    open([this](Window&, App&) {
      // Without this, items that have scrolled out of view would keep their entry from an earlier
      // frame and still count as shown. The asked list is not cleared, so it has to be read from
      // its end.
      placed_at.clear();
      auto items = uniform_list("rows", count, [this](IndexRange range, Window&, App&) {
                     asked.push_back(range);
                     std::vector<zoda::Canvas<void>> out;
                     for (size_t i = range.start; i < range.end; ++i) {
                       // The index is captured by value because the callback runs at prepaint,
                       // after this loop has ended. A first item that is measured but out of view
                       // leaves no entry here.
                       auto c = canvas([this, i](Bounds<Pixels> b, Window&, App&) { placed_at[i] = b; },
                                       [](Bounds<Pixels>, Window&, App&) {});
                       // Only the height is set on the item; its width of 200 comes from the list.
                       c.style().size.height = px(item_height);
                       out.push_back(std::move(c));
                     }
                     return out;
                   }).track_scroll(handle);
      zoda::StyleRefinement& s = items.style();
      s.size.width = px(200);
      s.size.height = px(list_height);
      s.padding.top = zoda::DefiniteLength(px(padding_top));
      s.padding.bottom = zoda::DefiniteLength(px(padding_bottom));
      // The holder sits at the window's origin, so the recorded y values can be read as distances
      // from the top of the list.
      return zoda::element::into_any(placed(div(), 0, 0, 400, 300).child(std::move(items)));
    });
  }
  std::vector<float> tops() {
    std::vector<float> ys;
    for (const auto& [i, b] : placed_at) ys.push_back(b.origin.y.value);
    return ys;
  }
  std::vector<size_t> shown() {
    std::vector<size_t> ix;
    for (const auto& [i, b] : placed_at) ix.push_back(i);
    return ix;
  }
};

TEST_F(UniformListTest, RendersTheVisibleItemsFromTheOffset) {
  handle.set_offset(at(0, -45));
  show();
  // Offset -45 hides item 0 and half of item 1: the range starts at floor(45 / 30) = 1 and ends
  // before ceil((45 + 100) / 30) = 5. Item i is placed at 30 * i - 45, which puts item 1 at -15.
  EXPECT_EQ(shown(), (std::vector<size_t>{1, 2, 3, 4}));
  EXPECT_EQ(tops(), (std::vector<float>{-15, 15, 45, 75}));
  EXPECT_EQ(asked.back(), (IndexRange{1, 5})) << "one call for the whole range";
  EXPECT_EQ(asked[asked.size() - 2], (IndexRange{0, 1})) << "the first item measured";
  for (const auto& [i, b] : placed_at) EXPECT_EQ(b.size, (Size<Pixels>{px(200), px(30)})) << "definite size";
}

TEST_F(UniformListTest, ShortListRendersAllAndCannotScroll) {
  count = 3;
  handle.set_offset(at(0, -50));
  show();
  EXPECT_EQ(shown(), (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(tops(), (std::vector<float>{0, 30, 60}));
  // Three items make 90, less than the 100 on view, so the furthest scroll is 0 and the clamped
  // value is written back to the handle.
  EXPECT_EQ(handle.offset().y.value, 0);
}

TEST_F(UniformListTest, PaddingKeepsItemsInTheTopPaddingButNoneStartingInTheBottom) {
  padding_top = 30;
  padding_bottom = 30;
  handle.set_offset(at(0, -60));
  show();
  // Item i is placed at 30 + 30 * i - 60. Item 1 lands at 0, inside the top padding, and is kept;
  // item 4 would start at 90, past the end of the padded area at 70, and is left out.
  EXPECT_EQ(shown(), (std::vector<size_t>{1, 2, 3}));
  EXPECT_EQ(tops(), (std::vector<float>{0, 30, 60})) << "item 1 in the top padding, item 3 reaching the bottom one";
}

TEST_F(UniformListTest, ZeroHeightItemsShowAllAtTheTopOrNothing) {
  count = 5;
  item_height = 0;
  handle.set_offset(at(0, -40));
  show();
  // A height of zero cannot be divided by, so the whole count is taken as visible while the list
  // has some height, and none of it once the height is zero too.
  EXPECT_EQ(shown(), (std::vector<size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(tops(), (std::vector<float>(5, 0.0f)));
  EXPECT_EQ(handle.offset().y.value, 0);

  list_height = 0;
  refresh();
  EXPECT_TRUE(shown().empty());
}

TEST_F(UniformListTest, EmptyListAsksForNothing) {
  count = 0;
  show();
  // With no items there is nothing to measure, so even the call for the first item is skipped.
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(shown().empty());
}

TEST_F(UniformListTest, EveryItemFollowsTheFirstItemsHeight) {
  show();
  EXPECT_EQ(tops(), (std::vector<float>{0, 30, 60, 90}));
  item_height = 40;
  refresh();
  // The height is measured again in the new frame: at 40 each, ceil(100 / 40) = 3 items fit where
  // 4 did before.
  EXPECT_EQ(tops(), (std::vector<float>{0, 40, 80}));
}

TEST_F(UniformListTest, ClonedHandlesShareTheWheelScroll) {
  UniformListScrollHandle other = handle;
  show();
  send(zoda::ScrollWheelEvent{at(50, 50), zoda::ScrollDelta::pixels(0, -70), {}});
  EXPECT_EQ(other.offset().y.value, -70);
  // 70 / 30 rounds down to 2, so items 0 and 1 are wholly above the view.
  EXPECT_EQ(shown().front(), 2u);
  other.set_offset(at(0, -1000));
  refresh();
  EXPECT_EQ(handle.offset().y.value, -200) << "clamped to 10 x 30 - 100";
  EXPECT_EQ(shown(), (std::vector<size_t>{6, 7, 8, 9}));
}

TEST(UniformVisibleRangeTest, ArithmeticAndItsGuards) {
  struct Case {
    size_t count;
    float item, padded, y, top;
    IndexRange expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The padded field is the list height less both paddings: 100 - 30 - 30 = 40 in the third case.
  // A NaN height gives an empty range, and an offset far past the end is held to the count, giving
  // {5, 5} and no index out of range.
  for (const Case& c : std::vector<Case>{
           {10, 30, 100, -45, 0, {1, 5}},
           {3, 30, 100, 0, 0, {0, 3}},
           {10, 30, 40, -60, 30, {1, 4}},
           {5, 0, 100, 0, 0, {0, 5}},
           {5, 0, 100, 0, 30, {0, 5}},
           {5, 0, 0, 0, 0, {0, 0}},
           {5, nan, 100, 0, 0, {0, 0}},
           {5, 30, 100, -1e9f, 0, {5, 5}},
       }) {
    EXPECT_EQ(uniform_visible_range(c.count, c.item, c.padded, c.y, c.top), c.expected)
        << c.count << " " << c.item << " " << c.padded << " " << c.y << " " << c.top;
  }
}

}  // namespace
}  // namespace zoda_div_test
