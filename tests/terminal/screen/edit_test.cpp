// Editing operations: line feed and scrolling inside margins, inserting and deleting lines
// and blanks, erasing, cursor motion and margins.
#include <gtest/gtest.h>

#include "tests/terminal/terminal_fixture.h"

namespace {

using namespace terminal_test;
using ED = Terminal::EraseDisplay;
using EL = Terminal::EraseLine;
namespace style = terminal::style;

// Writes `text` at the start of every row, the row's letter appended.
void edit_fill(Terminal& t, std::string_view text = "") {
  // set_cursor_pos counts from 1, hence y + 1. Only the cells written change: what a row held
  // further right stays, and the cursor ends up on the last row.
  for (uint16_t y = 0; y < t.rows; ++y) {
    t.set_cursor_pos(static_cast<uint16_t>(y + 1), 1);
    put(t, std::string(text) + static_cast<char>('a' + y));
  }
}

// Blank cells at the end of a row do not show in these strings, so an erased row reads as "".
std::vector<std::string> edit_rows(const Terminal& t) {
  std::vector<std::string> out;
  for (uint16_t y = 0; y < t.rows; ++y) out.push_back(active_row(t, y));
  return out;
}

using edit_xy = std::pair<uint16_t, uint16_t>;

// total_rows counts the scrollback and the active rows together, so the difference is the number
// of rows scrolled off the top.
uint64_t edit_history(const Terminal& t) { return t.screen().pages.total_rows - t.rows; }

// The mode has to be set first, since the margins are ignored while it is off. Both columns count
// from 1. Setting them also sends the cursor home, so tests place the cursor after this call.
void edit_margins(Terminal& t, uint16_t left, uint16_t right) {
  t.mode_state.set(Mode::left_right_margin, true);
  t.set_left_and_right_margin(left, right);
}

TEST(EditIndex, LineFeedOnTheBottomMargin) {
  {
    // With no margins the top row moves into the scrollback.
    auto t = make_terminal(4, 12);
    edit_fill(*t);
    t->screen().cursor_absolute(0, 11);
    ASSERT_TRUE(t->index().has_value());
    EXPECT_EQ(edit_history(*t), 1u);
    EXPECT_EQ(active_row(*t, 0), "b");
  }
  {
    auto t = make_terminal(4, 12);
    edit_fill(*t);
    // The region counts from 0, so it spans rows f to k. Row f is discarded and not saved, because
    // the region does not start at the top of the screen.
    t->region.top = 5;
    t->region.bottom = 10;
    t->screen().cursor_absolute(0, 10);
    ASSERT_TRUE(t->index().has_value());
    EXPECT_EQ(edit_history(*t), 0u);
    EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"a", "b", "c", "d", "e", "g", "h", "i", "j", "k", "", "l"}));
  }
  {
    auto t = make_terminal(4, 4);
    edit_fill(*t, "xy");
    // Columns 2 to 4 are cells 1 to 3. Only those move up, so each row keeps its own "x" and the
    // last row is left with nothing else.
    edit_margins(*t, 2, 4);
    t->screen().cursor_absolute(2, 3);
    ASSERT_TRUE(t->index().has_value());
    EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"xyb", "xyc", "xyd", "x"}));
    EXPECT_EQ(edit_history(*t), 0u);
    EXPECT_SCREEN_OK(t->screen());
  }
  {
    // Right of the right margin, on the bottom margin: no scroll.
    auto t = make_terminal(6, 3);
    edit_fill(*t);
    edit_margins(*t, 1, 3);
    t->screen().cursor_absolute(5, 2);
    ASSERT_TRUE(t->index().has_value());
    EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"a", "b", "c"}));
    // The cursor is already on the last row, so it has nowhere to go and stays.
    EXPECT_EQ(t->screen().cursor.y, 2);
  }
}

TEST(EditScroll, ScrollUpAndDown) {
  {
    auto t = make_terminal(4, 6);
    edit_fill(*t);
    t->screen().cursor_absolute(2, 1);
    // Three rows go to the scrollback, and the cursor keeps its place on the screen instead of
    // following its text.
    ASSERT_TRUE(t->scroll_up(3).has_value());
    EXPECT_EQ(edit_history(*t), 3u);
    EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"d", "e", "f", "", "", ""}));
    EXPECT_EQ(t->screen().cursor.x, 2);
    EXPECT_EQ(t->screen().cursor.y, 1);
  }
  {
    auto t = make_terminal(4, 6);
    edit_fill(*t);
    // A top margin below the first row means that the row scrolled out, c, is dropped and the
    // history stays empty.
    t->region.top = 2;
    ASSERT_TRUE(t->scroll_up(1).has_value());
    EXPECT_EQ(edit_history(*t), 0u);
    EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"a", "b", "d", "e", "f", ""}));
  }
  {
    auto t = make_terminal(4, 6);
    edit_fill(*t);
    // Rows a to d form the region: a and b move down by two, c and d fall off its end, and e and f
    // are not touched.
    t->region.bottom = 3;
    t->scroll_down(2);
    EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"", "", "a", "b", "e", "f"}));
    EXPECT_SCREEN_OK(t->screen());
  }
}

TEST(EditLines, InsertLinesInARegion) {
  auto t = make_terminal(4, 12);
  edit_fill(*t);
  t->region.bottom = 9;
  Screen& s = t->screen();
  s.cursor.style.bg_color = style::Color::palette(4);
  ASSERT_TRUE(s.manual_style_update().has_value());
  s.cursor_absolute(2, 3);
  // Blank rows open at the cursor's row, pushing i and j past the bottom margin, where they are
  // lost; k and l lie below it. The new rows take the cursor's background, which the cell check
  // below confirms.
  t->insert_lines(2);
  EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"a", "b", "c", "", "", "d", "e", "f", "g", "h", "k", "l"}));
  EXPECT_EQ(active_cell(*t, 1, 3).content_tag(), terminal::page::ContentTag::bg_color_palette);
  // Inserting lines returns the cursor to the first column but leaves its row alone, so the
  // deletion that follows starts at row 3 too.
  EXPECT_EQ(s.cursor.x, 0);
  EXPECT_EQ(s.cursor.y, 3);
  // Removes the two blank rows and d. Three blank rows come in at the bottom margin, above k.
  t->delete_lines(3);
  EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"a", "b", "c", "e", "f", "g", "h", "", "", "", "k", "l"}));
  EXPECT_SCREEN_OK(s);
}

TEST(EditLines, AcrossAPageBoundary) {
  // The same edits when the rows involved lie in two pages: rows are copied, not swapped.
  auto t = make_terminal(6, 10);
  Screen& s = t->screen();
  // index() only scrolls from the bottom row, so the loop below depends on this position. It
  // scrolls until the active area begins in an earlier page than the last one.
  s.cursor_absolute(0, 9);
  while (s.pages.get_top_left(terminal::point::Tag::active).node == s.pages.last) ASSERT_TRUE(t->index().has_value());
  // At that point only the bottom of the screen is in the new page. Further line feeds move the
  // boundary up among the rows that the edits below shift.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(t->index().has_value());
  // Each row gets its own colour and link, so a row copied into the other page has to bring along
  // a style and a link of its own.
  for (uint16_t y = 0; y < 10; ++y) {
    s.cursor_absolute(0, y);
    s.cursor.style.fg_color = style::Color::palette(static_cast<uint8_t>(y));
    ASSERT_TRUE(s.manual_style_update().has_value());
    ASSERT_TRUE(s.start_hyperlink("https://example.test/" + std::to_string(y), std::nullopt).has_value());
    put(*t, std::string(1, static_cast<char>('a' + y)));
  }
  s.end_hyperlink();
  s.cursor_absolute(0, 2);
  // c to g move from rows 2-6 to rows 5-9, while h, i and j are lost. The cursor stays on row 2,
  // so the deletion of four then takes the three blank rows and c.
  t->insert_lines(3);
  EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"a", "b", "", "", "", "c", "d", "e", "f", "g"}));
  EXPECT_SCREEN_OK(s);
  t->delete_lines(4);
  EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"a", "b", "d", "e", "f", "g", "", "", "", ""}));
  EXPECT_SCREEN_OK(s);
  edit_margins(*t, 2, 4);
  s.cursor_absolute(2, 0);
  edit_fill(*t, "xyz");
  s.cursor_absolute(1, 1);
  // With side margins only cells 1 to 3 move. Row 1 keeps its "x" alone, and row 5 joins its own
  // "x" with the "yzb" that came from row 1.
  t->insert_lines(4);
  EXPECT_EQ(active_row(*t, 1), "x");
  EXPECT_EQ(active_row(*t, 5), "xyzb");
  EXPECT_SCREEN_OK(s);
}

TEST(EditLines, MarginsLeaveOutsideCellsAlone) {
  auto t = make_terminal(6, 4);
  edit_fill(*t, "01234");
  // A wide character straddling the left margin on row 1.
  t->set_cursor_pos(2, 1);
  // The character covers cells 0 and 1, replacing "01", while the left margin set next starts at
  // cell 1 and so cuts it in two.
  put(*t, "\xE4\xB8\x80");
  edit_margins(*t, 2, 4);
  t->screen().cursor_absolute(2, 0);
  t->delete_lines(1);
  // The wide character's right half lay inside the margins: it was blanked.
  EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"0 234a", " 1234b", "01234c", "0   4d"}));
  // The half that moved up must have become an ordinary blank; half of a wide character cannot
  // stand without the other.
  EXPECT_EQ(active_cell(*t, 0, 1).wide(), terminal::page::Wide::narrow);
  // Row 0's cells 1 to 3 move back down, but the blanks made by the split remain: row 1 reads "
  // 234b", not its first text.
  t->screen().cursor_absolute(2, 0);
  t->insert_lines(1);
  EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"0   4a", "  234b", "01234c", "01234d"}));
  EXPECT_SCREEN_OK(t->screen());
}

TEST(EditBlanks, InsertBlanks) {
  auto t = make_terminal(8, 2);
  put(*t, "abcdefgh");
  t->screen().cursor_absolute(3, 0);
  // "def" moves right by two, "gh" is pushed off the end of the row, and the cursor does not move.
  t->insert_blanks(2);
  EXPECT_EQ(active_row(*t, 0), "abc  def");
  EXPECT_EQ(t->screen().cursor.x, 3);

  auto u = make_terminal(8, 2);
  // The literal is split because a hex escape takes in every hex digit after it, and "b" and "c"
  // are hex digits.
  put(*u, "a\xE4\xB8\x80" "bc");
  u->screen().cursor_absolute(2, 0);  // the spacer tail
  // Inserting between the halves destroys the character. The three blanks are its former head, the
  // inserted cell and its former tail.
  u->insert_blanks(1);
  EXPECT_EQ(active_row(*u, 0), "a   bc");
  EXPECT_EQ(active_cell(*u, 1, 0).wide(), terminal::page::Wide::narrow);

  // Graphemes and links move with their cells.
  auto v = make_terminal(8, 2);
  // In this mode the combining accent joins the "e" in one cell, so the text takes three cells.
  // active_row shows only the base letter, which is why the accent is looked up separately below.
  v->mode_state.set(Mode::grapheme_clusters, true);
  Screen& s = v->screen();
  ASSERT_TRUE(s.start_hyperlink("https://example.test", std::nullopt).has_value());
  put(*v, "xe\xCC\x81z");
  s.end_hyperlink();
  s.cursor_absolute(0, 0);
  v->insert_blanks(3);
  EXPECT_EQ(active_row(*v, 0), "   xez");
  Pin moved = active_pin(*v, 4, 0);
  EXPECT_EQ(moved.page().lookup_grapheme(moved.cell()).size(), 1u);
  EXPECT_TRUE(moved.page().lookup_hyperlink(moved.cell()).has_value());
  EXPECT_SCREEN_OK(s);
}

TEST(EditErase, EraseDisplayAndTheScrollback) {
  using Kind = Terminal::SemanticPromptCommand::Kind;
  {
    auto t = make_terminal(10, 4);
    put(*t, "out1\r\nout2\r\n");
    ASSERT_TRUE(t->semantic_prompt({Kind::fresh_line_new_prompt, ""}).has_value());
    put(*t, "$ ");
    // With the cursor at a prompt, the three rows in use are scrolled out instead of being wiped,
    // and the cursor keeps its position.
    t->erase_display(ED::complete, false);
    EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(edit_history(*t), 3u);  // the screen went to the scrollback
    EXPECT_EQ(t->screen().cursor.x, 2);
    EXPECT_EQ(t->screen().cursor.y, 2);
    EXPECT_SCREEN_OK(t->screen());
  }
  {
    auto t = make_terminal(10, 4);
    put(*t, "out1\r\nout2");
    // Without a prompt the same erase clears in place and adds nothing to the scrollback.
    t->erase_display(ED::complete, false);
    EXPECT_EQ(edit_history(*t), 0u);
    EXPECT_EQ(t->screen().cursor.x, 4);
  }
  {
    auto t = make_terminal(10, 2);
    put(*t, "1\r\n2\r\n3\r\n4");
    ASSERT_EQ(edit_history(*t), 2u);
    t->erase_display(ED::scrollback, false);
    EXPECT_EQ(edit_history(*t), 0u);
    EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"3", "4"}));
    EXPECT_SCREEN_OK(t->screen());
  }
  {
    auto t = make_terminal(10, 3);
    edit_fill(*t, "xyz");
    t->screen().cursor_absolute(1, 1);
    // Both partial erases include the cursor's own cell: from cell 1, "below" leaves just "x" on
    // row 1, and "above" blanks cells 0 and 1, leaving "  zb".
    t->erase_display(ED::below, false);
    EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"xyza", "x", ""}));
    edit_fill(*t, "xyz");
    t->screen().cursor_absolute(1, 1);
    t->erase_display(ED::above, false);
    EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"", "  zb", "xyzc"}));
  }
}

TEST(EditErase, ProtectedCells) {
  struct Case {
    const char* name;
    Screen::ProtectedMode mode;
    bool selective;
    bool kept;
  };
  // In dec mode protection holds only against a selective erase; in iso mode it holds against a
  // plain one as well.
  const Case cases[] = {
      {"DEC, selective erase", Screen::ProtectedMode::dec, true, true},
      {"DEC, plain erase", Screen::ProtectedMode::dec, false, false},
      {"ISO, selective erase", Screen::ProtectedMode::iso, true, true},
      {"ISO, plain erase", Screen::ProtectedMode::iso, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = make_terminal(8, 2);
    Screen& s = t->screen();
    s.protected_mode = c.mode;
    put(*t, "ab");
    // The flag belongs to the cursor and marks the cells written while it is on, so only "PP" is
    // protected, not the text before or after it.
    s.cursor.protected_ = true;
    put(*t, "PP");
    s.cursor.protected_ = false;
    put(*t, "cd");
    t->erase_display(ED::complete, c.selective);
    EXPECT_EQ(active_row(*t, 0), c.kept ? "  PP" : "");
    put(*t, "\r\n");
    s.cursor.protected_ = true;
    put(*t, "QQ");
    s.cursor.protected_ = false;
    put(*t, "ef");
    t->erase_line(EL::complete, c.selective);
    EXPECT_EQ(active_row(*t, 1), c.kept ? "QQ" : "");
  }
}

TEST(EditErase, EraseLineUndoesTheSoftWrap) {
  auto t = make_terminal(4, 3);
  put(*t, "abcdef");
  ASSERT_TRUE(active_row_record(*t, 0).wrap());
  t->screen().cursor_absolute(2, 0);
  // Erasing to the end of the row removes the cells that ran on into the next one. Both sides of
  // the link are cleared, the wrap mark on row 0 and the continuation mark on row 1, so "ab" and
  // "ef" become separate lines.
  t->erase_line(EL::right, false);
  EXPECT_FALSE(active_row_record(*t, 0).wrap());
  EXPECT_FALSE(active_row_record(*t, 1).wrap_continuation());
  EXPECT_EQ(edit_rows(*t), (std::vector<std::string>{"ab", "ef", ""}));
  t->screen().cursor_absolute(0, 1);
  // The cell under the cursor is included, so "e" goes although the cursor is in the first column.
  t->erase_line(EL::left, false);
  EXPECT_EQ(active_row(*t, 1), " f");
}

TEST(EditCursor, CursorPosition) {
  auto t = make_terminal(20, 10);
  Screen& s = t->screen();
  // Positions are row first, counted from 1. Zero is taken as 1, and values too large stop at the
  // last row and column.
  t->set_cursor_pos(0, 0);
  EXPECT_EQ((edit_xy{s.cursor.x, s.cursor.y}), (edit_xy{0, 0}));
  t->set_cursor_pos(3, 4);
  EXPECT_EQ((edit_xy{s.cursor.x, s.cursor.y}), (edit_xy{3, 2}));
  t->set_cursor_pos(99, 99);
  EXPECT_EQ((edit_xy{s.cursor.x, s.cursor.y}), (edit_xy{19, 9}));
  t->region = {2, 6, 0, 19};
  edit_margins(*t, 5, 15);
  t->mode_state.set(Mode::origin, true);
  // In origin mode positions count from the corner of the margins, so 1,1 lands on cell 4 of row
  // 2, and 99,99 stops at the right and bottom margins.
  t->set_cursor_pos(1, 1);
  EXPECT_EQ((edit_xy{s.cursor.x, s.cursor.y}), (edit_xy{4, 2}));
  t->set_cursor_pos(99, 99);
  EXPECT_EQ((edit_xy{s.cursor.x, s.cursor.y}), (edit_xy{14, 6}));
  // The cursor started inside the region, so moving up stops at the top margin, row 2, not at row
  // 0.
  t->cursor_up(10);
  EXPECT_EQ(s.cursor.y, 2);
  EXPECT_SCREEN_OK(s);
}

TEST(EditCursor, CursorLeftAndReverseWrap) {
  {
    auto t = make_terminal(10, 3);
    t->screen().cursor_absolute(2, 1);
    t->cursor_left(5);
    EXPECT_EQ(t->screen().cursor.x, 0);
    EXPECT_EQ(t->screen().cursor.y, 1);
  }
  {
    auto t = make_terminal(10, 3);
    // The extended mode crosses to the row above even though no soft wrap joins the two.
    t->mode_state.set(Mode::extended_reverse_wraparound, true);
    t->screen().cursor_absolute(2, 1);
    t->cursor_left(5);
    EXPECT_EQ(t->screen().cursor.y, 0);
    EXPECT_EQ(t->screen().cursor.x, 7);  // two steps to column 0, one to the row above, two more
  }
  {
    // Reverse wrap follows soft wraps only.
    auto t = make_terminal(4, 3);
    t->mode_state.set(Mode::reverse_wraparound, true);
    put(*t, "abcdef\r\n");
    put(*t, "gh");
    t->cursor_left(3);  // the row above is not soft-wrapped
    EXPECT_EQ((edit_xy{t->screen().cursor.x, t->screen().cursor.y}), (edit_xy{0, 2}));
    t->screen().cursor_absolute(1, 1);
    // One step reaches column 0, the next crosses the soft wrap to column 3 of row 0, and the last
    // ends on column 2.
    t->cursor_left(3);
    EXPECT_EQ((edit_xy{t->screen().cursor.x, t->screen().cursor.y}), (edit_xy{2, 0}));
  }
}

TEST(EditCursor, LeftAndRightMargins) {
  auto t = make_terminal(20, 5);
  t->set_left_and_right_margin(3, 10);  // mode 69 off
  EXPECT_EQ(t->region.left, 0);
  t->mode_state.set(Mode::left_right_margin, true);
  // A left margin beyond the right one is refused, and the old margins stay.
  t->set_left_and_right_margin(10, 5);
  EXPECT_EQ(t->region.left, 0);
  EXPECT_EQ(t->region.right, 19);
  t->screen().cursor_absolute(7, 3);
  // A right margin of 0 means the last column. The accepted call also moves the cursor from 7,3 to
  // the top left corner.
  t->set_left_and_right_margin(3, 0);
  EXPECT_EQ(t->region.left, 2);
  EXPECT_EQ(t->region.right, 19);
  EXPECT_EQ(t->screen().cursor.x, 0);
  EXPECT_EQ(t->screen().cursor.y, 0);
}

}  // namespace
