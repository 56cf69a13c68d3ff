/*
 * Checks how folded line blocks become runs of hidden rows, and how rows map across them.
 * Candidates say which blocks may be folded, and set_folded picks one by its start line and marks
 * the map dirty. A rebuild against the text wrapper then computes the hidden rows that the row
 * mappings use. Edits shift or drop candidates and folds alike, and leave the map dirty until the
 * next rebuild. Most tests use text without a wrap width, so line numbers and wrap rows are the
 * same.
 */
#include "kit/base/input/editor/display_map/fold_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/text/editor/wrap_fixture.h"
#include "zoda_test/expect_fatal.h"

namespace {

using dedo_rive::input::ByteRange;
using dedo_rive::input::FoldMap;
using dedo_rive::input::FoldRange;
using dedo_rive::input::HiddenRange;
using dedo_rive::input::TextWrapper;
using wrap_fixture::WrapApp;

// No line feed follows the last line, since it would begin one more, empty line and put the row
// counts off by one.
std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + (i + 1 < n ? "\n" : "");
  return s;
}

// Copies the span into a vector, which has the equality comparison that EXPECT_EQ needs.
std::vector<FoldRange> list(std::span<const FoldRange> s) { return {s.begin(), s.end()}; }

TEST(FoldMap, FoldRangeOrder) {
  // A block may start and end on the same line; only a reversed one is fatal.
  EXPECT_EQ(FoldRange(3, 3).end_line, 3u);
  EXPECT_FATAL(FoldRange(4, 3), "fold start_line must be <= end_line");
}

TEST(FoldMap, FoldHidesTheLinesBetween) {
  WrapApp t;
  TextWrapper w = t.filled(lines(20), std::nullopt);
  FoldMap folds;
  folds.set_candidates({{3, 10}, {5, 6}, {12, 15}});
  folds.set_folded(3, true);
  EXPECT_TRUE(folds.dirty());
  folds.rebuild(w);
  // The fold 3..10 keeps its first and last lines visible and hides rows 4 to 9, written as the
  // half-open 4..10. The third number counts the rows hidden by earlier runs, here none.
  EXPECT_EQ(std::vector<HiddenRange>(folds.hidden().begin(), folds.hidden().end()), (std::vector<HiddenRange>{{4, 10, 0}}));
  EXPECT_FALSE(folds.is_hidden(3));
  EXPECT_TRUE(folds.is_hidden(4));
  EXPECT_TRUE(folds.is_hidden(9));
  EXPECT_FALSE(folds.is_hidden(10));
  EXPECT_EQ(folds.nearest_visible_display_row(10), 4u) << "line 10 is 6 rows up";
  EXPECT_EQ(folds.display_row_count(), 14u);

  // A block with no line strictly inside hides nothing.
  folds.set_folded(3, false);
  folds.set_folded(5, true);
  folds.rebuild(w);
  EXPECT_TRUE(folds.hidden().empty());
  EXPECT_EQ(folds.display_row_count(), 20u);
}

TEST(FoldMap, TouchingFoldsMakeOneRun) {
  WrapApp t;
  TextWrapper w = t.filled(lines(30), std::nullopt);
  FoldMap folds;
  folds.set_candidates({{2, 6}, {5, 9}, {20, 25}});
  for (size_t line : {2, 5, 20}) folds.set_folded(line, true);
  folds.rebuild(w);
  // Rows 3..6 and 6..9 touch: one run; then 21..25.
  EXPECT_EQ(std::vector<HiddenRange>(folds.hidden().begin(), folds.hidden().end()),
            (std::vector<HiddenRange>{{3, 9, 0}, {21, 25, 6}}));
  // The runs hide 6 and 4 rows, which leaves 20 of the 30 on display.
  EXPECT_EQ(folds.hidden_count(), 10u);

  struct Case {
    size_t wrap_row, display_row;
  };
  // Hidden rows go to the row above their run; rows past the end to the last display row.
  const Case cases[] = {{0, 0}, {2, 2}, {3, 2}, {8, 2}, {9, 3}, {20, 14}, {22, 14}, {25, 15}, {29, 19}, {30, 19}, {99, 19}};
  for (const Case& c : cases) EXPECT_EQ(folds.nearest_visible_display_row(c.wrap_row), c.display_row) << c.wrap_row;
  // Going from a display row to its wrap row and back must give the same row, and must never land
  // on a hidden one.
  for (size_t d = 0; d < folds.display_row_count(); ++d) {
    size_t r = folds.display_row_to_wrap_row(d);
    EXPECT_FALSE(folds.is_hidden(r)) << d;
    EXPECT_EQ(folds.nearest_visible_display_row(r), d);
  }
  // One past the last display row maps to one past the last wrap row, so the end of a half-open
  // row range can be converted as well.
  EXPECT_EQ(folds.display_row_to_wrap_row(20), 30u);
}

TEST(FoldMap, HiddenRowsAreClippedAndMerged) {
  FoldMap folds;
  folds.set_candidates({{0, 1}});
  folds.set_folded(0, true);
  // 2..4, 3..5 and 5..7 overlap or touch and become 2..7, while 8..20 is cut at the 10 rows given.
  // The second run records the 7 - 2 = 5 rows hidden before it. The empty 6..6 adds nothing.
  folds.set_hidden_rows(10, {{8, 20}, {2, 4}, {3, 5}, {6, 6}, {5, 7}});
  EXPECT_EQ(std::vector<HiddenRange>(folds.hidden().begin(), folds.hidden().end()),
            (std::vector<HiddenRange>{{2, 7, 0}, {8, 10, 5}}));
  EXPECT_EQ(folds.total_rows(), 10u);
}

TEST(FoldMap, NothingFoldedCountsRecordedRows) {
  FoldMap folds;
  // No rebuild is needed while nothing is folded: the recorded count gives the last row, 4, to
  // which row 9 is clamped.
  folds.record_wrap_rows(5);
  EXPECT_EQ(folds.nearest_visible_display_row(3), 3u);
  EXPECT_EQ(folds.nearest_visible_display_row(9), 4u);
  EXPECT_EQ(folds.display_row_count(), 5u);
  FoldMap empty;
  // With no rows recorded the answer must be 0; taking one from a count of zero would wrap around.
  EXPECT_EQ(empty.nearest_visible_display_row(9), 0u);
}

TEST(FoldMap, FoldingAndUnfolding) {
  FoldMap folds;
  folds.set_candidates({{4, 9}, {2, 3}, {4, 5}});
  EXPECT_EQ(list(folds.candidates()), (std::vector<FoldRange>{{2, 3}, {4, 9}})) << "the first of equal starts stays";

  WrapApp t;
  TextWrapper w = t.filled(lines(12), std::nullopt);
  // The rebuild clears the dirty flag, so the checks that follow show whether each later call set
  // it.
  folds.rebuild(w);
  EXPECT_FALSE(folds.dirty());
  folds.set_folded(7, true);
  EXPECT_FALSE(folds.dirty()) << "no candidate starts on line 7";
  folds.set_folded(4, true);
  folds.rebuild(w);
  folds.set_folded(4, true);
  EXPECT_FALSE(folds.dirty()) << "already folded";
  folds.set_folded(8, false);
  EXPECT_TRUE(folds.dirty()) << "unfolding what is not folded still asks for a rebuild";
  EXPECT_EQ(list(folds.folded()), (std::vector<FoldRange>{{4, 9}}));

  // New candidates without the fold's line drop it; with it, the fold keeps its own end.
  folds.set_candidates({{4, 11}});
  EXPECT_EQ(list(folds.folded()), (std::vector<FoldRange>{{4, 9}}));
  folds.set_candidates({{2, 3}});
  EXPECT_TRUE(folds.folded().empty());
}

TEST(FoldMap, EditsMoveAndDropBlocks) {
  struct Case {
    const char* name;
    size_t first, last;
    int64_t delta;
    std::vector<FoldRange> folded;
  };
  const Case cases[] = {
      {"an edit inside the block drops it", 5, 5, 0, {{12, 14}}},
      {"an edit on its last line drops it", 8, 8, 1, {{13, 15}}},
      {"two lines inserted above move it down", 1, 1, 2, {{5, 10}, {14, 16}}},
      {"lines removed above move it up", 0, 2, -2, {{1, 6}, {10, 12}}},
      {"an edit below leaves it", 10, 11, 3, {{3, 8}, {15, 17}}},
  };
  for (const Case& c : cases) {
    FoldMap folds;
    folds.set_candidates({{3, 8}, {12, 14}});
    // Both candidates are folded, so one expected list serves for the folds and the candidates.
    folds.set_folded(3, true);
    folds.set_folded(12, true);
    WrapApp t;
    // Without this rebuild the map would still be dirty from set_folded, and the last check in the
    // loop would prove nothing about the edit.
    folds.rebuild(t.filled(lines(20), std::nullopt));
    folds.adjust_folds_for_edit(c.first, c.last, c.delta);
    EXPECT_EQ(list(folds.folded()), c.folded) << c.name;
    EXPECT_EQ(list(folds.candidates()), c.folded) << c.name;
    EXPECT_TRUE(folds.dirty());
  }
}

TEST(FoldMap, MergeCandidatesForAnEdit) {
  FoldMap folds;
  folds.set_candidates({{1, 4}, {6, 8}, {7, 9}, {12, 20}});
  folds.set_folded(6, true);
  // The new list replaces the candidates that start within the edited lines: 6..8 and 7..9 go,
  // 6..7 and 9..11 come in. The new 1..2 starts outside that span, so it is ignored and 1..4
  // stays.
  folds.merge_candidates_for_edit(6, 10, {{9, 11}, {6, 7}, {1, 2}});
  EXPECT_EQ(list(folds.candidates()), (std::vector<FoldRange>{{1, 4}, {6, 7}, {9, 11}, {12, 20}}));
  EXPECT_EQ(list(folds.folded()), (std::vector<FoldRange>{{6, 8}})) << "folds are not touched";
}

TEST(FoldMap, FoldOverLine) {
  FoldMap folds;
  folds.set_candidates({{3, 10}});
  folds.set_folded(3, true);
  EXPECT_FALSE(folds.fold_over_line(3));
  EXPECT_EQ(folds.fold_over_line(5), (FoldRange{3, 10}));
  EXPECT_EQ(folds.fold_over_line(10), (FoldRange{3, 10}));
  EXPECT_FALSE(folds.fold_over_line(11));
}

}  // namespace
