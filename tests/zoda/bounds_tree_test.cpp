#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "zoda/scene/bounds_tree.h"

namespace zoda_bounds_tree_test {

using namespace zoda;
using Rect = Bounds<ScaledPixels>;

Rect rect(float x, float y, float w, float h) {
  return Rect{{ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(w), ScaledPixels(h)}};
}

TEST(BoundsTree, OrdersAreOneMoreThanTheGreatestOverlappingOrder) {
  struct Case {
    const char* name;
    std::vector<Rect> rects;
    std::vector<DrawOrder> orders;
  };
  const Case cases[] = {
      {"first rectangle", {rect(0, 0, 10, 10)}, {1}},
      {"apart", {rect(0, 0, 10, 10), rect(20, 0, 10, 10)}, {1, 1}},
      {"touching edges", {rect(0, 0, 10, 10), rect(10, 0, 10, 10)}, {1, 1}},
      {"touching corners", {rect(0, 0, 10, 10), rect(10, 10, 10, 10)}, {1, 1}},
      {"overlapping by one", {rect(0, 0, 10, 10), rect(9, 0, 10, 10)}, {1, 2}},
      {"the same place twice", {rect(0, 0, 10, 10), rect(0, 0, 10, 10)}, {1, 2}},
      {"A B C D",
       {rect(0, 0, 100, 100), rect(200, 0, 10, 10), rect(50, 50, 10, 10), rect(205, 5, 1, 1)},
       {1, 1, 2, 2}},
      {"zero width strictly inside", {rect(0, 0, 10, 10), rect(5, 2, 0, 5)}, {1, 2}},
      {"zero width on the edge", {rect(0, 0, 10, 10), rect(10, 2, 0, 5)}, {1, 1}},
      {"zero width on the left edge", {rect(0, 0, 10, 10), rect(0, 2, 0, 5)}, {1, 1}},
      {"under the top leaf, not the shortcut", {rect(0, 0, 10, 10), rect(0, 0, 10, 10), rect(50, 0, 10, 10), rect(55, 0, 10, 10)},
       {1, 2, 1, 2}},
      // Two recent rectangles that together cover the next answer for it, but only when they
      // overlap each other and nothing earlier is inverted: a line along their shared edge, or
      // a rectangle with a negative height, can overlap the next without overlapping either.
      {"touching halves, a line between, lower first",
       {rect(25, 9, 1, 2), rect(0, 10, 30, 0), rect(0, 0, 20, 10), rect(0, 10, 20, 10), rect(0, 5, 20, 10)},
       {1, 2, 1, 1, 3}},
      {"touching halves, a line between, upper first",
       {rect(25, 9, 1, 2), rect(0, 10, 30, 0), rect(0, 10, 20, 10), rect(0, 0, 20, 10), rect(0, 5, 20, 10)},
       {1, 2, 1, 1, 3}},
      {"overlapping halves over an inverted rectangle",
       {rect(25, 0, 1, 10), rect(25, 0, 1, 10), rect(0, 7, 30, -4), rect(0, 0, 10, 6), rect(0, 4, 10, 6),
        rect(0, 1, 10, 8)},
       {1, 2, 3, 1, 2, 4}},
      {"stack of three then beside", {rect(0, 0, 4, 4), rect(1, 1, 4, 4), rect(2, 2, 4, 4), rect(3, 3, 1, 1), rect(10, 10, 1, 1)},
       {1, 2, 3, 4, 1}},
  };
  for (const Case& c : cases) {
    BoundsTree<ScaledPixels> tree;
    std::vector<DrawOrder> got;
    for (const Rect& r : c.rects) got.push_back(tree.insert(r));
    EXPECT_EQ(got, c.orders) << c.name;
  }
}

// Rectangles above the window's origin are left to the R-tree by the grid of small ones.
constexpr float kAboveTheGrid = -1000;

TEST(BoundsTree, AThirteenthEntrySplitsANodeWithoutChangingOrders) {
  BoundsTree<ScaledPixels> tree;
  const float y = kAboveTheGrid;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(tree.insert(rect(i * 20.0f, y, 10, 10)), 1u);
  EXPECT_EQ(tree.node_count(), 1u);
  EXPECT_EQ(tree.insert(rect(300, y, 10, 10)), 1u);
  EXPECT_EQ(tree.node_count(), 3u);  // the two halves and a new root above them
  EXPECT_EQ(tree.depth(), 2u);
  EXPECT_EQ(tree.insert(rect(305, y + 5, 10, 10)), 2u);
  EXPECT_EQ(tree.insert(rect(0, y, 400, 1)), 2u);
  EXPECT_EQ(tree.insert(rect(309, y + 9, 1, 1)), 3u);
}

// Rectangles in raster order, as a grid paints them, keep the tree shallow.
TEST(BoundsTree, AGridInRasterOrderKeepsTheTreeShallow) {
  BoundsTree<ScaledPixels> tree;
  for (int row = 0; row < 50; ++row) {
    for (int column = 0; column < 200; ++column) {
      ASSERT_EQ(tree.insert(rect(column * 8.0f, kAboveTheGrid + row * 16.0f, 8, 16)), 1u);
    }
  }
  EXPECT_LE(tree.depth(), 7u);
}

// Small rectangles inside the window go into the grid's cells, the rest into the R-tree; a
// search asks both, whichever holds the rectangle searched for.
TEST(BoundsTree, SmallRectanglesGoToTheGridLargeOnesToTheTree) {
  BoundsTree<ScaledPixels> tree;
  EXPECT_EQ(tree.insert(rect(10, 10, 20, 20)), 1u);
  EXPECT_EQ(tree.insert(rect(100, 10, 20, 20)), 1u);
  EXPECT_EQ(tree.node_count(), 0u);
  EXPECT_EQ(tree.insert(rect(0, 0, 2000, 15)), 2u);  // under both: the tree takes it
  EXPECT_EQ(tree.node_count(), 1u);
  EXPECT_EQ(tree.insert(rect(110, 5, 4, 4)), 3u);  // in the grid, over the tree's
  EXPECT_EQ(tree.insert(rect(15, 20, 4, 4)), 2u);  // under the first only
  EXPECT_EQ(tree.insert(rect(-5, 21, 22, 10)), 3u);  // half outside: the tree's; over the last
  EXPECT_EQ(tree.insert(rect(63, 63, 2, 2)), 1u);  // four cells, overlapping nothing
  EXPECT_EQ(tree.insert(rect(64, 64, 0, 0)), 2u);  // a point strictly inside the last
  EXPECT_EQ(tree.insert(rect(8190, 8190, 1, 1)), 1u);  // the grid's last cell
  EXPECT_EQ(tree.insert(rect(8190.5f, 8190.5f, 2, 2)), 2u);  // reaching past it: the tree's
  EXPECT_EQ(tree.node_count(), 1u);
  tree.clear();
  EXPECT_TRUE(tree.empty());
  EXPECT_EQ(tree.insert(rect(10, 10, 20, 20)), 1u);
}

TEST(BoundsTree, ClearingStartsAgainAtOrderOne) {
  BoundsTree<ScaledPixels> tree;
  EXPECT_EQ(tree.insert(rect(0, 0, 10, 10)), 1u);
  EXPECT_EQ(tree.insert(rect(0, 0, 10, 10)), 2u);
  tree.clear();
  EXPECT_TRUE(tree.empty());
  EXPECT_EQ(tree.insert(rect(0, 0, 10, 10)), 1u);
}

// The order a brute-force scan gives: one more than the greatest order among earlier
// rectangles that overlap strictly, comparing floats in their total order.
DrawOrder reference_order(const std::vector<std::pair<Rect, DrawOrder>>& earlier, const Rect& r) {
  auto lt = [](ScaledPixels a, ScaledPixels b) { return a < b; };  // FloatUnit compares in total order
  DrawOrder max = 0;
  for (const auto& [e, order] : earlier) {
    bool overlap = lt(r.origin.x, e.right()) && lt(e.origin.x, r.right()) && lt(r.origin.y, e.bottom()) &&
                   lt(e.origin.y, r.bottom());
    if (overlap && order > max) max = order;
  }
  return max + 1;
}

// A frame of rectangles shaped like painting's: duplicates, boxes inside and beside the last,
// offset shadows, shared edges, lines, and now and then large, infinite or inverted ones.
std::vector<Rect> random_frame(std::mt19937& random, int count) {
  std::vector<Rect> earlier;
  for (int i = 0; i < count; ++i) {
    Rect r;
    int shape = random() % 10;
    if (shape == 0 && !earlier.empty()) {
      r = earlier[random() % earlier.size()];  // duplicate
    } else if (shape == 4 && !earlier.empty()) {
      // Inside the previous one, edges shared or not, sometimes without area: an element's
      // background, border and contents over its shadow.
      const Rect& last = earlier.back();
      float w = last.size.width.value, h = last.size.height.value;
      float x0 = float(random() % 3) * w / 4, y0 = float(random() % 3) * h / 4;
      float w2 = float(random() % 3) * (w - x0) / 2, h2 = float(1 + random() % 2) * (h - y0) / 2;
      r = rect(last.origin.x.value + x0, last.origin.y.value + y0, w2, h2);
    } else if (shape == 5 && !earlier.empty()) {
      // One of the last few moved a little, as offset shadows lie under their box: the last
      // few together often cover the next.
      const Rect& near = earlier[earlier.size() - 1 - random() % std::min<size_t>(3, earlier.size())];
      float step = float(int(random() % 5) - 2) * 1.25f;
      bool vertical = random() % 2 == 0;
      r = rect(near.origin.x.value + (vertical ? 0 : step), near.origin.y.value + (vertical ? step : 0),
               near.size.width.value, near.size.height.value);
    } else if (shape >= 6 && !earlier.empty()) {
      // Beside the previous one, as painting goes: the tree's shortcuts for neighbours.
      const Rect& last = earlier.back();
      float dx = float(int(random() % 5) - 1) * last.size.width.value, dy = float(int(random() % 3) - 1) * 2.5f;
      r = rect(last.origin.x.value + dx, last.origin.y.value + dy, float(1 + random() % 8) * 2.5f, float(random() % 8) * 2.5f);
    } else {
      // A coarse grid makes shared edges and corners common.
      float x = float(random() % 200) * 2.5f, y = float(random() % 100) * 2.5f;
      float w = float(random() % 12) * 2.5f, h = float(random() % 12) * 2.5f;
      if (shape == 1) w = 0;
      if (shape == 2) h = 0;
      if (shape == 3) x = -0.0f;
      r = rect(x, y, w, h);
      // Rarely, infinite extents: a far corner that is NaN sorts before the origin.
      if (shape == 3 && random() % 40 == 0) r = rect(-INFINITY, y, INFINITY, h);
      // Now and then a large one, or one reaching before the origin: the R-tree's, among
      // the grid's small ones.
      if (shape == 1 && random() % 4 == 0) r = rect(x - 200, y, float(random() % 300) * 2.5f, h + 2.5f);
      if (shape == 2 && random() % 4 == 0) r = rect(x, y - 100, w + 2.5f, float(random() % 100) * 2.5f);
    }
    earlier.push_back(r);
  }
  return earlier;
}

TEST(BoundsTree, RandomRectanglesMatchABruteForceScan) {
  std::mt19937 random(20240611);
  BoundsTree<ScaledPixels> tree;
  for (int round = 0; round < 3; ++round) {  // clear and reuse the same tree
    tree.clear();
    std::vector<std::pair<Rect, DrawOrder>> earlier;
    for (const Rect& r : random_frame(random, 5000)) {
      DrawOrder expected = reference_order(earlier, r);
      DrawOrder got = tree.insert(r);
      ASSERT_EQ(got, expected) << "round " << round << " insertion " << earlier.size();
      earlier.emplace_back(r, got);
    }
  }
}

// Rectangles inserted in groups take the orders they take one by one, whatever lies beneath
// them, and later ones find them as if inserted one by one. Some carry an order from elsewhere.
TEST(BoundsTree, GroupsTakeTheOrdersOfOneByOne) {
  std::mt19937 random(20261215);
  BoundsTree<ScaledPixels> one_by_one, grouped;
  for (int round = 0; round < 3; ++round) {
    one_by_one.clear();
    grouped.clear();
    std::vector<Rect> frame = random_frame(random, 6000);
    for (size_t i = 0; i < frame.size();) {
      size_t count = std::min<size_t>(frame.size() - i, 1 + random() % 12);  // some past a search's eight
      std::vector<DrawOrder> above(count), expected(count);
      for (size_t k = 0; k < count; ++k) {
        above[k] = random() % 8 == 0 ? DrawOrder(random() % 20) : 0;
        expected[k] = one_by_one.insert(frame[i + k], above[k]);
      }
      std::vector<DrawOrder> got = above;
      grouped.insert_all(std::span(frame.data() + i, count), got);
      ASSERT_EQ(got, expected) << "round " << round << " group at " << i;
      i += count;
    }
  }
}

// A group beside everything earlier is filed in the cells it is searched in, which learn its
// orders (and those of a border over it) only afterwards; a later search that reaches those
// cells with an answer as high as they held before must still look inside them.
TEST(BoundsTree, CellsUnderAGroupLearnItsOrdersAndItsBorders) {
  for (bool border : {false, true}) {
    BoundsTree<ScaledPixels> tree;
    const Rect far = rect(300, 300, 10, 10);
    EXPECT_EQ(tree.insert(far), 1u);
    // In one cell of the grid, beside the first rectangle.
    std::vector<Rect> group = {rect(70, 10, 30, 30), rect(72, 12, 26, 26)};
    std::vector<DrawOrder> orders(2, 0);
    tree.insert_all(group, orders);
    EXPECT_EQ(orders, (std::vector<DrawOrder>{1, 2}));
    DrawOrder group_top = 2;
    if (border) {
      tree.insert_over_member(1, BoundsTree<ScaledPixels>::key_rect(group[1]), 3);
      group_top = 3;
    }
    // In the cell to its left, as high as the group's cell would be without its orders.
    const Rect left = rect(10, 10, 30, 30);
    for (DrawOrder k = 1; k < group_top; ++k) EXPECT_EQ(tree.insert(left), k);
    // The top rectangle and the recent ones far away.
    for (int k = 0; k < 4; ++k) (void)tree.insert(far);
    const Rect across = rect(20, 15, 60, 15);
    EXPECT_EQ(tree.max_overlapping(BoundsTree<ScaledPixels>::key_rect(across)), group_top) << "border " << border;
    EXPECT_EQ(tree.insert(across), group_top + 1) << "border " << border;
  }
}

// A group whose union spans four cells is met in each of them by a later group over the same
// cells; every search, the second one too, must still find what its members tell.
TEST(BoundsTree, AGroupMetInSeveralCellsAnswersEverySearch) {
  BoundsTree<ScaledPixels> one_by_one, grouped;
  const Rect far = rect(600, 600, 10, 10);
  auto insert_both = [&](const Rect& r) {
    EXPECT_EQ(grouped.insert(r), one_by_one.insert(r));
  };
  auto group_both = [&](std::vector<Rect> group, const char* name) {
    std::vector<DrawOrder> expected, got(group.size(), 0);
    for (const Rect& r : group) expected.push_back(one_by_one.insert(r));
    grouped.insert_all(group, got);
    EXPECT_EQ(got, expected) << name;
  };
  insert_both(far);
  // Across the corner where four cells meet, its greatest member in the last cell only.
  group_both({rect(40, 40, 48, 48), rect(44, 44, 8, 8), rect(76, 76, 8, 8)}, "under");
  for (int k = 0; k < 4; ++k) insert_both(far);  // the top and recent rectangles far away
  // Both later groups span the same four cells; the second lies over the first's union but
  // none of its members, so only the first group's members can raise its orders.
  group_both({rect(30, 30, 2, 2), rect(68, 68, 2, 2)}, "first search");
  for (int k = 0; k < 6; ++k) insert_both(far);
  group_both({rect(58, 58, 2, 2), rect(80, 80, 2, 2), rect(96, 96, 2, 2)}, "second search");
}

// The greatest order among earlier rectangles that contain r, as a brute-force scan finds it.
DrawOrder reference_containing(const std::vector<std::pair<Rect, DrawOrder>>& earlier, const Rect& r) {
  auto le = [](ScaledPixels a, ScaledPixels b) { return !(b < a); };
  DrawOrder max = 0;
  for (const auto& [e, order] : earlier) {
    bool contains = le(e.origin.x, r.origin.x) && le(e.origin.y, r.origin.y) && le(r.right(), e.right()) &&
                    le(r.bottom(), e.bottom());
    if (contains && order > max) max = order;
  }
  return max;
}

// Styled boxes as painting makes them: shadows, background and inset shadow in one group, then
// some content, then a border over the background (straight over it when nothing came between). Boxes lie side by side, nested or on each
// other; every order, and what later searches over and around them find, is the brute-force one.
TEST(BoundsTree, BoxGroupsAndTheirBordersAnswerAsOneByOne) {
  std::mt19937 random(20261216);
  BoundsTree<ScaledPixels> tree;
  for (int round = 0; round < 3; ++round) {
    tree.clear();
    std::vector<std::pair<Rect, DrawOrder>> earlier;
    auto check_queries = [&](const Rect& near) {
      for (int q = 0; q < 3; ++q) {
        float dx = float(int(random() % 9) - 4) * 4, dy = float(int(random() % 9) - 4) * 4;
        Rect query = rect(near.origin.x.value + dx, near.origin.y.value + dy, float(random() % 6) * 8,
                          float(random() % 6) * 8);
        auto key = BoundsTree<ScaledPixels>::key_rect(query);
        ASSERT_EQ(tree.max_overlapping(key), reference_order(earlier, query) - 1);
        ASSERT_EQ(tree.max_containing(key), reference_containing(earlier, query));
      }
    };
    for (int box = 0; box < 600; ++box) {
      float w = float(2 + random() % 30) * 4, h = float(2 + random() % 12) * 4;
      float x = float(random() % 60) * 8, y = float(random() % 40) * 8;
      if (box > 0 && random() % 3 == 0) {  // nested in the previous box
        const Rect& parent = earlier[earlier.size() - 1].first;
        x = parent.origin.x.value + 4;
        y = parent.origin.y.value + 4;
      }
      if (random() % 40 == 0) w = 9000;  // wider than the grid takes
      Rect background = rect(x, y, w, h);
      std::vector<Rect> group = {rect(x - 2, y + 2, w + 4, h + 2), background, rect(x, y + 1, w, h)};
      size_t background_member = 1;
      if (random() % 4 == 0) {  // no drop shadow
        group.erase(group.begin());
        background_member = 0;
      }
      std::vector<DrawOrder> orders(group.size(), 0);
      tree.insert_all(group, orders);
      for (size_t i = 0; i < group.size(); ++i) {
        ASSERT_EQ(orders[i], reference_order(earlier, group[i])) << "round " << round << " box " << box;
        earlier.emplace_back(group[i], orders[i]);
      }
      if (random() % 4 == 0) check_queries(background);  // searches keep nothing: the border still follows
      const int glyphs = int(random() % 4);
      for (int glyph = glyphs; glyph > 0; --glyph) {  // content inside the box
        Rect g = rect(x + float(glyph) * 6, y + 2, 6, 10);
        DrawOrder order = tree.insert(g);
        ASSERT_EQ(order, reference_order(earlier, g));
        earlier.emplace_back(g, order);
      }
      const bool over_background = random() % 5 != 0;
      Rect border = over_background ? background : rect(x - 1, y - 1, w + 2, h + 2);
      DrawOrder order = reference_order(earlier, border);
      if (over_background && glyphs == 0 && random() % 2 == 0) {
        // Straight after its group, as a styled box paints it: the border takes the background's place.
        tree.insert_over_member(background_member, BoundsTree<ScaledPixels>::key_rect(border), order);
      } else {
        ASSERT_EQ(tree.insert(border), order) << "round " << round << " border " << box;
      }
      earlier.emplace_back(border, order);
      check_queries(background);
    }
  }
}

// A border straight over any member of a group of any size, then more rectangles over, beside
// and under it: every order, and what searches find, is the brute-force one.
TEST(BoundsTree, BordersOverAnyMemberOfAnyGroupAnswerAsOneByOne) {
  std::mt19937 random(20261217);
  for (size_t size = 2; size <= BoundsTree<ScaledPixels>::GROUP_MAX; ++size) {
    for (size_t member = 0; member < size; ++member) {
      BoundsTree<ScaledPixels> tree;
      std::vector<std::pair<Rect, DrawOrder>> earlier;
      auto insert = [&](const Rect& r) {
        DrawOrder expected = reference_order(earlier, r);
        ASSERT_EQ(tree.insert(r), expected) << "size " << size << " member " << member;
        earlier.emplace_back(r, expected);
      };
      // Something beneath and beside, and boxes painted before in the same cells.
      insert(rect(100, 100, 40, 30));
      insert(rect(60, 96, 30, 10));
      const int boxes = int(random() % 6);
      for (int box = 0; box < boxes; ++box) insert(rect(float(random() % 20) * 8, float(random() % 20) * 8, 24, 16));
      std::vector<Rect> group;
      for (size_t k = 0; k < size; ++k) {
        group.push_back(rect(96 + float(random() % 5) * 2, 98 + float(random() % 5) * 2, float(8 + random() % 30),
                             float(8 + random() % 20)));
      }
      std::vector<DrawOrder> orders(size, 0);
      tree.insert_all(group, orders);
      for (size_t k = 0; k < size; ++k) {
        ASSERT_EQ(orders[k], reference_order(earlier, group[k])) << "size " << size << " member " << member;
        earlier.emplace_back(group[k], orders[k]);
      }
      const DrawOrder border = reference_order(earlier, group[member]);
      tree.insert_over_member(member, BoundsTree<ScaledPixels>::key_rect(group[member]), border);
      earlier.emplace_back(group[member], border);
      for (int q = 0; q < 12; ++q) {
        Rect query = rect(88 + float(random() % 12) * 4, 90 + float(random() % 12) * 4, float(random() % 8) * 6,
                          float(random() % 8) * 6);
        auto key = BoundsTree<ScaledPixels>::key_rect(query);
        ASSERT_EQ(tree.max_overlapping(key), reference_order(earlier, query) - 1) << "size " << size << " member " << member;
        ASSERT_EQ(tree.max_containing(key), reference_containing(earlier, query));
        if (q % 3 == 0) insert(query);
      }
    }
  }
}

}  // namespace zoda_bounds_tree_test
