/*
 * Checks how decorations attached to byte ranges follow text edits and how they are found again by
 * range. from_items turns a list into a collection with a search index beside the items, and a set
 * holds several collections under numeric keys. adjust_for_edit then moves, stretches or drops
 * ranges across the set, and must keep items and index in step. Ranges are half-open, so ranges
 * that only touch do not overlap. The randomised test compares the index with a plain scan after
 * each edit.
 */
#include "kit/base/input/editor/decorations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using dedo_rive::input::DecorationCollection;
using dedo_rive::input::DecorationCollections;
using dedo_rive::input::RangeDecoration;
using dedo_rive::input::TextDecoration;
using zoda::IndexRange;

// The bounds are passed on unchecked, so tests can also build empty and reversed ranges.
RangeDecoration deco(size_t start, size_t end, bool framed = false) { return {{start, end}, std::nullopt, framed}; }

// Both overloads keep the order of their input, so comparing the result checks the order of the
// items as well as their ranges.
std::vector<IndexRange> ranges_of(const std::vector<const RangeDecoration*>& items) {
  std::vector<IndexRange> out;
  for (const RangeDecoration* d : items) out.push_back(d->range);
  return out;
}

std::vector<IndexRange> ranges_of(const DecorationCollection<RangeDecoration>& c) {
  std::vector<IndexRange> out;
  for (const RangeDecoration& d : c.items) out.push_back(d.range);
  return out;
}

TEST(Decorations, EditsMoveStretchOrDropARange) {
  struct Case {
    const char* name;
    IndexRange replaced;
    size_t inserted;
    std::optional<IndexRange> after;  // none: removed
  };
  // Each case edits one item at 5..10. A bound after the replaced text shifts by the change in
  // length: for {3, 8} with 2 bytes, the end becomes 10 - 5 + 2 = 7. A start inside the replaced
  // text moves to its beginning, here 3, and an end inside it moves to the end of the new text:
  // {7, 12} with 3 bytes gives 7 + 3 = 10. When both bounds meet, the item is removed.
  const Case cases[] = {
      {"insertion at the start goes before it", {5, 5}, 3, IndexRange{8, 13}},
      {"insertion at the end stays outside", {10, 10}, 3, IndexRange{5, 10}},
      {"insertion inside extends it", {7, 7}, 3, IndexRange{5, 13}},
      {"replacement over the start", {3, 8}, 2, IndexRange{3, 7}},
      {"replacement over the end covers the new text", {7, 12}, 3, IndexRange{5, 10}},
      {"deletion of all of it", {3, 12}, 0, std::nullopt},
      {"replacement of all of it covers the new text", {3, 12}, 3, IndexRange{3, 6}},
      {"deletion of its exact range", {5, 10}, 0, std::nullopt},
      {"deletion before it", {0, 5}, 0, IndexRange{0, 5}},
      {"replacement before it, longer", {1, 3}, 6, IndexRange{9, 14}},
      {"edit at its end", {10, 12}, 5, IndexRange{5, 10}},
      {"edit after it", {20, 25}, 0, IndexRange{5, 10}},
      {"deletion inside it", {6, 8}, 0, IndexRange{5, 8}},
      {"a reversed range is an insertion at its start", {7, 4}, 2, IndexRange{5, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecorationCollections<RangeDecoration> set;
    // A new set for each case keeps one edit from affecting the next.
    set.collections[1] = DecorationCollection<RangeDecoration>::from_items({deco(5, 10)});
    set.adjust_for_edit(c.replaced, c.inserted);
    const DecorationCollection<RangeDecoration>& after = set.collections.at(1);
    if (c.after) {
      EXPECT_EQ(ranges_of(after), (std::vector<IndexRange>{*c.after}));
      // The index holds its own copy of range ends, so an edit has to update it too. With a single
      // item the root maximum is simply that item's end.
      EXPECT_EQ(after.index.root_max_end(), c.after->end);
    } else {
      EXPECT_TRUE(after.items.empty());
      // When the last item goes, both index arrays must empty with it, or an entry left in `order`
      // would point past the end of `items`.
      EXPECT_TRUE(after.index.order.empty());
      EXPECT_TRUE(after.index.max_end.empty());
    }
  }
}

TEST(Decorations, ShiftsSaturateInsteadOfWrapping) {
  constexpr size_t kMax = SIZE_MAX;
  DecorationCollections<RangeDecoration> set;
  set.collections[1] = DecorationCollection<RangeDecoration>::from_items({deco(kMax - 4, kMax - 2)});
  // With wrapping arithmetic the range would turn into 5..7, a plausible decoration near the start
  // of the text.
  set.adjust_for_edit({0, 0}, 10);
  // Both ends pin at the largest value, so the range becomes empty and goes.
  EXPECT_TRUE(set.collections.at(1).items.empty());
}

TEST(Decorations, IntersectingReportsEachItemOnceInKeyOrder) {
  DecorationCollections<RangeDecoration> set;
  // Keys inserted out of order; items of a collection in no particular order.
  set.collections[7] = DecorationCollection<RangeDecoration>::from_items({deco(40, 50), deco(0, 4)});
  set.collections[2] = DecorationCollection<RangeDecoration>::from_items({deco(30, 35), deco(10, 20), deco(2, 3)});

  struct Case {
    const char* name;
    std::vector<IndexRange> query;
    std::vector<IndexRange> found;
  };
  // The queries {20, 30} and {4, 10} border on several items but share no byte with them, so
  // nothing is found. Within a collection the result follows item position, not start: 30..35
  // comes before 10..20.
  const Case cases[] = {
      {"two queries touching one item", {{12, 13}, {15, 18}}, {{10, 20}}},
      {"both collections, lower key first", {{0, 100}}, {{30, 35}, {10, 20}, {2, 3}, {40, 50}, {0, 4}}},
      {"ends and starts only touching", {{20, 30}, {4, 10}}, {}},
      {"an empty query range", {{12, 12}}, {}},
      {"no query ranges", {}, {}},
      {"queries out of order, items in item order", {{45, 46}, {1, 2}}, {{40, 50}, {0, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ranges_of(set.intersecting(c.query)), c.found);
  }
}

// The index answers as a scan of every item would, before and after a run of edits that move,
// merge and drop items: `order` stays sorted and `max_end` right for every subtree.
TEST(Decorations, IndexAgreesWithAScanThroughEdits) {
  // The seed is fixed, so each run sees the same sequence and a failure can be repeated. The
  // multiplication wraps, which is defined for unsigned types. `bound` must not be zero, since it
  // is the divisor.
  uint64_t seed = 0x9e3779b97f4a7c15ull;
  auto next = [&](size_t bound) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<size_t>((seed >> 33) % bound);
  };
  std::vector<RangeDecoration> items;
  for (int i = 0; i < 300; ++i) {
    size_t start = next(2000);
    // The added 1 keeps each range non-empty, as from_items would drop an empty one. One item in
    // ten may be up to 400 bytes long, so it can reach over many later starts, the case that a
    // search by start alone would miss.
    items.push_back(deco(start, start + 1 + next(i % 10 == 0 ? 400 : 20)));
  }
  DecorationCollections<RangeDecoration> set;
  set.collections[3] = DecorationCollection<RangeDecoration>::from_items(items);

  // An ASSERT in here returns from the lambda alone, so later rounds still run after a failure;
  // the trace tells which round it was.
  auto check = [&](int round) {
    SCOPED_TRACE(round);
    const DecorationCollection<RangeDecoration>& c = set.collections.at(3);
    ASSERT_EQ(c.index.order.size(), c.items.size());
    // Equal starts are allowed, so neighbours are compared with less-or-equal.
    for (size_t i = 1; i < c.index.order.size(); ++i)
      ASSERT_LE(c.items[c.index.order[i - 1]].range.start, c.items[c.index.order[i]].range.start);
    for (int q = 0; q < 40; ++q) {
      // `b` can equal `a`, and such an empty query must find nothing; the scan below tests `a < b`
      // for that reason.
      size_t a = next(2500), b = a + next(q % 4 == 0 ? 300 : 15);
      std::vector<size_t> expected;
      for (size_t i = 0; i < c.items.size() && a < b; ++i)
        if (c.items[i].range.start < b && c.items[i].range.end > a) expected.push_back(i);
      ASSERT_EQ(c.overlapping({a, b}), expected) << a << ".." << b;
    }
  };
  check(-1);
  for (int round = 0; round < 60; ++round) {
    size_t start = next(2200);
    // Every third round is a pure insertion. Of the others, those divisible by 7 may replace up to
    // 499 bytes, enough to swallow whole items.
    size_t end = start + (round % 3 == 0 ? 0 : next(round % 7 == 0 ? 500 : 30));
    set.adjust_for_edit({start, end}, next(4) == 0 ? 0 : next(50));
    check(round);
  }
  // Without this check the run could pass without ever exercising removal from the index.
  EXPECT_LT(set.collections.at(3).items.size(), items.size());  // some were swallowed on the way
}

TEST(Decorations, CollectionsEndingBeforeAnEditStayAsTheyAre) {
  DecorationCollections<TextDecoration> set;
  set.collections[1] = DecorationCollection<TextDecoration>::from_items({{{0, 4}, {}}, {{2, 6}, {}}});
  set.collections[2] = DecorationCollection<TextDecoration>::from_items({{{8, 12}, {}}});
  // The item 2..6 ends exactly where the edit begins and so stays put. The item 8..12 starts
  // inside the replaced text, so its start moves to 6 and its end to 12 - 3 + 1 = 10.
  set.adjust_for_edit({6, 9}, 1);
  EXPECT_EQ(set.collections.at(1).items[0].range, (IndexRange{0, 4}));
  EXPECT_EQ(set.collections.at(1).items[1].range, (IndexRange{2, 6}));
  EXPECT_EQ(set.collections.at(2).items[0].range, (IndexRange{6, 10}));
}

TEST(Decorations, EmptyRangesAreNotKept) {
  // The empty 4..4 and the reversed 9..2 are both dropped. Positions count the kept items, so 3..9
  // is found as item 0 although it was second in the list.
  auto c = DecorationCollection<RangeDecoration>::from_items({deco(4, 4), deco(3, 9), deco(9, 2)});
  EXPECT_EQ(ranges_of(c), (std::vector<IndexRange>{IndexRange{3, 9}}));
  EXPECT_EQ(c.overlapping(IndexRange{4, 5}), (std::vector<size_t>{0}));
}

}  // namespace
