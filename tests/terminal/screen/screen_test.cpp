// The screen: cursor references across pages, page growth and splitting, graphemes,
// hyperlinks, scrolling and clearing.
#include <gtest/gtest.h>

#include "tests/terminal/failing_allocator.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

using namespace terminal_test;
using terminal::point::Point;
namespace style = terminal::style;

// Palette index 1 is read back later from blanked cells, as content tag bg_color_palette with
// color_palette() 1.
style::Style screen_red_bg() {
  style::Style s;
  s.bg_color = style::Color::palette(1);
  return s;
}

// Calls with different r give different styles, so a loop can make many of them. With r as the
// only variable there are at most 256, which is why the tests that need more also vary the
// background.
style::Style screen_bold_fg(uint8_t r) {
  style::Style s;
  s.flags = style::flag::bold;
  s.fg_color = style::Color::rgb(r, 0, 0);
  return s;
}

// Line feeds at the bottom until the active area spans two pages; the first active row
// of the last page.
uint16_t screen_straddle(Terminal& t) {
  Screen& s = t.screen();
  s.cursor_absolute(0, static_cast<uint16_t>(t.rows - 1));
  // Starting from the bottom row, each index() adds one row below. The loop ends once the top
  // active row is no longer in the last page, so the two pages meet somewhere inside the active
  // area.
  while (s.pages.get_top_left(terminal::point::Tag::active).node == s.pages.last) {
    EXPECT_TRUE(t.index().has_value());
  }
  // Row 0 lies outside the last page when the loop above ends, so a boundary found here is at
  // least 1.
  for (uint16_t y = 0; y < t.rows; ++y) {
    if (active_pin(t, 0, y).node == s.pages.last) return y;
  }
  // Reached only if no active row is in the last page; callers assert a result above 0, so this
  // value stops them.
  return 0;
}

// Style and link ids belong to one page. When the cursor crosses into another page, its style and
// link must be added there and its references in the old page released; a missed release would
// show up as a count that stays above zero.
TEST(ScreenCursor, CrossingAPageKeepsOneStyleAndLinkReference) {
  auto t = make_terminal(20, 10);
  Screen& s = t->screen();
  uint16_t boundary = screen_straddle(*t);
  ASSERT_GT(boundary, 0);

  s.cursor_absolute(3, 0);
  s.cursor.style = screen_bold_fg(200);
  ASSERT_TRUE(s.manual_style_update().has_value());
  ASSERT_TRUE(s.start_hyperlink("https://example.test/a", std::nullopt).has_value());
  Page& upper = s.cursor_page();
  uint16_t upper_style = s.cursor.style_id, upper_link = s.cursor.link_id;
  // Taken after the cursor's style was added, so the count includes it and must drop by exactly
  // one when the cursor leaves.
  uint32_t upper_styles_before = upper.styles.count();
  EXPECT_EQ(upper.styles.ref_count(upper.memory, upper_style), 1);

  // The first round brings the style to a lower page that has no cell using it; later rounds find
  // the cell printed at column 4 still holding it.
  for (int round = 0; round < 3; ++round) {
    s.cursor_absolute(4, boundary);
    Page& lower = s.cursor_page();
    ASSERT_NE(&lower, &upper);
    EXPECT_EQ(upper.styles.ref_count(upper.memory, upper_style), 0);
    EXPECT_EQ(upper.styles.count(), upper_styles_before - 1);
    EXPECT_EQ(upper.hyperlink_set.ref_count(upper.memory, upper_link), 0);
    ASSERT_NE(s.cursor.style_id, 0);
    ASSERT_NE(s.cursor.link_id, 0);
    EXPECT_EQ(lower.styles.get(lower.memory, s.cursor.style_id), screen_bold_fg(200));
    // The cursor's own reference, and from the second round the cell printed in the first.
    EXPECT_EQ(lower.styles.ref_count(lower.memory, s.cursor.style_id), round == 0 ? 1 : 2);
    EXPECT_EQ(lower.hyperlink_set.ref_count(lower.memory, s.cursor.link_id), 1);
    EXPECT_SCREEN_OK(s);

    put(*t, "x");  // a printed cell holds its own references
    // One reference is the cursor's and one the printed cell's. Later rounds print over the same
    // cell, so its old reference is replaced and the count stays at 2 instead of growing by one a
    // round.
    EXPECT_EQ(lower.styles.ref_count(lower.memory, s.cursor.style_id), 2);
    s.cursor_absolute(4, boundary);
    s.cursor_absolute(3, 0);
    EXPECT_SCREEN_OK(s);
    // The ids are read again because coming back adds the style and link to the upper page anew,
    // and the new ids need not equal the old ones.
    upper_style = s.cursor.style_id;
    upper_link = s.cursor.link_id;
    EXPECT_EQ(upper.styles.ref_count(upper.memory, upper_style), 1);
  }
}

TEST(ScreenCursor, MovingToItsOwnCellMarksNothingDirty) {
  auto t = make_terminal(10, 4);
  Screen& s = t->screen();
  s.cursor_absolute(2, 1);
  // The first move may have marked this row dirty, so the flag is cleared to make the repeated
  // move the only thing that could set it.
  s.cursor.row_ref->set_dirty(false);
  s.cursor_absolute(2, 1);
  EXPECT_FALSE(s.cursor.row_ref->dirty());
  s.cursor_absolute(2, 2);
  EXPECT_TRUE(s.cursor.row_ref->dirty());
  // Row 1 was clean before the move to row 2, so its flag shows that the row the cursor leaves is
  // marked as well as the row it enters.
  EXPECT_TRUE(active_row_record(*t, 1).dirty());
}

// Growing a page replaces its node with a larger copy. The cursor holds a pin, raw row and cell
// pointers, and a style id, all tied to the old node, so each must be brought over to the new one
// while the text and the link stay as they were.
TEST(ScreenCapacity, GrowingTheCursorPageKeepsStyleAndLink) {
  auto t = make_terminal(20, 5);
  Screen& s = t->screen();
  s.cursor.style = screen_red_bg();
  ASSERT_TRUE(s.manual_style_update().has_value());
  ASSERT_TRUE(s.start_hyperlink("https://example.test", std::string_view("id1")).has_value());
  put(*t, "abc");
  using Dim = terminal::PageList::Dimension;
  for (Dim d : {Dim::styles, Dim::hyperlink_bytes, Dim::string_bytes, Dim::grapheme_bytes, Dim::none}) {
    // Read afresh on each pass, because the previous growth replaced the node the cursor was on.
    auto old_node = s.cursor.pin->node;
    auto grown = s.increase_capacity(old_node, d);
    ASSERT_TRUE(grown.has_value());
    EXPECT_EQ(s.cursor.pin->node, *grown);
    Page& p = s.cursor_page();
    // The cell pointer must lie in the new block, from memory up to but not including memory +
    // memory_len; one left over from the old page would fall outside.
    EXPECT_GE(reinterpret_cast<std::byte*>(s.cursor.cell_ref), p.memory);
    EXPECT_LT(reinterpret_cast<std::byte*>(s.cursor.cell_ref), p.memory + p.memory_len);
    EXPECT_EQ(p.styles.get(p.memory, s.cursor.style_id), screen_red_bg());
    ASSERT_TRUE(s.cursor.link.has_value());
    EXPECT_EQ(s.cursor.link->explicit_id, "id1");
    EXPECT_EQ(active_row(*t, 0), "abc");
    EXPECT_SCREEN_OK(s);
  }
  EXPECT_GE(s.cursor_page().capacity.styles, 256);
}

// Output that makes every page outgrow its block: once the scrollback is full, the blocks of
// pages that grew or left the scrollback serve the pages that follow, and nothing new is
// mapped.
TEST(ScreenCapacity, GrownPagesPassTheirBlocksOnOnceScrollbackIsFull) {
  struct Case {
    const char* name;
    bool graphemes;  // letters with combining marks; otherwise a new style for every cell
  };
  for (Case c : {Case{"graphemes", true}, Case{"styles", false}}) {
    SCOPED_TRACE(c.name);
    FailingPages pages;
    Terminal::Options o;
    o.page_alloc = pages.allocator();
    o.max_scrollback_bytes = 3'000'000;
    auto t = make_terminal(100, 10, o);
    Screen& s = t->screen();
    uint32_t n = 0;
    auto line = [&] {
      // In the style case 48 pairs of letters take 96 of the 100 columns, so a line never wraps
      // and each call to line() uses one row.
      for (int x = 0; x < 48; ++x, ++n) {
        if (c.graphemes) {
          put(*t, n % 2 ? "a\u0301" : "e\u0308");
        } else {
          s.cursor.style = screen_bold_fg(static_cast<uint8_t>(n));
          // The counter's low byte goes into the foreground and the next two into the background,
          // which keeps styles distinct up to 2^24. The 12,000 lines of 48 styles reach only
          // 576,000, so no style comes back and is shared.
          s.cursor.style.bg_color = style::Color::rgb(static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16), 1);
          ASSERT_TRUE(s.manual_style_update().has_value());
          put(*t, "ab");
        }
      }
      put(*t, "\r\n");
    };
    for (int i = 0; i < 6'000; ++i) line();
    ASSERT_GT(s.pages.first->page.capacity.rows, 0);
    // The first 6,000 lines bring the scrollback to its limit. From here on the mapping count has
    // to stand still, although pages keep growing and being dropped.
    const uint64_t made = pages.made;
    for (int i = 0; i < 6'000; ++i) line();
    EXPECT_EQ(pages.made, made);
    EXPECT_LE(s.pages.page_size, 3'000'000u);
    EXPECT_SCREEN_OK(s);
    // The last line feed left the cursor on the empty row 9, so row 8 is the last one written.
    // Each line uses an even number of steps and so starts with an even n, which prints e first;
    // the text read back omits the marks.
    EXPECT_EQ(active_row(*t, 8).substr(0, 4), c.graphemes ? "eaea" : "abab");
  }
}

// A page that had to grow passes its needs on: the page after it starts with that room and
// fills without growing; after plain text the next page is a standard one again.
TEST(ScreenCapacity, ANewPageStartsWithTheRoomTheFullOneNeeded) {
  auto t = make_terminal(100, 10);
  Screen& s = t->screen();
  uint32_t n = 0;
  auto styled_line = [&] {
    for (int x = 0; x < 40; ++x, ++n) {
      s.cursor.style = screen_bold_fg(static_cast<uint8_t>(n));
      s.cursor.style.bg_color = style::Color::rgb(static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16), 1);
      ASSERT_TRUE(s.manual_style_update().has_value());
      put(*t, "ab");
    }
    put(*t, "\r\n");
  };
  while (s.pages.first == s.pages.last) styled_line();
  PageList::Node* first = s.pages.first;
  // The first page is full at this point, so its style count is what a page of this output really
  // needs.
  const uint32_t needed = first->page.styles.count();
  PageList::Node* second = s.pages.last;
  // The next page must start with a quarter more than that: 400 styles in the full page would ask
  // for room for at least 500.
  EXPECT_GE(second->page.capacity.styles, needed + needed / 4);
  while (second->page.size.rows < second->page.capacity.rows) {
    styled_line();
    ASSERT_EQ(first->next, second);  // never replaced by a larger copy
  }
  EXPECT_SCREEN_OK(s);

  s.cursor.style = {};
  ASSERT_TRUE(s.manual_style_update().has_value());
  while (s.pages.last == second) put(*t, "plain\r\n");
  // This page follows one full of styles, so its own capacity is not checked. It is filled with
  // plain text, and the page started after it is the one that must be standard.
  PageList::Node* third = s.pages.last;
  while (third->page.size.rows < third->page.capacity.rows) put(*t, "plain\r\n");
  put(*t, "plain\r\n");
  EXPECT_EQ(s.pages.last->page.capacity, s.pages.page_capacity());
  EXPECT_FALSE(s.pages.last->nonstandard);
  EXPECT_SCREEN_OK(s);
}

// A split keeps the rows above the given pin in the old node and moves the rest to a new node
// after it. Pins into the moved rows must change node and row, and the cursor must take its style
// and link along.
TEST(ScreenCapacity, SplitMovesPinsAndTheCursor) {
  auto t = make_terminal(20, 20);
  Screen& s = t->screen();
  // Rows 0..7 hold many styles, so the part above the split needs the larger block.
  for (uint16_t y = 0; y < 8; ++y) {
    for (uint16_t x = 0; x < 20; ++x) {
      s.cursor_absolute(x, y);
      // The values run from 0 to 159 and fit in a byte, so each of the 160 cells gets a style of
      // its own.
      s.cursor.style = screen_bold_fg(static_cast<uint8_t>(y * 20 + x));
      ASSERT_TRUE(s.manual_style_update().has_value());
      put(*t, "s");
    }
  }
  s.cursor.style = screen_red_bg();
  ASSERT_TRUE(s.manual_style_update().has_value());
  ASSERT_TRUE(s.start_hyperlink("https://example.test", std::nullopt).has_value());
  s.cursor_absolute(5, 12);
  auto tracked = s.pages.track_pin(active_pin(*t, 3, 10));
  ASSERT_TRUE(tracked.has_value());
  auto* old_node = s.pages.first;

  ASSERT_TRUE(s.split_for_capacity(active_pin(*t, 0, 8)).has_value());
  ASSERT_EQ(old_node->next, s.pages.last);
  EXPECT_EQ(old_node->page.size.rows, 8);
  EXPECT_EQ((*tracked)->node, s.pages.last);
  // Row 10 of the old page minus the 8 rows that stayed behind gives row 2 of the new one. The
  // cursor's y below stays 12, since it counts from the top of the active area and not from the
  // page.
  EXPECT_EQ((*tracked)->y, 2);
  EXPECT_EQ((*tracked)->x, 3);
  EXPECT_EQ(s.cursor.pin->node, s.pages.last);
  EXPECT_EQ(s.cursor.y, 12);
  EXPECT_NE(s.cursor.style_id, 0);
  EXPECT_NE(s.cursor.link_id, 0);
  EXPECT_EQ(active_row(*t, 7), std::string(20, 's'));
  s.pages.untrack_pin(*tracked);
  EXPECT_SCREEN_OK(s);
}

// With a single row there is no place to cut that leaves a row on both sides, so the split reports
// OutOfSpace instead of making an empty page.
TEST(ScreenCapacity, OneRowPageCannotSplit) {
  auto t = make_terminal(20, 1);
  Screen& s = t->screen();
  auto r = s.split_for_capacity(*s.cursor.pin);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), terminal::Error::OutOfSpace);
}

TEST(ScreenCapacity, ReloadAfterTheCursorLeftTheActiveArea) {
  auto t = make_terminal(10, 4);
  Screen& s = t->screen();
  put(*t, "a\r\nb\r\nc");
  s.cursor_absolute(5, 2);
  // This call goes to the page list directly and pushes the written rows into the scrollback, so
  // the cursor's position is stale until cursor_reload() runs. As its old row is no longer active,
  // the reload puts it at the top left.
  ASSERT_TRUE(s.pages.scroll_clear().has_value());
  s.cursor_reload();
  EXPECT_EQ(s.cursor.x, 0);
  EXPECT_EQ(s.cursor.y, 0);
  EXPECT_TRUE(s.cursor.row_ref->dirty());
  EXPECT_SCREEN_OK(s);
}

TEST(ScreenGraphemes, SetGraphemesKeepsSixtyFour) {
  auto t = make_terminal(10, 2);
  Screen& s = t->screen();
  put(*t, "e");
  // Printing moved the cursor on to column 1; it has to return for cell_ref to be the cell that
  // holds the letter.
  s.cursor_absolute(0, 0);
  std::vector<uint32_t> marks(70, 0x0301);
  // Six of the 70 marks are dropped, yet the call still reports success.
  ASSERT_TRUE(s.set_graphemes(*s.cursor.cell_ref, marks).has_value());
  EXPECT_EQ(s.cursor_page().lookup_grapheme(*s.cursor.cell_ref).size(), 64u);
  EXPECT_SCREEN_OK(s);
}

TEST(ScreenHyperlinks, ImplicitIdsCountUp) {
  auto t = make_terminal(10, 2);
  Screen& s = t->screen();
  ASSERT_TRUE(s.start_hyperlink("https://a.test", std::nullopt).has_value());
  EXPECT_EQ(s.cursor.link->implicit_id, 0u);
  // The same address without an explicit id starts a separate link, with implicit id 1 after 0, so
  // the two are not treated as one.
  ASSERT_TRUE(s.start_hyperlink("https://a.test", std::nullopt).has_value());
  EXPECT_EQ(s.cursor.link->implicit_id, 1u);
  EXPECT_EQ(s.cursor.next_implicit_link_id, 2u);
  s.end_hyperlink();
  EXPECT_EQ(s.cursor.link_id, 0);
  EXPECT_SCREEN_OK(s);
}

TEST(ScreenWrap, ResetWrapBlanksTheSpacerHead) {
  auto t = make_terminal(5, 3);
  Screen& s = t->screen();
  put(*t, "abcd\xE4\xB8\x80");  // U+4E00 does not fit after four letters
  ASSERT_EQ(active_cell(*t, 4, 0).wide(), terminal::page::Wide::spacer_head);
  ASSERT_TRUE(active_row_record(*t, 1).wrap_continuation());
  s.cursor.style = screen_red_bg();
  ASSERT_TRUE(s.manual_style_update().has_value());
  s.cursor_absolute(1, 0);
  // Undoing the wrap touches two rows: the wrap flag on the cursor's row and the continuation flag
  // on the row below. Clearing only one would leave the pair contradicting each other.
  s.cursor_reset_wrap();
  EXPECT_FALSE(active_row_record(*t, 0).wrap());
  EXPECT_FALSE(active_row_record(*t, 1).wrap_continuation());
  const Cell& blank = active_cell(*t, 4, 0);
  // The blanked cell takes the cursor's background and stores the colour as its own content, with
  // no text.
  EXPECT_EQ(blank.content_tag(), terminal::page::ContentTag::bg_color_palette);
  EXPECT_EQ(blank.color_palette(), 1);
  EXPECT_EQ(blank.wide(), terminal::page::Wide::narrow);
  EXPECT_SCREEN_OK(s);
}

TEST(ScreenWrap, SplitCellBoundary) {
  {
    auto t = make_terminal(5, 3);
    Screen& s = t->screen();
    put(*t, "a\xE4\xB8\x80" "bc");  // a, a wide character, b, c
    ASSERT_EQ(active_cell(*t, 1, 0).wide(), terminal::page::Wide::wide);
    s.cursor_absolute(0, 0);
    // The wide character covers columns 1 and 2, so a boundary at 2 cuts through it. Both halves
    // become blanks, as half a wide character cannot stand alone, and the letters around it keep
    // their columns.
    s.split_cell_boundary(2);  // between the wide character's halves
    EXPECT_FALSE(active_cell(*t, 1, 0).has_text());
    EXPECT_EQ(active_cell(*t, 2, 0).wide(), terminal::page::Wide::narrow);
    EXPECT_EQ(active_row(*t, 0), "a  bc");
    EXPECT_SCREEN_OK(s);
  }
  {
    auto t = make_terminal(5, 3);
    Screen& s = t->screen();
    put(*t, "abcd\xE4\xB8\x80");  // the wide character wraps and leaves a spacer head
    ASSERT_EQ(active_cell(*t, 4, 0).wide(), terminal::page::Wide::spacer_head);
    s.cursor_absolute(0, 1);
    // Boundary 0 is the left edge of row 1, where the spacer head at the end of row 0 is tied to
    // the wide character. The head turns into a plain cell while the character stays.
    s.split_cell_boundary(0);
    EXPECT_EQ(active_cell(*t, 4, 0).wide(), terminal::page::Wide::narrow);
    EXPECT_TRUE(active_cell(*t, 0, 1).has_text());
    EXPECT_SCREEN_OK(s);
  }
}

// Scrolling -----------------------------------------------------------------------------------

TEST(ScreenScroll, LineFeedAtTheBottom) {
  struct Case {
    const char* name;
    bool red;
    std::optional<size_t> scrollback;
    uint16_t rows;
  };
  const Case cases[] = {
      {"default style", false, std::nullopt, 4},
      {"red background", true, std::nullopt, 4},
      {"no scrollback", false, size_t{0}, 4},
      {"no scrollback, one row", true, size_t{0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal::Options o;
    o.max_scrollback_bytes = c.scrollback;
    auto t = make_terminal(6, c.rows, o);
    Screen& s = t->screen();
    for (uint16_t y = 0; y < c.rows; ++y) {
      s.cursor_absolute(0, y);
      put(*t, std::string(1, static_cast<char>('a' + y)));
    }
    if (c.red) {
      s.cursor.style = screen_red_bg();
      ASSERT_TRUE(s.manual_style_update().has_value());
    }
    s.cursor_absolute(0, static_cast<uint16_t>(c.rows - 1));
    ASSERT_TRUE(t->index().has_value());
    // Each row now shows the letter from the row below. With one row the condition 0 + 1 < 1 fails
    // at once and there is nothing to compare.
    for (uint16_t y = 0; y + 1 < c.rows; ++y) EXPECT_EQ(active_row(*t, y), std::string(1, static_cast<char>('b' + y)));
    for (uint16_t x = 0; x < 6; ++x) {
      const Cell& cell = active_cell(*t, x, c.rows - 1u);
      if (c.red) {
        EXPECT_EQ(cell.content_tag(), terminal::page::ContentTag::bg_color_palette);
      } else {
        EXPECT_TRUE(cell.is_zero());
      }
    }
    uint64_t history = s.pages.total_rows - s.pages.rows;
    // This tests whether a limit was given, not its value; the only limit in the table is 0, which
    // keeps no history, while the other cases keep the one row scrolled out.
    EXPECT_EQ(history, c.scrollback ? 0u : 1u);
    if (!c.scrollback) {
      EXPECT_EQ(row_text(s.pages.get_top_left(terminal::point::Tag::screen)), "a");
    }
    EXPECT_SCREEN_OK(s);
  }
}

TEST(ScreenScroll, ScrollAboveFromTheMiddle) {
  auto t = make_terminal(4, 6);
  Screen& s = t->screen();
  for (uint16_t y = 0; y < 6; ++y) {
    s.cursor_absolute(0, y);
    put(*t, std::string(1, static_cast<char>('a' + y)));
  }
  s.cursor_absolute(1, 2);
  // Only rows 0 to 2 move up: a goes to the scrollback, a blank row opens at the cursor, and d, e
  // and f keep their places.
  ASSERT_TRUE(s.cursor_scroll_above().has_value());
  EXPECT_EQ(s.cursor.y, 2);
  EXPECT_EQ(s.cursor.x, 1);
  std::vector<std::string> rows;
  for (uint16_t y = 0; y < 6; ++y) rows.push_back(active_row(*t, y));
  EXPECT_EQ(rows, (std::vector<std::string>{"b", "c", "", "d", "e", "f"}));
  EXPECT_EQ(row_text(s.pages.get_top_left(terminal::point::Tag::screen)), "a");
  EXPECT_SCREEN_OK(s);
}

TEST(ScreenScroll, ScrollAboveAcrossPages) {
  // Rows below the cursor move down across a page boundary, copied row by row.
  auto t = make_terminal(8, 12);
  Screen& s = t->screen();
  uint16_t boundary = screen_straddle(*t);
  ASSERT_GT(boundary, 1);
  for (uint16_t y = 0; y < 12; ++y) {
    s.cursor_absolute(0, y);
    s.cursor.style = screen_bold_fg(static_cast<uint8_t>(y));
    ASSERT_TRUE(s.manual_style_update().has_value());
    put(*t, std::string(1, static_cast<char>('a' + y)));
  }
  // The cursor is on the upper page's last row, so the blank row opens just above the page
  // boundary and the first row of the lower page must keep its letter. With a boundary of 11, row
  // 10 is blank and row 11 still shows l.
  s.cursor_absolute(0, static_cast<uint16_t>(boundary - 1));
  ASSERT_TRUE(s.cursor_scroll_above().has_value());
  EXPECT_EQ(active_row(*t, boundary - 1u), "");
  EXPECT_EQ(active_row(*t, boundary), std::string(1, static_cast<char>('a' + boundary)));
  EXPECT_EQ(active_row(*t, 0), "b");
  EXPECT_SCREEN_OK(s);
}

TEST(ScreenScroll, RegionScroll) {
  for (bool straddle : {false, true}) {
    SCOPED_TRACE(straddle ? "across pages" : "one page");
    auto t = make_terminal(4, 14);
    Screen& s = t->screen();
    if (straddle) {
      uint16_t boundary = screen_straddle(*t);
      // Each index() moves the boundary up by one row, so counting down to 8 puts it between rows
      // 7 and 8, inside the rows scrolled below.
      for (; boundary > 8; --boundary) ASSERT_TRUE(t->index().has_value());
      ASSERT_EQ(active_pin(*t, 0, 8).node, s.pages.last);
      ASSERT_NE(active_pin(*t, 0, 7).node, s.pages.last);
    }
    for (uint16_t y = 0; y < 14; ++y) {
      s.cursor_absolute(0, y);
      put(*t, std::string(1, static_cast<char>('a' + y)));
    }
    s.cursor_absolute(2, 10);
    // The region is the cursor's row and the five above it, rows 5 to 10. Row 5 with f is lost, g
    // to k move up one, and row 10 becomes blank; nothing goes to the scrollback and the rows
    // outside stay.
    s.cursor_scroll_region_up(5);
    std::vector<std::string> rows;
    for (uint16_t y = 0; y < 14; ++y) rows.push_back(active_row(*t, y));
    EXPECT_EQ(rows, (std::vector<std::string>{"a", "b", "c", "d", "e", "g", "h", "i", "j", "k", "", "l", "m", "n"}));
    EXPECT_EQ(s.cursor.y, 10);
    EXPECT_SCREEN_OK(s);
  }
}

TEST(ScreenClear, ProtectedRowsKeepProtectedCells) {
  auto t = make_terminal(6, 2);
  Screen& s = t->screen();
  s.cursor.style = screen_bold_fg(9);
  ASSERT_TRUE(s.manual_style_update().has_value());
  put(*t, "ab");
  s.cursor.protected_ = true;
  put(*t, "cd");
  s.cursor.protected_ = false;
  put(*t, "ef");
  uint16_t sid = active_cell(*t, 2, 0).style_id();
  // The last argument spares cells printed while protected_ was set. They keep their style id as
  // well as their text, so the style must not be released along with the cleared cells.
  s.clear_rows(Point::active(0, 0), Point::active(5, 0), true);
  EXPECT_EQ(active_row(*t, 0), "  cd");
  EXPECT_EQ(active_cell(*t, 2, 0).style_id(), sid);
  EXPECT_SCREEN_OK(s);
}

TEST(ScreenClear, PromptRedrawClearsTheWholePrompt) {
  auto t = make_terminal(10, 6);
  Screen& s = t->screen();
  put(*t, "output\r\n");
  ASSERT_TRUE(t->semantic_prompt({Terminal::SemanticPromptCommand::Kind::fresh_line_new_prompt, ""}).has_value());
  put(*t, "line1\r\n");
  put(*t, "line2");
  put(*t, "\r\n");
  put(*t, "more");
  // The cursor is on row 3, two rows below the one where the prompt was marked, so clearing has to
  // reach up to row 1 and stop before the output on row 0.
  s.clear_prompt_for_redraw(0);
  EXPECT_EQ(active_row(*t, 0), "output");
  for (uint16_t y = 1; y < 6; ++y) EXPECT_EQ(active_row(*t, y), "");
  EXPECT_SCREEN_OK(s);
}

}  // namespace
