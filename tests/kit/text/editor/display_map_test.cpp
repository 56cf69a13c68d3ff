#include "kit/base/input/editor/display_map/display_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/text/editor/wrap_fixture.h"

namespace {

using dedo_rive::input::ByteRange;
using dedo_rive::input::DisplayMap;
using dedo_rive::input::FoldRange;
using dedo_rive::input::Rope;
using wrap_fixture::WrapApp;
using zoda::Pixels;
using Pos = std::pair<size_t, size_t>;

// Twenty lines "line N"; line 12 is long enough to wrap into three rows at 70 px.
std::string text_with_long_line() {
  std::string s;
  for (int i = 0; i < 20; ++i) {
    s += i == 12 ? "aaaaaaaaa bbbbbbbbb ccccc" : "line " + std::to_string(i);
    if (i + 1 < 20) s += "\n";
  }
  return s;
}

struct Field {
  WrapApp t;
  DisplayMap map{wrap_fixture::mono(), wrap_fixture::kSize, Pixels(70)};
  std::string text;

  explicit Field(std::string initial) : text(std::move(initial)) {
    t.with([&](zoda::App& cx) { map.on_text_changed(Rope(text), {0, 0}, text, cx); });
  }
  // The edit routine's order: folds with the old text, then the wrapper and the fold update.
  void edit(ByteRange range, const std::string& inserted) {
    Rope before(text);
    text.replace(range.start, range.end - range.start, inserted);
    map.adjust_folds_for_edit(before, range, inserted);
    t.with([&](zoda::App& cx) { map.on_text_changed(Rope(text), range, inserted, cx); });
  }
  void fold(size_t start, size_t end) {
    std::vector<FoldRange> c(map.folds().candidates().begin(), map.folds().candidates().end());
    c.push_back({start, end});
    map.folds().set_candidates(std::move(c));
    map.folds().set_folded(start, true);
    map.sync_folds();
  }
};

TEST(DisplayMap, WithoutFoldsDisplayRowsAreWrapRows) {
  Field f(text_with_long_line());
  EXPECT_EQ(f.map.display_row_count(), 22u);
  EXPECT_EQ(f.map.buffer_pos_to_display_pos(3, 2), (Pos{3, 2}));
  EXPECT_EQ(f.map.buffer_pos_to_display_pos(12, 12), (Pos{13, 2}));
  EXPECT_EQ(f.map.buffer_pos_to_display_pos(99, 99), (Pos{21, 7})) << "clamped to the last line's end";
  EXPECT_EQ(f.map.buffer_line_to_display_row_range(12), (ByteRange{12, 15}));
  EXPECT_EQ(f.map.buffer_line_to_display_row(13), 15u);
  EXPECT_EQ(f.map.buffer_line_to_display_row(40), 21u) << "past the end: the last row";
  EXPECT_EQ(f.map.wrap_row_to_display_row(30), 21u);
  // A row at or past the recorded row count goes to the last row, column 0.
  f.map.folds().record_wrap_rows(5);
  EXPECT_EQ(f.map.buffer_pos_to_display_pos(12, 3), (Pos{4, 0}));
  EXPECT_EQ(f.map.buffer_pos_to_display_pos(2, 3), (Pos{2, 3}));
}

TEST(DisplayMap, FoldedLinesMapToTheFoldStart) {
  Field f(text_with_long_line());
  f.fold(3, 10);
  EXPECT_EQ(f.map.display_row_count(), 16u);
  // A caret on line 5 inside the fold shows at the fold's first line, column 0.
  EXPECT_EQ(f.map.buffer_pos_to_display_pos(5, 3), (Pos{3, 0}));
  EXPECT_EQ(f.map.buffer_line_to_display_row(5), 3u);
  EXPECT_FALSE(f.map.buffer_line_to_display_row_range(5));
  EXPECT_FALSE(f.map.buffer_line_visible(5));
  EXPECT_EQ(f.map.visible_wrap_row_count_for_line(5), 0u);
  EXPECT_EQ(f.map.buffer_line_to_display_row(10), 4u);
  // The wrapped line below moves up by the six hidden rows.
  EXPECT_EQ(f.map.buffer_line_to_display_row_range(12), (ByteRange{6, 9}));
  EXPECT_EQ(f.map.visible_wrap_row_count_for_line(12), 3u);
  EXPECT_EQ(f.map.display_row_to_wrap_row(6), 12u);
  EXPECT_EQ(f.map.fold_over_line(7), (FoldRange{3, 10}));
  // Rows stay wrap rows for the point mappings: the second row of line 12 is wrap row 13.
  EXPECT_EQ(f.map.display_point_to_offset(13, 4), f.map.wrapper().text().line_to_offset(12) + 14);
  EXPECT_EQ(f.map.offset_to_display_point_with_affinity(f.map.wrapper().text().line_to_offset(12) + 10, true).row, 12u);
}

TEST(DisplayMap, EditsMoveFolds) {
  struct Case {
    const char* name;
    ByteRange range;  // in line 1 ("line 1" starts at 7) and line 2
    std::string inserted;
    std::vector<FoldRange> folded;
  };
  const Case cases[] = {
      {"two line feeds inserted above", {7, 7}, "\n\n", {{5, 10}}},
      {"a line joined and one split: no change", {9, 16}, "\n", {{3, 8}}},
      {"an edit inside the block drops it", {30, 31}, "", {}},
  };
  for (const Case& c : cases) {
    Field f(text_with_long_line());
    f.fold(3, 8);
    f.edit(c.range, c.inserted);
    EXPECT_EQ(std::vector<FoldRange>(f.map.folds().folded().begin(), f.map.folds().folded().end()), c.folded) << c.name;
    if (!c.folded.empty()) EXPECT_FALSE(f.map.folds().dirty()) << "rebuilt with the new rows";
  }
}

TEST(DisplayMap, WithoutFoldsAnEditOnlyRecordsTheRows) {
  Field f("one\ntwo");
  f.edit({3, 3}, "\nthree");
  EXPECT_TRUE(f.map.folds().candidates().empty());
  EXPECT_EQ(f.map.folds().last_wrap_rows(), 3u);
  EXPECT_TRUE(f.map.folds().dirty());
  EXPECT_EQ(f.map.display_row_count(), 3u);
}

TEST(DisplayMap, LayoutChanges) {
  Field f(text_with_long_line());
  f.fold(3, 10);
  const int before = f.t.shaping_calls();
  f.t.with([&](zoda::App& cx) { f.map.on_layout_changed(Pixels(70), cx); });
  EXPECT_EQ(f.t.shaping_calls(), before) << "the same width does no wrapping";
  f.t.with([&](zoda::App& cx) { f.map.on_layout_changed(std::nullopt, cx); });
  EXPECT_EQ(f.map.display_row_count(), 14u);
  EXPECT_EQ(f.map.buffer_line_to_display_row_range(12), (ByteRange{6, 7}));
}

}  // namespace
