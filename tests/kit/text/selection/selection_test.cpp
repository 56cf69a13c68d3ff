// The selection list and its merge, click ranges, and the operations that add cursors, build a
// column block and follow a drag.
#include "kit/base/input/base/selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/base/input/base/cursor.h"
#include "kit/base/input/base/rope.h"
#include "kit/base/input/base/undo_manager.h"
#include "kit/base/text_boundary/text_boundary.h"
#include "tests/kit/text/selection/fake_display.h"

namespace {

using dedo_rive::input::ByteRange;
using dedo_rive::input::ColumnarAnchor;
using dedo_rive::input::CursorState;
using dedo_rive::input::CursorText;
using dedo_rive::input::PixelPoint;
using dedo_rive::input::PointerHit;
using dedo_rive::input::PreferredColumn;
using dedo_rive::input::Rope;
using dedo_rive::input::Selection;
using dedo_rive::input::Selections;
using dedo_rive::input::SortedTokenRanges;
using dedo_rive::input::TextSelector;
using dedo_rive::input::UndoManager;
using selection_test::FakeDisplay;
using selection_test::FakeLayout;
namespace in = dedo_rive::input;
namespace tb = dedo_rive::text_boundary;

// The helper takes the id first and the goal last, while Selection itself is filled goal first.
// Equal start and end give a bare cursor, so sel(0, 5, 5) is a cursor at 5.
Selection sel(size_t id, size_t start, size_t end, bool reversed = false,
              std::optional<PreferredColumn> goal = std::nullopt) {
  return Selection{goal, id, start, end, reversed};
}

// The state a test's operations change.
struct Harness {
  Selections selections;
  UndoManager history;
  std::optional<Selection> anchor;
  bool affinity = false;
  // Operations receive only this member, and the tests then read the outcome from selections,
  // history and anchor, so it has to stay tied to the members of the same Harness.
  CursorState state{selections, history, anchor, affinity};
};

}  // namespace

TEST(Selections, StartAsOneCursorAndNeverEmpty) {
  Selections s;
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s.active(), sel(0, 0, 0));
  EXPECT_EQ(s.next_id(), 1u);
  // An empty list still leaves one selection, which is why active() needs no emptiness check.
  s.replace_all({});
  EXPECT_EQ(s.size(), 1u);
  // Ids of an installed list are never handed out again.
  s.replace_all({sel(7, 1, 2)});
  EXPECT_EQ(s.take_id(), 8u);
  // A list restored by undo keeps its ids, and new ones stay clear of them.
  s.replace_all({sel(9, 0, 0), sel(3, 4, 4)});
  // The next id follows the largest id in the list, not the last one: 9 and 3 give 10.
  EXPECT_EQ(s.take_id(), 10u);
}

TEST(Selections, MergePutsTheActiveSelectionBackInFront) {
  const PreferredColumn goal{10, 1};
  struct Case {
    const char* name;
    std::vector<Selection> in;
    std::vector<Selection> want;
  };
  // In each input the first entry is the active one. Ranges that share an end point join (0-4 and
  // 4-6 give 0-6), while a gap of one offset keeps them apart. The active selection's id survives
  // a join even when the other range is the larger, as when cursor 4 is swallowed by 0-9. The goal
  // is dropped once the joined range differs from the active one, and kept when it does not. In
  // the swap case the order by start is 1, 4, 6, 9; exchanging the active 9 with the first entry
  // gives 9, 4, 6, 1, where a rotation would give 9, 1, 4, 6.
  for (const Case& c : std::vector<Case>{
           {"equal cursors", {sel(0, 5, 5), sel(1, 3, 3), sel(2, 3, 3)}, {sel(0, 5, 5), sel(1, 3, 3)}},
           {"touching", {sel(0, 0, 4), sel(1, 4, 6)}, {sel(0, 0, 6)}},
           {"apart", {sel(0, 0, 4), sel(1, 5, 6)}, {sel(0, 0, 4), sel(1, 5, 6)}},
           {"active joins, keeps id and orientation",
            {sel(0, 2, 8, true, goal), sel(1, 0, 3)},
            {sel(0, 0, 8, true)}},
           {"active swapped, not rotated",
            {sel(3, 9, 9), sel(0, 1, 1), sel(1, 4, 4), sel(2, 6, 6)},
            {sel(3, 9, 9), sel(1, 4, 4), sel(2, 6, 6), sel(0, 1, 1)}},
           {"identical ranges keep the goal",
            {sel(1, 2, 4, false, goal), sel(0, 2, 4, false)},
            {sel(1, 2, 4, false, goal)}},
           {"a range swallows a cursor", {sel(4, 3, 3), sel(1, 0, 9)}, {sel(4, 0, 9)}},
           {"one selection", {sel(0, 2, 3, false, goal)}, {sel(0, 2, 3, false, goal)}},
       }) {
    // A new list for each case, so ids taken in by one case cannot affect the next.
    Selections s;
    s.replace_all(c.in);
    s.merge_overlapping();
    EXPECT_EQ(std::vector<Selection>(s.all().begin(), s.all().end()), c.want) << c.name;
  }
}

TEST(TextBoundary, ClassesAndBoundedRuns) {
  struct Case {
    const char* text;
    size_t offset;
    std::optional<ByteRange> want;
  };
  // Offsets count bytes, and the character that begins at the offset decides the class: offset 7
  // is the space after foo_bar, so the result is the space and not the word before it. An offset
  // equal to the length has no character and gives no range. A carriage return and a line feed are
  // two separate ranges.
  for (const Case& c : std::vector<Case>{
           {"foo_bar baz", 2, ByteRange{0, 7}},
           {"foo_bar baz", 7, ByteRange{7, 8}},
           {"foo_bar baz", 9, ByteRange{8, 11}},
           {"foo_bar baz", 11, std::nullopt},
           {"a,b", 1, ByteRange{1, 2}},
           {"a,,b", 1, ByteRange{1, 2}},  // other characters stand alone
           {"x\r\ny", 1, ByteRange{1, 2}},
           {"x\r\ny", 2, ByteRange{2, 3}},
           {"a \t\xC2\xA0 b", 2, ByteRange{1, 6}},        // spaces, a tab and a no-break space
           {"\xD0\xBF\xD1\x80\xD0\xB8 ok", 2, ByteRange{0, 6}},  // Cyrillic
           {"na\xC3\xAF" "ve!", 1, ByteRange{0, 6}},
           {"\xE2\x82\xAC\xE2\x82\xAC", 3, ByteRange{3, 6}},
           {"a\xE2\x82\xAC" "b", 2, ByteRange{1, 4}},  // inside a character: from its start
       }) {
    EXPECT_EQ(TextSelector::word_range(Rope(c.text), c.offset), c.want) << c.text << " @" << c.offset;
  }
  // At most 128 characters are looked at on each side.
  std::string run(300, 'a');
  // The character at the offset comes on top of the 128 on each side, so the range is 22 to 279,
  // which is 257 characters.
  EXPECT_EQ(TextSelector::word_range(Rope(run), 150), (ByteRange{150 - 128, 151 + 128}));
  // The left side stops early at the start of the text, and the unused part of its limit is not
  // passed to the right side: the end is still 11 + 128 = 139.
  EXPECT_EQ(TextSelector::word_range(Rope(run), 10), (ByteRange{0, 11 + 128}));
}

TEST(TextSelector, LineRange) {
  Rope rope("ab\ncd\r\n\nlast");
  // The range leaves out the line feed but keeps a carriage return: "cd\r" is 3 to 6. Offset 6,
  // the line feed itself, belongs to the line it ends. Offset 7 is the empty line, and 99 is past
  // the end and falls back to the last line.
  for (auto [offset, want] : std::vector<std::pair<size_t, ByteRange>>{
           {0, {0, 2}}, {2, {0, 2}}, {3, {3, 6}}, {6, {3, 6}}, {7, {7, 7}}, {8, {8, 12}}, {99, {8, 12}}})
    EXPECT_EQ(TextSelector::line_range(rope, offset), want) << offset;
}

TEST(SelectWord, SelectsTheWordAsTheOnlySelection) {
  Rope rope("foo bar baz");
  Harness h;
  // The active selection carries a reversed flag and a goal, to show that both outlive the change
  // of range along with the id; the second selection has to disappear.
  h.selections.replace_all({sel(3, 1, 1, true, PreferredColumn{5, 1}), sel(4, 9, 9)});
  CursorText text{rope};
  ASSERT_TRUE(in::select_word(text, h.state, 5));
  EXPECT_EQ(std::vector<Selection>(h.selections.all().begin(), h.selections.all().end()),
            (std::vector<Selection>{sel(3, 4, 7, true, PreferredColumn{5, 1})}));
  EXPECT_EQ(h.anchor, h.selections.active());
  EXPECT_TRUE(h.history.break_coalescing);

  // No word at the end of the text: nothing changes.
  Harness end;
  EXPECT_FALSE(in::select_word(text, end.state, 11));
  EXPECT_FALSE(end.anchor);
  EXPECT_FALSE(end.history.break_coalescing);

  // A masked field selects everything; a word cut by a token widens over it.
  Harness masked;
  CursorText masked_text{rope, nullptr, nullptr, nullptr, true};
  ASSERT_TRUE(in::select_word(masked_text, masked.state, 5));
  // The whole text, 0 to 11, although the word at offset 5 is only 4 to 7.
  EXPECT_EQ(masked.selections.active().range(), (ByteRange{0, 11}));
  std::vector<ByteRange> spans{{6, 9}};
  SortedTokenRanges tokens(spans);
  Harness tok;
  ASSERT_TRUE(in::select_word(CursorText{rope, &tokens}, tok.state, 5));
  // The token 6-9 cuts "bar" (4-7), so the end moves from 7 to 9. That end now lies inside "baz",
  // and the range is not widened again to the end of that word.
  EXPECT_EQ(tok.selections.active().range(), (ByteRange{4, 9}));
}

TEST(AddCursorAt, AppendsUnlessTheOffsetIsTaken) {
  Rope rope("0123456789\nabc");
  FakeDisplay display(rope, 0);
  // Only row 0 is laid out, so a cursor on row 1 has no pixel position to take a goal from.
  FakeLayout layout(display, {0});
  CursorText text{rope, nullptr, &display, &layout};
  Harness h;
  h.selections.replace_all({sel(0, 2, 5), sel(1, 8, 8)});
  // The start of a range, its inside and an existing cursor all count as taken. A refusal must
  // also leave undo coalescing alone.
  for (size_t taken : {2u, 4u, 8u}) {
    EXPECT_FALSE(in::add_cursor_at(text, h.state, taken)) << taken;
    EXPECT_FALSE(h.history.break_coalescing);
  }
  ASSERT_TRUE(in::add_cursor_at(text, h.state, 5));  // the very end of a selection
  ASSERT_TRUE(in::add_cursor_at(text, h.state, 12));  // a row that was not laid out
  EXPECT_TRUE(h.history.break_coalescing);
  // New cursors go to the end of the list, so the active selection stays first. The cursor at 5 is
  // not merged with 2-5 although they touch. It gets the goal {50, 5} from the laid-out row, while
  // the one at 12 gets none.
  std::vector<Selection> want{sel(0, 2, 5), sel(1, 8, 8), sel(2, 5, 5, false, PreferredColumn{50, 5}), sel(3, 12, 12)};
  EXPECT_EQ(std::vector<Selection>(h.selections.all().begin(), h.selections.all().end()), want);
  // An offset inside a character lands on its start.
  Rope euro("a\xE2\x82\xAC" "b");
  Harness e;
  ASSERT_TRUE(in::add_cursor_at(CursorText{euro}, e.state, 2));
  EXPECT_EQ(e.selections.all()[1].range(), (ByteRange{1, 1}));
}

TEST(AddCursorVertical, AddsOneRowAwayAndSkipsTakenTargets) {
  // Three lines of ten, then a short one.
  Rope rope("0123456789\nabcdefghij\nABCDEFGHIJ\nxy");
  FakeDisplay display(rope, 0);
  FakeLayout layout(display, {0, 1, 2, 3});
  CursorText text{rope, nullptr, &display, &layout};

  Harness up;
  up.selections.replace_all({sel(0, 3, 3), sel(1, 7, 9)});
  EXPECT_EQ(in::add_cursor_vertical(text, up.state, -1), std::nullopt);  // all on the first row
  EXPECT_EQ(up.selections.size(), 2u);

  Harness down;
  // The rows start at 0, 11, 22 and 33. One row down, 3 leads to 14 and 14 leads to 25, both
  // already taken. Only 25 yields a new cursor: its goal column 8 is past the end of "xy", so it
  // lands on 35, and the new cursor inherits the goal unchanged.
  down.selections.replace_all({sel(0, 14, 14), sel(1, 3, 3), sel(2, 25, 25, false, PreferredColumn{80, 8})});
  EXPECT_EQ(in::add_cursor_vertical(text, down.state, 1), std::optional<size_t>(35));
  std::vector<Selection> want{sel(0, 14, 14), sel(1, 3, 3), sel(2, 25, 25, false, PreferredColumn{80, 8}),
                              sel(3, 35, 35, false, PreferredColumn{80, 8})};
  EXPECT_EQ(std::vector<Selection>(down.selections.all().begin(), down.selections.all().end()), want);

  // Two cursors whose targets coincide give one new cursor.
  Harness same;
  // Columns 4 and 7 of the third row both end up at 35, the end of the short last row.
  same.selections.replace_all({sel(0, 26, 26), sel(1, 29, 29)});
  EXPECT_EQ(in::add_cursor_vertical(text, same.state, 1), std::optional<size_t>(35));
  EXPECT_EQ(same.selections.size(), 3u);
  EXPECT_TRUE(same.history.break_coalescing);
}

TEST(ColumnarSelection, OneSelectionPerRowTopRowActive) {
  // Rows 0..5; rows 3 and 4 are shorter than the block's left column.
  Rope rope("row0 text\nrow1 text\nrow2 text\nr3\n\nrow5 text\nrow6");
  FakeDisplay display(rope, 0);
  CursorText text{rope, nullptr, &display};
  Harness h;
  h.selections.replace_all({sel(0, 3, 3), sel(1, 8, 8)});
  size_t row5 = rope.line_start_offset(5), row2 = rope.line_start_offset(2);
  // The block is drawn upwards, from column 7 of row 5 to column 5 of row 2. The corners are put
  // in order first, so the selections run from the top row down and none is reversed.
  in::build_columnar_selection(text, h.state, row5 + 7, 0, row2 + 5, 0);
  std::vector<ByteRange> got;
  for (const Selection& s : h.selections.all()) {
    got.push_back(s.range());
    EXPECT_FALSE(s.reversed);
    EXPECT_FALSE(s.preferred_column);
  }
  // Row 3 ends at 32 and row 4 is empty at 33. Both stop short of column 5, so each contributes an
  // empty selection at its line end instead of being skipped.
  EXPECT_EQ(got, (std::vector<ByteRange>{{row2 + 5, row2 + 7}, {32, 32}, {33, 33}, {row5 + 5, row5 + 7}}));
  // Ids 0 and 1 were in the replaced list, so the first row of the block gets 2.
  EXPECT_EQ(h.selections.active().id, 2u);
  EXPECT_TRUE(h.history.break_coalescing);

  // Columns past the line's end widen the block; the same point gives one empty selection.
  Harness past;
  in::build_columnar_selection(text, past.state, 2, 0, 30 + 2, 4);  // row 3 "r3", 4 columns past its end
  EXPECT_EQ(past.selections.size(), 4u);
  // Offset 32 is column 2 of row 3, and the 4 extra columns make the block's right edge column 6.
  // Row 0 is long enough to be selected from 2 to 6.
  EXPECT_EQ(past.selections.active().range(), (ByteRange{2, 6}));
  Harness one;
  in::build_columnar_selection(CursorText{rope}, one.state, 12, 0, 12, 0);
  ASSERT_EQ(one.selections.size(), 1u);
  EXPECT_EQ(one.selections.active().range(), (ByteRange{12, 12}));
}

TEST(Drag, FollowsThePointerOnlyWhileSelecting) {
  Rope rope("0123456789\nabcdefghij\nABCDEFGHIJ");
  FakeDisplay display(rope, 0);
  FakeLayout layout(display, {0, 1, 2});
  CursorText text{rope, nullptr, &display, &layout};
  auto resolve = [](PixelPoint p) {
    // A character is 10 wide and a row 20 high, and a line takes 11 offsets with its line feed.
    // For the point below, 45 / 10 gives 4 and 25 / 20 gives 1, so the offset is 4 + 11 = 15.
    return PointerHit{size_t(p.x.value / 10) + 11 * size_t(p.y.value / 20), false, 0};
  };
  const PixelPoint at{zoda::Pixels(45), zoda::Pixels(25)};  // offset 15

  struct Case {
    bool focused, selecting, laid_out;
    bool acts;
  };
  // The first case meets all three conditions; each of the others switches off one of them.
  for (Case c : {Case{true, true, true, true}, {false, true, true, false}, {true, false, true, false}, {true, true, false, false}}) {
    Harness h;
    h.selections.replace_all({sel(0, 2, 2)});
    std::optional<PixelPoint> last;
    // A copy, so that removing the layout for one case does not carry over to the next.
    CursorText t = text;
    if (!c.laid_out) t.layout = nullptr;
    EXPECT_EQ(in::drag_pointer_move(t, h.state, at, c.focused, c.selecting, std::nullopt, last, resolve), c.acts);
    // A refused move must not record a position either, since the auto-scroll step would act on
    // it.
    EXPECT_EQ(last.has_value(), c.acts);
    EXPECT_EQ(h.selections.active().range(), (c.acts ? ByteRange{2, 15} : ByteRange{2, 2}));
  }

  // During a column drag the move only records the position; the auto-scroll step rebuilds the block.
  Harness col;
  std::optional<PixelPoint> last;
  std::optional<ColumnarAnchor> anchor = ColumnarAnchor{2, 0};
  EXPECT_TRUE(in::drag_pointer_move(text, col.state, at, true, true, anchor, last, resolve));
  EXPECT_EQ(col.selections.active().range(), (ByteRange{0, 0}));
  // This depends on the position the move above stored in last. The anchor is column 2 of row 0
  // and the pointer column 4 of row 1, which gives 2-4 and 13-15.
  EXPECT_TRUE(in::drag_auto_scroll_step(text, col.state, anchor, last, resolve));
  ASSERT_EQ(col.selections.size(), 2u);
  EXPECT_EQ(col.selections.active().range(), (ByteRange{2, 4}));
  EXPECT_EQ(col.selections.all()[1].range(), (ByteRange{13, 15}));
  // Without a recorded position the step does nothing; without a column anchor it extends.
  Harness plain;
  EXPECT_FALSE(in::drag_auto_scroll_step(text, plain.state, std::nullopt, std::nullopt, resolve));
  // The position left from the column drag is reused here. With no column anchor, the starting
  // cursor at 0 is extended to the pointer's offset 15.
  EXPECT_TRUE(in::drag_auto_scroll_step(text, plain.state, std::nullopt, last, resolve));
  EXPECT_EQ(plain.selections.active().range(), (ByteRange{0, 15}));
}
