// Resizing a terminal: refused sizes, pixel sizes, tab stops, which screen is rewrapped, the
// cursor's pending wrap, style and hyperlink, and running out of memory on either screen.
#include <gtest/gtest.h>

#include "tests/terminal/failing_allocator.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

using namespace terminal_test;
using SM = Terminal::ScreenMode;
namespace style = terminal::style;

// Resizes terminals and checks that both screens, whichever is shown, end up sound and as large as
// the terminal says it is. The helper here does that check and skips an alternate screen that does
// not exist. The memory tests hand the terminal an allocator that counts blocks and can refuse
// them: one run measures what the primary screen needs, and a later run allows just that much, so
// the shortage strikes the alternate screen. They lift the limit before checking or printing
// again.
void tr_check(const Terminal& t) {
  for (const Screen* s : {t.screens.primary.get(), t.screens.alternate.get()}) {
    if (!s) continue;
    EXPECT_SCREEN_OK(*s);
    EXPECT_EQ(s->cols(), t.cols);
    EXPECT_EQ(s->rows(), t.rows);
  }
}

TEST(TerminalResize, ZeroIsRefusedAndChangesNothing) {
  auto t = make_terminal(10, 4);
  // These two values would betray a partial update: an accepted resize recomputes the pixel width
  // and ends synchronized output, so a refusal has to come before both.
  t->width_px = 100;
  t->mode_state.set(Mode::synchronized_output, true);
  for (auto [cols, rows] : {std::pair<uint16_t, uint16_t>{0, 4}, {10, 0}}) {
    auto r = t->resize({8, 16, true, cols, rows});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), terminal::Error::InvalidValue);
  }
  EXPECT_EQ(t->width_px, 100u);
  EXPECT_TRUE(t->mode(Mode::synchronized_output));
  EXPECT_EQ(t->cols, 10);
}

TEST(TerminalResize, ANewCellSizeAloneOnlyUpdatesPixelsAndEndsSynchronizedOutput) {
  auto t = make_terminal(10, 4);
  put(*t, "abc");
  t->mode_state.set(Mode::synchronized_output, true);
  const uint64_t generation = t->screen().pages.generation;
  // The grid stays 10 by 4, so the pixel size is 8 * 10 by 16 * 4, and the unchanged page
  // generation shows that the rows were left alone.
  ASSERT_TRUE(t->resize({8, 16, true, 10, 4}).has_value());
  EXPECT_EQ(t->width_px, 80u);
  EXPECT_EQ(t->height_px, 64u);
  EXPECT_FALSE(t->mode(Mode::synchronized_output));
  EXPECT_EQ(t->screen().pages.generation, generation);
  EXPECT_FALSE(t->flags.screen_changed);

  // Pixel sizes saturate at the largest 32-bit value.
  ASSERT_TRUE(t->resize({UINT32_MAX, 2, true, 10, 4}).has_value());
  // The width product does not fit in 32 bits and is capped, while the height, 2 * 4, is worked
  // out independently.
  EXPECT_EQ(t->width_px, UINT32_MAX);
  EXPECT_EQ(t->height_px, 8u);
}

TEST(TerminalResize, TabStopsRegionAndRedraw) {
  struct Case {
    uint16_t cols;
    std::vector<uint16_t> stops;
  };
  // Default stops stand at multiples of 8 but not on the last column: 10 columns keep the stop at
  // 8, while with 9 columns column 8 is the last and the list is empty.
  for (const Case& c : {Case{80, {8, 16, 24, 32, 40, 48, 56, 64, 72}}, Case{10, {8}}, Case{9, {}}}) {
    auto t = make_terminal(40, 4);
    t->tab_stops.set(3);  // a stop of the old width is gone after a change of width
    t->region = Terminal::Region{1, 2, 1, 30};
    ASSERT_TRUE(t->resize(c.cols, 6).has_value());
    EXPECT_EQ(tab_stop_columns(*t), c.stops);
    EXPECT_EQ(t->region.top, 0);
    EXPECT_EQ(t->region.bottom, 5);
    EXPECT_EQ(t->region.left, 0);
    EXPECT_EQ(t->region.right, c.cols - 1);
    EXPECT_TRUE(t->flags.screen_changed);
    tr_check(*t);
  }
  // Only the rows change: the stops stay as they were set.
  auto t = make_terminal(40, 4);
  t->tab_stops.set(3);
  ASSERT_TRUE(t->resize(40, 10).has_value());
  EXPECT_TRUE(t->tab_stops.get(3));
}

TEST(TerminalResize, OnlyThePrimaryScreenWithAutowrapIsRewrapped) {
  for (bool autowrap : {true, false}) {
    SCOPED_TRACE(autowrap);
    auto t = make_terminal(10, 3);
    t->mode_state.set(Mode::autowrap, autowrap);
    put(*t, "abcdefgh");
    ASSERT_TRUE(t->switch_screen_mode(SM::mode_1049, true).has_value());
    // The cursor comes over from the primary screen at column 8, so the carriage return is needed
    // to start at column 0.
    put(*t, "\rABCDEFGH");
    ASSERT_TRUE(t->resize(4, 3).has_value());
    tr_check(*t);
    // Rewrapping would have put "EFGH" on row 1; that row is checked to be empty next.
    EXPECT_EQ(active_row(*t, 0), "ABCD");  // the alternate screen is cut, never rewrapped
    EXPECT_EQ(active_row(*t, 1), "");
    ASSERT_TRUE(t->switch_screen_mode(SM::mode_1049, false).has_value());
    // Logical lines join wrapped rows again, so "abcdefgh" comes back whole from two rows of 4,
    // and only the cut version is shorter. The primary screen was hidden during the resize, so
    // this covers an inactive screen as well.
    std::vector<std::string> lines = logical_lines(t->screen().pages);
    EXPECT_EQ(lines, autowrap ? std::vector<std::string>{"abcdefgh"} : std::vector<std::string>{"abcd"});
  }
}

TEST(TerminalResize, APendingWrapAtTheOldLastColumnMovesRight) {
  auto t = make_terminal(80, 4);
  put(*t, std::string(80, 'x'));
  Screen& s = t->screen();
  ASSERT_TRUE(s.cursor.pending_wrap);
  ASSERT_EQ(s.cursor.x, 79);
  // Saved while waiting to wrap, so the saved position has to move from 79 to 80 in the same way
  // as the live one.
  t->save_cursor();
  ASSERT_TRUE(t->resize(100, 4).has_value());
  EXPECT_EQ(s.cursor.x, 80);
  EXPECT_FALSE(s.cursor.pending_wrap);
  EXPECT_EQ(s.saved->x, 80);
  EXPECT_FALSE(s.saved->pending_wrap);
  put(*t, "y");
  EXPECT_EQ(active_row(*t, 0), std::string(80, 'x') + "y");
  tr_check(*t);

  // Narrower, the cursor is again on the last column and waits to wrap.
  auto n = make_terminal(80, 4);
  put(*n, std::string(80, 'x'));
  ASSERT_TRUE(n->resize(40, 4).has_value());
  EXPECT_EQ(n->screen().cursor.x, 39);
  EXPECT_TRUE(n->screen().cursor.pending_wrap);
  tr_check(*n);
}

TEST(TerminalResize, TheCursorKeepsItsStyleAndHyperlink) {
  auto t = make_terminal(20, 4);
  Screen& s = t->screen();
  s.cursor.style.fg_color = style::Color::palette(5);
  ASSERT_TRUE(s.manual_style_update().has_value());
  ASSERT_TRUE(s.start_hyperlink("https://example.test", "keep").has_value());
  put(*t, "before");
  // Fewer rows renew the page's serial while the cursor stays on it; wider rows copy it.
  for (auto [cols, rows] : {std::pair<uint16_t, uint16_t>{20, 2}, {300, 2}, {7, 5}, {20, 4}}) {
    ASSERT_TRUE(t->resize(cols, rows).has_value());
    tr_check(*t);
    ASSERT_TRUE(s.cursor.link.has_value());
    EXPECT_EQ(s.cursor.link->explicit_id, "keep");
    EXPECT_EQ(s.cursor.style.fg_color, style::Color::palette(5));
  }
  put(*t, "after");
  const Cell& c = active_cell(*t, static_cast<uint16_t>(s.cursor.x - 1), s.cursor.y);
  EXPECT_TRUE(c.hyperlink());
  const auto& p = s.cursor_page();
  // The cell holds only references to its link and style, which are resolved through the tables
  // and memory of the page it lies in.
  const auto& entry = p.hyperlink_set.get(p.memory, *p.lookup_hyperlink(c));
  EXPECT_EQ(entry.explicit_id.view(p.memory), "keep");
  EXPECT_EQ(p.styles.get(p.memory, c.style_id()).fg_color, style::Color::palette(5));
}

TEST(TerminalResize, ASavedCursorThatScrollsAwayGoesToTheTop) {
  auto t = make_terminal(10, 6);
  // The last line gets no line feed, so the six lines fill the six rows exactly and nothing is in
  // history yet.
  for (int i = 0; i < 6; ++i) put(*t, "line" + std::to_string(i) + (i < 5 ? "\r\n" : ""));
  t->set_cursor_pos(2, 3);
  t->save_cursor();
  // The saved cursor stays on row 1, counted from zero, while the live one goes to the last row.
  // Keeping that row visible in a height of 3 pushes the saved row out.
  t->set_cursor_pos(6, 1);
  ASSERT_TRUE(t->resize(10, 3).has_value());  // rows 0 to 2 go into history
  EXPECT_EQ(t->screen().saved->x, 0);
  EXPECT_EQ(t->screen().saved->y, 0);
  ASSERT_TRUE(t->resize(10, 6).has_value());
  tr_check(*t);
}

// How many page blocks resizing the primary screen alone takes from the allocator.
uint64_t tr_primary_blocks(uint16_t cols, uint16_t rows, uint16_t to_cols, uint16_t to_rows) {
  // Declared before the terminal, so that it is destroyed after it and can still take back the
  // terminal's blocks.
  FailingPages pages;
  Terminal::Options o;
  o.page_alloc = pages.allocator();
  auto t = make_terminal(cols, rows, o);
  // Read after creation, so the difference counts only blocks taken by the resize.
  uint64_t made = pages.made;
  EXPECT_TRUE(t->resize(to_cols, to_rows).has_value());
  return pages.made - made;
}

TEST(TerminalResize, AnAlternateScreenThatRunsOutOfMemoryIsReplaced) {
  // These sizes must match the terminal and the resize in the loop below, or the limit would run
  // out at another point.
  const uint64_t primary_needs = tr_primary_blocks(80, 24, 80, 3000);
  struct Case {
    const char* name;
    bool alternate_active;
    // With 1, a single request fails and the replacement can then be allocated; with -1, requests
    // go on failing and no replacement is possible.
    int64_t refuse;  // refused blocks once the primary screen is done
    bool has_alternate;
    bool on_alternate;
  };
  for (Case c : {Case{"inactive: dropped", false, -1, false, false},
                 Case{"active: replaced by an empty one", true, 1, true, true},
                 Case{"active, no memory to replace it: back to primary", true, -1, false, false}}) {
    SCOPED_TRACE(c.name);
    FailingPages pages;
    Terminal::Options o;
    o.page_alloc = pages.allocator();
    auto t = make_terminal(80, 24, o);
    put(*t, "primary");
    ASSERT_TRUE(t->switch_screen_mode(SM::mode_1049, true).has_value());
    put(*t, "alternate");
    // A mark on the alternate screen: its text is lost with the replacement, but the charset has
    // to carry over.
    t->screen().charset.slots[1] = terminal::charsets::Charset::dec_special;
    if (!c.alternate_active) {
      ASSERT_TRUE(t->switch_screen_mode(SM::mode_1049, false).has_value());
    }
    const uint64_t generation = t->screens.generation;

    pages.allow = static_cast<int64_t>(primary_needs);
    pages.refuse = c.refuse;
    // Losing the alternate screen does not make the resize fail, since the primary screen reached
    // the new size.
    ASSERT_TRUE(t->resize(80, 3000).has_value());
    EXPECT_EQ(t->rows, 3000);
    EXPECT_EQ(t->screens.alternate != nullptr, c.has_alternate);
    EXPECT_EQ(t->screens.active_key == terminal::ScreenSet::Key::alternate, c.on_alternate);
    EXPECT_EQ(t->screens.generation, generation + 1);
    if (c.on_alternate) {
      EXPECT_EQ(active_row(*t, 0), "");  // a fresh screen
      EXPECT_EQ(t->screen().charset.slots[1], terminal::charsets::Charset::dec_special);
    }
    EXPECT_EQ(logical_lines(t->screens.primary->pages), (std::vector<std::string>{"primary"}));
    pages.allow = -1;
    tr_check(*t);
  }
}

TEST(TerminalResize, APrimaryScreenThatRunsOutOfMemoryMidRewrapStaysUsable) {
  FailingPages pages;
  Terminal::Options o;
  o.page_alloc = pages.allocator();
  auto t = make_terminal(200, 5, o);
  // At 20 columns a line of 150 characters needs 8 rows instead of one, so the rewrap needs many
  // more pages than the text does now.
  for (int i = 0; i < 2000; ++i) put(*t, std::string(150, static_cast<char>('a' + i % 26)) + "\r\n");
  pages.allow = 0;
  auto r = t->resize(20, 5);
  pages.allow = -1;
  if (r) GTEST_SKIP() << "the pool held enough pages for the rewrap";
  // The terminal follows the size its primary screen reached and keeps working.
  EXPECT_EQ(t->cols, t->screens.primary->cols());
  EXPECT_EQ(t->rows, t->screens.primary->rows());
  tr_check(*t);
  put(*t, "still printing");
  ASSERT_TRUE(t->resize(80, 10).has_value());
  tr_check(*t);
}

TEST(TerminalResize, ThePromptIsClearedForTheShellToRedraw) {
  // The loop value runs opposite to the option sent: 0 sends redraw=1 and expects the prompt gone,
  // 1 sends redraw=0 and expects it kept. "$ ls" fits in 10 columns, so narrowing alone cannot
  // remove it.
  for (uint8_t redraw : {uint8_t{0}, uint8_t{1}}) {
    auto t = make_terminal(20, 4);
    ASSERT_TRUE(t->semantic_prompt({Terminal::SemanticPromptCommand::Kind::fresh_line_new_prompt,
                                    redraw == 0 ? "redraw=1" : "redraw=0"})
                    .has_value());
    put(*t, "$ ls");
    ASSERT_TRUE(t->resize(10, 4).has_value());
    EXPECT_EQ(active_row(*t, 0), redraw == 0 ? "" : "$ ls");
    tr_check(*t);
  }
}

}  // namespace
