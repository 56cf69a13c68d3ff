// A virtual list's positions as plain arithmetic: slots and origins from sizes (gap, device-pixel
// snapping, sizes that cannot be lengths), which items a stretch of the axis shows, where an item
// scrolled into view puts the offset, and the offset's clamp.
#include "kit/base/virtual_list/item_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kit_virtual_list_layout_test {
namespace {

using dedo_rive::virtual_list::Axis;
using dedo_rive::virtual_list::clamp_list_offset;
using dedo_rive::virtual_list::ItemSizeLayout;
using dedo_rive::virtual_list::make_item_sizes;
using dedo_rive::virtual_list::offset_for_item;
using dedo_rive::virtual_list::ScrollStrategy;
using dedo_rive::virtual_list::visible_range;
using zoda::IndexRange;
using zoda::Pixels;
using zoda::px;
using zoda::Size;

// NaN goes in below with both signs, because the offset clamp answers each differently: 0 for NaN
// and -180 for -NaN in the same list.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();

// Unwraps the lengths so that a whole vector compares with plain floats. The comparison is exact,
// with no tolerance.
std::vector<float> values(const std::vector<Pixels>& lengths) {
  std::vector<float> out;
  for (Pixels p : lengths) out.push_back(p.value);
  return out;
}

// The width of 7 px matches no expected slot, so a vertical layout that read the wrong dimension
// would fail.
std::vector<Size<Pixels>> heights(std::vector<float> hs) {
  std::vector<Size<Pixels>> out;
  for (float h : hs) out.push_back({px(7), px(h)});
  return out;
}

TEST(VirtualListItemLayout, SlotsAndOriginsFromTheSizes) {
  struct Case {
    const char* name;
    std::vector<Size<Pixels>> sizes;
    Axis axis;
    float scale;
    float gap;
    // A slot is the item's snapped length plus the gap, except for the last item. Each origin is
    // the sum of the slots before it: 28 + 4 = 32 gives 0, 32, 64, 96, and the content ends at 96
    // + 28 = 124.
    std::vector<float> slots;
    std::vector<float> origins;
    float content;
  };
  // Snapping works in device pixels and converts back. At 2x, 10.25 is 20.5 device pixels and
  // drops to 20, so 10 px; 10.3 is 20.6 and rises to 21, so 10.5 px. An item whose size counts 0
  // still takes its gap, which is why those slots are 1 and not 0.
  const Case cases[] = {
      {"28 px items with a 4 px gap; the last slot has none", heights({28, 28, 28, 28}), Axis::Vertical, 1, 4,
       {32, 32, 32, 28}, {0, 32, 64, 96}, 124},
      {"a horizontal list takes the widths", {{px(10), px(99)}, {px(20), px(1)}}, Axis::Horizontal, 1, 2, {12, 20},
       {0, 12}, 32},
      {"snapped to device pixels at 2x, halves toward zero", heights({10.25f, 10.3f, 10.75f}), Axis::Vertical, 2, 0,
       {10, 10.5f, 10.5f}, {0, 10, 20.5f}, 31},
      {"snapped at 1x", heights({0.5f, 1.5f, 1.6f}), Axis::Vertical, 1, 0, {0, 1, 2}, {0, 0, 1}, 3},
      {"negative, NaN and infinite sizes count 0, so positions stay ordered",
       heights({-5, 10, kNaN, -kNaN, kInf, -kInf, 10}), Axis::Vertical, 1, 1, {1, 11, 1, 1, 1, 1, 10},
       {0, 1, 12, 13, 14, 15, 16}, 26},
      {"a negative or NaN gap counts 0", heights({5, 5}), Axis::Vertical, 1, -3, {5, 5}, {0, 5}, 10},
      {"one item", heights({28}), Axis::Vertical, 1, 4, {28}, {0}, 28},
      {"no items", {}, Axis::Vertical, 1, 4, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemSizeLayout layout;
    layout.rebuild(make_item_sizes(c.sizes), c.axis, c.scale, px(c.gap));
    EXPECT_EQ(values(layout.sizes_along), c.slots);
    EXPECT_EQ(values(layout.origins), c.origins);
    EXPECT_EQ(layout.content_length(c.axis), px(c.content));
  }

  // Sums that would overflow stop at the largest finite length, still ordered.
  ItemSizeLayout huge;
  // At scale 4 the product for kMax is already infinite in a float, so the snapping has to stay
  // finite as well as the sums.
  huge.rebuild(make_item_sizes(heights({kMax, kMax, 5})), Axis::Vertical, 4, px(0));
  EXPECT_EQ(values(huge.origins), (std::vector<float>{0, kMax, kMax}));
  EXPECT_EQ(huge.content_size.height, px(kMax));
}

TEST(VirtualListItemLayout, TheSlotsHoldForTheSameVectorOrEqualSizesWithTheSameSettings) {
  const auto sizes = make_item_sizes(heights({28, 40, 56}));
  ItemSizeLayout layout;
  layout.rebuild(sizes, Axis::Vertical, 1, px(4));
  EXPECT_TRUE(layout.holds_for(sizes, Axis::Vertical, 1, px(4)));
  // Another vector with equal contents also counts, so a caller that makes its sizes anew for a
  // frame need not cause a rebuild.
  EXPECT_TRUE(layout.holds_for(make_item_sizes(heights({28, 40, 56})), Axis::Vertical, 1, px(4)));
  // Only the middle item differs, so comparing the counts or the end items would not be enough.
  EXPECT_FALSE(layout.holds_for(make_item_sizes(heights({28, 41, 56})), Axis::Vertical, 1, px(4)));
  EXPECT_FALSE(layout.holds_for(make_item_sizes(heights({28, 40})), Axis::Vertical, 1, px(4)));
  EXPECT_FALSE(layout.holds_for(sizes, Axis::Horizontal, 1, px(4)));
  EXPECT_FALSE(layout.holds_for(sizes, Axis::Vertical, 2, px(4)));
  EXPECT_FALSE(layout.holds_for(sizes, Axis::Vertical, 1, px(8)));
  // A layout never rebuilt already stands for an empty list at scale 1 with no gap.
  EXPECT_TRUE(ItemSizeLayout{}.holds_for(make_item_sizes({}), Axis::Vertical, 1, px(0)));
}

TEST(VirtualListItemLayout, TheVisibleRangeHoldsEveryItemInViewAndOneMore) {
  ItemSizeLayout rows;  // ten rows of 28 px: 280 px in all
  rows.rebuild(make_item_sizes(heights(std::vector<float>(10, 28))), Axis::Vertical, 1, px(0));
  struct Case {
    const char* name;
    float start;
    float end;
    // Half-open: {0, 5} is items 0 to 4.
    IndexRange range;
  };
  // With 28 px rows, item 4 starts at 112. A stretch ending at 100 stops at item 3 and adds item
  // 4; one ending at 112 counts item 4 as in view and adds item 5, hence {0, 6}.
  const Case cases[] = {
      {"a 100 px viewport at the start shows 0-3 and renders 4", 0, 100, {0, 5}},
      {"an item ending exactly at the start is out", 28, 128, {1, 6}},
      {"an item starting exactly at the end counts as in view", 0, 112, {0, 6}},
      {"near the end, nothing past the count", 200, 300, {7, 10}},
      {"the leading padding reaches back", -10, 90, {0, 5}},
      {"past the content", 400, 500, {10, 10}},
      {"NaN never leaves the count", kNaN, kNaN, {10, 10}},
      {"infinite", -kInf, kInf, {0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(visible_range(rows.origins, rows.sizes_along, px(c.start), px(c.end)), c.range);
  }
  // With no items there is no last origin to read, and the answer is an empty range.
  EXPECT_EQ(visible_range({}, {}, px(0), px(100)), (IndexRange{0, 0}));
}

TEST(VirtualListItemLayout, AnItemScrolledIntoViewAndTheOffsetClamp) {
  struct Case {
    const char* name;
    // Offsets are zero or negative once scrolled: an item appears at origin + offset. For the item
    // at 320, the near edge gives 100 - 320 - 28 = -248 and centring gives 50 - 320 - 14 = -284.
    float origin, slot, offset;
    ScrollStrategy strategy;
    float expected;
  };
  // A 100 px viewport.
  const Case cases[] = {
      {"fully in view: unchanged", 32, 28, 0, ScrollStrategy::NearEdge, 0},
      {"below: its bottom edge at the end", 320, 28, 0, ScrollStrategy::NearEdge, -248},
      {"above: its top edge at the start", 32, 28, -100, ScrollStrategy::NearEdge, -32},
      {"taller than the viewport and above: its top", 50, 300, -100, ScrollStrategy::NearEdge, -50},
      {"centred", 320, 28, 0, ScrollStrategy::Center, -284},
      {"centred even when in view", 0, 28, 0, ScrollStrategy::Center, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is not clamped here: centring the first item gives 50 - 14 = 36, past the start,
    // and bringing it back to 0 is left to the clamp.
    EXPECT_EQ(offset_for_item(px(c.origin), px(c.slot), px(100), px(c.offset), c.strategy), px(c.expected));
  }

  struct Clamp {
    float offset, viewport, content, expected;
  };
  // The range runs from viewport - content to 0, here 100 - 280 = -180. Content shorter than the
  // viewport leaves only 0.
  for (const Clamp& c : {Clamp{-50, 100, 280, -50}, Clamp{-500, 100, 280, -180}, Clamp{20, 100, 280, 0},
                         Clamp{-20, 100, 50, 0}, Clamp{kInf, 100, 280, 0}, Clamp{-kInf, 100, 280, -180},
                         Clamp{kNaN, 100, 280, 0}, Clamp{-kNaN, 100, 280, -180}, Clamp{-0.0f, 100, 280, -0.0f}}) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(clamp_list_offset(px(c.offset), px(c.viewport), px(c.content)), px(c.expected));
  }
}

}  // namespace
}  // namespace kit_virtual_list_layout_test
