// Rewrapping on resize: lines unwrap and wrap again with everything attached to their cells,
// blank rows and prompt marks survive, pins travel, and the cursor keeps its place.
#include <gtest/gtest.h>

#include "tests/terminal/terminal_fixture.h"

namespace {

using namespace terminal_test;
using terminal::page::SemanticPrompt;
using terminal::page::Wide;
namespace style = terminal::style;

std::vector<std::string> rf_active(const Terminal& t) {
  std::vector<std::string> out;
  for (uint32_t y = 0; y < t.rows; ++y) out.push_back(active_row(t, y));
  return out;
}

void rf_resize(Terminal& t, uint16_t cols, uint16_t rows) {
  ASSERT_TRUE(t.resize(cols, rows).has_value());
  EXPECT_SCREEN_OK(t.screen());
}

TEST(Reflow, HelloNarrowedAndWidenedAgain) {
  auto t = make_terminal(80, 5);
  put(*t, "hello");
  rf_resize(*t, 3, 5);
  EXPECT_EQ(active_row(*t, 0), "hel");
  EXPECT_TRUE(active_row_record(*t, 0).wrap());
  EXPECT_EQ(active_row(*t, 1), "lo");
  EXPECT_TRUE(active_row_record(*t, 1).wrap_continuation());
  EXPECT_FALSE(active_row_record(*t, 1).wrap());
  rf_resize(*t, 80, 5);
  EXPECT_EQ(active_row(*t, 0), "hello");
  EXPECT_FALSE(active_row_record(*t, 0).wrap());
  EXPECT_EQ(active_row(*t, 1), "");
  // The cursor stayed after the o.
  EXPECT_EQ(t->screen().cursor.x, 5);
  EXPECT_EQ(t->screen().cursor.y, 0);
}

TEST(Reflow, StylesLinksAndGraphemesTravelWithTheirCells) {
  auto t = make_terminal(20, 4);
  Screen& s = t->screen();
  s.cursor.style.fg_color = style::Color::palette(3);
  ASSERT_TRUE(s.manual_style_update().has_value());
  ASSERT_TRUE(s.start_hyperlink("https://a.test", "x").has_value());
  put(*t, "linked");
  s.end_hyperlink();
  s.cursor.style = {};
  ASSERT_TRUE(s.manual_style_update().has_value());
  put(*t, " e\xCC\x81 \xE4\xB8\xAD");  // a combining mark and a wide character
  const std::vector<std::string> before = logical_lines(s.pages);

  rf_resize(*t, 4, 4);
  EXPECT_EQ(logical_lines(t->screen().pages), before);
  rf_resize(*t, 7, 4);
  EXPECT_EQ(logical_lines(t->screen().pages), before);
  rf_resize(*t, 20, 4);
  EXPECT_EQ(logical_lines(t->screen().pages), before);

  const Cell& l = active_cell(*t, 0, 0);
  EXPECT_NE(l.style_id(), 0);
  EXPECT_TRUE(l.hyperlink());
  const auto& page = active_pin(*t, 0, 0).page();
  EXPECT_EQ(page.styles.get(page.memory, l.style_id()).fg_color, style::Color::palette(3));
  const auto& entry = page.hyperlink_set.get(page.memory, *page.lookup_hyperlink(l));
  EXPECT_EQ(entry.uri.view(page.memory), "https://a.test");
  EXPECT_EQ(active_cell(*t, 7, 0).codepoint(), U'e');
  EXPECT_TRUE(active_cell(*t, 7, 0).has_grapheme());
}

TEST(Reflow, WideCharactersAtTheEdge) {
  auto t = make_terminal(6, 3);
  put(*t, "ab\xE4\xB8\xAD\xE4\xB8\xAD");  // a b 中 中: six cells exactly
  rf_resize(*t, 5, 3);
  // The second wide character would start in the last column: a spacer head holds it.
  EXPECT_EQ(active_row(*t, 0), "ab\xE4\xB8\xAD");
  EXPECT_EQ(active_cell(*t, 4, 0).wide(), Wide::spacer_head);
  EXPECT_TRUE(active_row_record(*t, 0).wrap());
  EXPECT_EQ(active_row(*t, 1), "\xE4\xB8\xAD");
  EXPECT_EQ(active_cell(*t, 0, 1).wide(), Wide::wide);

  // One column holds no wide character: each becomes a blank narrow cell.
  rf_resize(*t, 1, 3);
  for (uint32_t y = 0; y < t->screen().pages.total_rows; ++y) {
    auto pin = t->screen().pages.pin(terminal::point::Point::screen(0, y));
    EXPECT_NE(pin->cell().wide(), Wide::wide);
    EXPECT_NE(pin->cell().wide(), Wide::spacer_head);
  }
  EXPECT_EQ(logical_lines(t->screen().pages), (std::vector<std::string>{"ab"}));
}

TEST(Reflow, BlankRowsBetweenTextSurviveAndTrailingOnesAreMadeAgain) {
  auto t = make_terminal(10, 8);
  put(*t, "top\r\n\r\n\r\n\r\nbottom");
  rf_resize(*t, 4, 8);
  EXPECT_EQ(rf_active(*t), (std::vector<std::string>{"top", "", "", "", "bott", "om", "", ""}));
  EXPECT_EQ(t->screen().pages.total_rows, 8u);
  EXPECT_EQ(t->screen().cursor.y, 5);
}

TEST(Reflow, PromptMarks) {
  auto t = make_terminal(10, 6);
  // A row with only a prompt mark, an empty row, then a prompt that wraps onto a second row.
  active_pin(*t, 0, 0).row().set_semantic_prompt(SemanticPrompt::prompt);
  t->set_cursor_pos(3, 1);
  ASSERT_TRUE(t->semantic_prompt({Terminal::SemanticPromptCommand::Kind::prompt_start, ""}).has_value());
  put(*t, "$ a-long-command");
  ASSERT_EQ(active_row_record(*t, 3).semantic_prompt(), SemanticPrompt::prompt_continuation);
  // The command ended: nothing for a shell to redraw.
  ASSERT_TRUE(t->semantic_prompt({Terminal::SemanticPromptCommand::Kind::end_command, ""}).has_value());

  rf_resize(*t, 20, 6);
  EXPECT_EQ(active_row_record(*t, 0).semantic_prompt(), SemanticPrompt::prompt);
  EXPECT_EQ(active_row(*t, 2), "$ a-long-command");
  // The prompt's first row keeps its mark when its continuation joins it.
  EXPECT_EQ(active_row_record(*t, 2).semantic_prompt(), SemanticPrompt::prompt);

  // Every row made from one prompt row carries its mark.
  rf_resize(*t, 8, 6);
  EXPECT_EQ(active_row(*t, 2), "$ a-long");
  EXPECT_EQ(active_row_record(*t, 2).semantic_prompt(), SemanticPrompt::prompt);
  EXPECT_EQ(active_row(*t, 3), "-command");
  EXPECT_EQ(active_row_record(*t, 3).semantic_prompt(), SemanticPrompt::prompt);
}

TEST(Reflow, TrackedPinsTravelAndBlankTailsPullIn) {
  auto t = make_terminal(20, 4);
  put(*t, "0123456789abcdefghij0123\r\nxy");
  Screen& s = t->screen();
  auto on_text = s.pages.track_pin(active_pin(*t, 12, 0));  // the c
  auto in_tail = s.pages.track_pin(active_pin(*t, 15, 2));  // blanks after xy
  ASSERT_TRUE(on_text && in_tail);
  rf_resize(*t, 8, 4);
  EXPECT_EQ((*on_text)->cell().codepoint(), U'c');
  // The pin in the blank tail stays on the row of xy, pulled in to its last column.
  auto at = s.pages.point_from_pin(terminal::point::Tag::screen, **in_tail);
  auto xy = s.pages.point_from_pin(terminal::point::Tag::screen, active_pin(*t, 0, t->screen().cursor.y));
  ASSERT_TRUE(at && xy);
  EXPECT_EQ(at->y, xy->y);
  EXPECT_EQ(at->x, 7);
  rf_resize(*t, 30, 4);
  EXPECT_EQ((*on_text)->cell().codepoint(), U'c');
  EXPECT_SCREEN_OK(s);
}

TEST(Reflow, AnEmptyRowThatContinuesAWrapEndsTheLine) {
  auto t = make_terminal(5, 4);
  put(*t, "abcdefg");
  t->erase_line(Terminal::EraseLine::complete, false);  // the continuation row is now empty
  ASSERT_TRUE(active_row_record(*t, 0).wrap());
  ASSERT_TRUE(active_row_record(*t, 1).wrap_continuation());
  put(*t, "\r\nnext");
  rf_resize(*t, 20, 4);
  EXPECT_EQ(logical_lines(t->screen().pages), (std::vector<std::string>{"abcde", "next"}));
}

// 100 rows of history, the cursor on row 10 of 24 after a line of `cursor_line` cells and 13
// blank rows below it.
std::unique_ptr<Terminal> rf_history_terminal(size_t text_width, size_t cursor_line, bool anchor_bottom) {
  auto t = make_terminal(80, 24);
  t->flags.anchor_bottom = anchor_bottom;
  for (int i = 0; i < 110; ++i) {
    std::string line = "h" + std::to_string(i);
    line.resize(std::max(line.size(), text_width), '.');
    put(*t, line + "\r\n");
  }
  put(*t, std::string(13, '\n'));
  t->cursor_up(13);
  put(*t, std::string(cursor_line, 'c'));
  EXPECT_EQ(t->screen().cursor.y, 10);
  EXPECT_EQ(t->screen().pages.total_rows, 124u);
  return t;
}

TEST(Reflow, TheCursorKeepsItsRowsBelow) {
  // No line changes its wrapping: the blank rows are dropped and made again.
  auto same = rf_history_terminal(0, 50, true);
  rf_resize(*same, 60, 24);
  EXPECT_EQ(same->screen().cursor.y, 10);
  EXPECT_EQ(active_row(*same, 0), "h100");
  EXPECT_EQ(active_row(*same, 12), "");
  EXPECT_EQ(same->screen().pages.total_rows, 124u);

  // The cursor's own line gains a row: one blank row fewer below it.
  auto longer = rf_history_terminal(0, 50, true);
  rf_resize(*longer, 40, 24);
  EXPECT_EQ(longer->screen().cursor.y, 11);
  EXPECT_EQ(longer->screen().cursor.x, 10);
  EXPECT_EQ(longer->screen().pages.total_rows, 124u);
}

TEST(Reflow, WithoutAnchorTheTopRowStays) {
  // Every line wraps in two at 40 columns; the row at the top of the screen stays there.
  auto t = rf_history_terminal(45, 50, false);
  rf_resize(*t, 40, 24);
  EXPECT_EQ(active_row(*t, 0).substr(0, 5), "h100.");
  EXPECT_EQ(t->screen().cursor.y, 21);
}

TEST(Reflow, GraphemesKeepAtMostSixtyFourCodePoints) {
  auto t = make_terminal(10, 3);
  std::vector<uint32_t> cps{U'e'};
  for (int i = 0; i < 70; ++i) cps.push_back(0x301);
  ASSERT_TRUE(t->print_slice(cps).has_value());
  rf_resize(*t, 5, 3);
  auto pin = active_pin(*t, 0, 0);
  EXPECT_EQ(pin.page().lookup_grapheme(pin.cell()).size(), 64u);
}

TEST(Reflow, PagesThatRunOutOfRoomGrow) {
  // Narrowing packs rows of several source pages into one destination page: more distinct
  // styles and links than it was laid out for.
  auto t = make_terminal(200, 4);
  Screen& s = t->screen();
  for (int i = 0; i < 720; ++i) {
    s.cursor.style.fg_color = style::Color::rgb(static_cast<uint8_t>(i / 3), 7, 1);
    ASSERT_TRUE(s.manual_style_update().has_value());
    ASSERT_TRUE(s.start_hyperlink("https://x.test/" + std::to_string(i / 3), std::nullopt).has_value());
    put(*t, "ab\r\n");
  }
  s.end_hyperlink();
  ASSERT_NE(t->screen().pages.first->next, nullptr);
  const std::vector<std::string> before = logical_lines(s.pages);
  rf_resize(*t, 10, 4);
  EXPECT_EQ(logical_lines(t->screen().pages), before);
  for (uint32_t row : {0u, 301u, 719u}) {
    auto pin = t->screen().pages.pin(terminal::point::Point::screen(1, row));
    ASSERT_TRUE(pin.has_value());
    const auto& p = pin->page();
    EXPECT_EQ(p.styles.get(p.memory, pin->cell().style_id()).fg_color, style::Color::rgb(static_cast<uint8_t>(row / 3), 7, 1));
    auto id = p.lookup_hyperlink(pin->cell());
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(p.hyperlink_set.get(p.memory, *id).uri.view(p.memory), "https://x.test/" + std::to_string(row / 3));
  }
}

}  // namespace
