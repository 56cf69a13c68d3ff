// The terminal object: creation defaults, tab stops, full reset, the alternate screen,
// saving and restoring the cursor, titles and semantic prompt marks.
#include <gtest/gtest.h>

#include "tests/terminal/terminal_fixture.h"

namespace {

using namespace terminal_test;
using PromptKind = Terminal::SemanticPromptCommand::Kind;
using SM = Terminal::ScreenMode;
namespace style = terminal::style;

// Checks a terminal's state through its public calls and fields: what it starts with, what a full
// reset brings back, and what moves between the primary and alternate screens. The screen tests
// keep a pointer or reference to a screen and compare it with the active one after a switch,
// because whether the same object returns is part of what they check. Cursor, style and charset
// are set directly on a screen, and a changed style takes effect through manual_style_update. Text
// goes in through the fixture's put, and rows are read back as strings.
TEST(TerminalInit, TabStops) {
  auto t80 = make_terminal(80, 4);
  EXPECT_EQ(tab_stop_columns(*t80), (std::vector<uint16_t>{8, 16, 24, 32, 40, 48, 56, 64, 72}));
  auto t600 = make_terminal(600, 4);
  std::vector<uint16_t> stops = tab_stop_columns(*t600);
  // The last stop is at 592, and 592 / 8 = 74, since column 0 has none.
  ASSERT_EQ(stops.size(), 74u);
  EXPECT_EQ(stops.front(), 8);
  EXPECT_EQ(stops.back(), 592);
  t600->tab_stops.unset(520);
  EXPECT_FALSE(t600->tab_stops.get(520));
  // Removing one stop must leave its neighbour eight columns on.
  EXPECT_TRUE(t600->tab_stops.get(528));
  t600->tab_stops.clear();
  EXPECT_TRUE(tab_stop_columns(*t600).empty());
}

TEST(TerminalInit, CursorBlinkMode) {
  struct Case {
    std::optional<bool> blink;
    bool on;
  };
  // An unset option counts as blinking, the same as true; only an explicit false turns it off.
  for (Case c : {Case{std::nullopt, true}, Case{true, true}, Case{false, false}}) {
    Terminal::Options o;
    o.cursor_blink = c.blink;
    auto t = make_terminal(10, 2, o);
    EXPECT_EQ(t->mode(Mode::blinking_cursor), c.on);
    // The option sets the current mode alone. The table of defaults keeps blinking off in all
    // three cases.
    EXPECT_FALSE(terminal::modes::getPacked(t->mode_state.defaults, Mode::blinking_cursor));
    EXPECT_TRUE(t->mode(Mode::autowrap));
  }
}

TEST(TerminalReset, FullResetReturnsToDefaults) {
  Terminal::Options o;
  // Chosen so that the check after the reset can tell the configured shape from a built-in one.
  o.cursor_shape = terminal::CursorShape::bar;
  auto t = make_terminal(20, 5, o);
  ASSERT_TRUE(t->switch_screen_mode(SM::mode_1049, true).has_value());
  put(*t, "alt");
  ASSERT_TRUE(t->set_title("title").has_value());
  ASSERT_TRUE(t->set_pwd("/tmp").has_value());
  t->colors.palette.current[3] = {1, 2, 3};
  // The mask bit marks entry 3 as changed; the reset has to restore the colour and clear the bit
  // together.
  t->colors.palette.mask.set(3);
  t->colors.foreground.override_ = terminal::color::RGB{9, 9, 9};
  t->tab_stops.clear();
  t->mode_state.set(Mode::origin, true);
  t->region.top = 2;
  // Taken while the alternate screen is active. The reset keeps this object and makes it active
  // again, so the reference stays valid to the end of the test.
  Screen& primary = *t->screens.primary;
  primary.cursor.style.flags = style::flag::bold;
  ASSERT_TRUE(primary.manual_style_update().has_value());

  t->full_reset();
  EXPECT_EQ(t->screens.alternate, nullptr);
  EXPECT_EQ(t->screens.generation, 1u);
  EXPECT_EQ(&t->screen(), &primary);
  EXPECT_TRUE(t->title_text.empty());
  EXPECT_TRUE(t->working_dir.empty());
  EXPECT_EQ(t->colors.palette.current[3], terminal::color::default_palette()[3]);
  EXPECT_TRUE(t->colors.palette.mask.none());
  // The palette goes back to its defaults, but the foreground override survives a full reset.
  EXPECT_EQ(t->colors.foreground.override_, (terminal::color::RGB{9, 9, 9}));
  EXPECT_EQ(tab_stop_columns(*t), (std::vector<uint16_t>{8, 16}));
  EXPECT_FALSE(t->mode(Mode::origin));
  EXPECT_EQ(t->region.top, 0);
  EXPECT_EQ(primary.cursor.style_id, 0);
  EXPECT_EQ(primary.cursor.shape, terminal::CursorShape::bar);
  EXPECT_TRUE(t->flags.screen_changed);
  EXPECT_TRUE(primary.image_storage.dirty);
  EXPECT_EQ(primary.pages.total_rows, 5u);
  EXPECT_SCREEN_OK(primary);
  put(*t, "ok");
  EXPECT_EQ(active_row(*t, 0), "ok");
}

// A full reset puts the alternate screen aside; the next switch lays the same screen out
// again, as if new: nothing of what it showed, its cursor, saved cursor, charsets or keyboard
// flags survives. A resize in between makes the next one a new screen of the new size.
TEST(TerminalScreens, AResetAlternateScreenIsLaidOutAgainOnTheNextSwitch) {
  auto t = make_terminal(12, 4);
  ASSERT_TRUE(t->switch_screen_mode(SM::mode_1049, true).has_value());
  // Kept to recognise the object later. It stays valid while the terminal owns the screen as
  // alternate or retired, and must not be used after the resize below, which drops the retired
  // screen.
  Screen* alt = &t->screen();
  alt->cursor.style.flags = style::flag::bold;
  ASSERT_TRUE(alt->manual_style_update().has_value());
  ASSERT_TRUE(alt->start_hyperlink("https://x", std::nullopt).has_value());
  // Six line feeds on four rows leave old text in place and the cursor at the bottom, so a screen
  // that was not laid out again would show it.
  for (int i = 0; i < 6; ++i) put(*t, "old text\r\n");
  alt->saved = Screen::SavedCursor{};
  alt->charset.slots[0] = terminal::charsets::Charset::dec_special;
  alt->kitty_keyboard.push(5);

  t->full_reset();
  EXPECT_EQ(t->screens.alternate, nullptr);
  // Ownership moves from alternate to retired instead of the screen being destroyed.
  EXPECT_EQ(t->screens.retired.get(), alt);
  // The cursor's link is already given up at the reset, before the screen is used again.
  EXPECT_EQ(alt->cursor.link_id, 0);
  EXPECT_FALSE(alt->selection.has_value());

  put(*t, "main");
  ASSERT_TRUE(t->switch_screen_mode(SM::mode_1049, true).has_value());
  // The same object comes back and the retired slot is empty, so the screen has one owner at a
  // time.
  EXPECT_EQ(&t->screen(), alt);
  EXPECT_EQ(t->screens.retired, nullptr);
  for (uint16_t y = 0; y < 4; ++y) EXPECT_EQ(active_row(*t, y), "") << y;
  EXPECT_EQ(alt->pages.total_rows, 4u);
  EXPECT_EQ(alt->cursor.style_id, 0);
  EXPECT_FALSE(alt->saved.has_value());
  EXPECT_EQ(alt->charset.slots[0], terminal::charsets::Charset::utf8);
  EXPECT_EQ(alt->kitty_keyboard.current(), 0);
  EXPECT_SCREEN_OK(*alt);
  put(*t, "new");  // the cursor came over from the primary screen
  // "main" left the cursor at column 4, hence the four blanks before the text.
  EXPECT_EQ(active_row(*t, 0), "    new");
  ASSERT_TRUE(t->switch_screen_mode(SM::mode_1049, false).has_value());
  EXPECT_EQ(active_row(*t, 0), "main");

  // The alternate screen is hidden this time, and the reset still sets it aside.
  t->full_reset();
  ASSERT_NE(t->screens.retired, nullptr);
  ASSERT_TRUE(t->resize(9, 3).has_value());
  // A retired screen has the old size, so the resize discards it and the next switch creates one
  // of 9 by 3.
  EXPECT_EQ(t->screens.retired, nullptr);
  ASSERT_TRUE(t->switch_screen_mode(SM::mode_1049, true).has_value());
  EXPECT_EQ(t->screen().cols(), 9);
  EXPECT_EQ(t->screen().rows(), 3);
  EXPECT_SCREEN_OK(t->screen());
}

TEST(TerminalScreens, Mode47KeepsCursorAndContents) {
  auto t = make_terminal(10, 4);
  put(*t, "main");
  Screen& primary = t->screen();
  primary.cursor.style.flags = style::flag::italic;
  ASSERT_TRUE(primary.manual_style_update().has_value());
  primary.cursor.shape = terminal::CursorShape::underline;
  // Takes the column first and counts from zero, unlike set_cursor_pos, which takes the row first
  // and counts from one.
  primary.cursor_absolute(3, 2);

  ASSERT_TRUE(t->switch_screen_mode(SM::mode_47, true).has_value());
  Screen& alt = t->screen();
  ASSERT_NE(&alt, &primary);
  EXPECT_EQ(alt.cursor.x, 3);
  EXPECT_EQ(alt.cursor.y, 2);
  EXPECT_EQ(alt.cursor.style.flags, style::flag::italic);
  // Compared only with 0, the id of the default style, because ids belong to a screen's own pages
  // and need not equal the primary's.
  EXPECT_NE(alt.cursor.style_id, 0);
  EXPECT_EQ(alt.cursor.shape, terminal::CursorShape::underline);
  EXPECT_EQ(alt.pages.total_rows, 4u);
  put(*t, "alt");

  ASSERT_TRUE(t->switch_screen_mode(SM::mode_47, false).has_value());
  EXPECT_EQ(active_row(*t, 0), "main");
  // The cursor travels back as well: it entered at column 3 and "alt" moved it to 6.
  EXPECT_EQ(t->screen().cursor.x, 6);
  ASSERT_TRUE(t->switch_screen_mode(SM::mode_47, true).has_value());
  EXPECT_EQ(active_row(*t, 2), "   alt");
  EXPECT_SCREEN_OK(alt);
  EXPECT_SCREEN_OK(primary);
}

TEST(TerminalScreens, Mode1049SavesClearsAndRestores) {
  auto t = make_terminal(10, 4);
  Screen& primary = t->screen();
  // A position away from home, so that restoring it on leaving cannot be mistaken for a reset to
  // 0, 0.
  primary.cursor_absolute(2, 1);
  ASSERT_TRUE(t->switch_screen_mode(SM::mode_1049, true).has_value());
  Screen& alt = t->screen();
  put(*t, "xy");
  // Differs from the primary's position, which shows below which cursor was saved where.
  alt.cursor_absolute(7, 3);
  // Entering again while on the alternate screen saves its cursor there and clears it.
  ASSERT_TRUE(t->switch_screen_mode(SM::mode_1049, true).has_value());
  EXPECT_EQ(&t->screen(), &alt);
  EXPECT_EQ(active_row(*t, 1), "");
  ASSERT_TRUE(alt.saved.has_value());
  EXPECT_EQ(alt.saved->x, 7);

  ASSERT_TRUE(t->switch_screen_mode(SM::mode_1049, false).has_value());
  EXPECT_EQ(&t->screen(), &primary);
  // The second entry saved column 7 on the alternate screen only; had it overwritten the primary's
  // saved cursor, this would not be 2.
  EXPECT_EQ(primary.cursor.x, 2);
  EXPECT_EQ(primary.cursor.y, 1);
  EXPECT_SCREEN_OK(primary);
}

TEST(TerminalScreens, Mode1047ClearsTheAlternateScreenOnLeaving) {
  auto t = make_terminal(10, 3);
  ASSERT_TRUE(t->switch_screen_mode(SM::mode_1047, true).has_value());
  put(*t, "gone");
  ASSERT_TRUE(t->switch_screen_mode(SM::mode_1047, false).has_value());
  // Leaving makes the primary screen active, so the alternate one is entered again to read its
  // row.
  ASSERT_TRUE(t->switch_screen_mode(SM::mode_1047, true).has_value());
  EXPECT_EQ(active_row(*t, 0), "");
}

TEST(TerminalScreens, TheAlternateScreenHasNoScrollback) {
  auto t = make_terminal(6, 3);
  ASSERT_TRUE(t->switch_screen_mode(SM::mode_1049, true).has_value());
  for (int i = 0; i < 50; ++i) put(*t, "line\r\n");
  // Fifty line feeds scroll far past three rows, yet the page list holds just the visible ones.
  EXPECT_EQ(t->screen().pages.total_rows, 3u);
  t->region.bottom = 1;  // a region above the last row scrolls only itself
  // Starts on the region's last row, so that each line feed scrolls the region.
  t->screen().cursor_absolute(0, 1);
  for (int i = 0; i < 5; ++i) put(*t, "r\r\n");
  EXPECT_EQ(t->screen().pages.total_rows, 3u);
  EXPECT_SCREEN_OK(t->screen());
}

TEST(TerminalCursor, RestoreCursor) {
  auto t = make_terminal(10, 6);
  Screen& s = t->screen();
  // Nothing saved: home, default style, origin off.
  t->mode_state.set(Mode::origin, true);
  s.cursor.style.flags = style::flag::bold;
  ASSERT_TRUE(s.manual_style_update().has_value());
  s.cursor_absolute(5, 5);
  t->restore_cursor();
  EXPECT_EQ(s.cursor.x, 0);
  EXPECT_EQ(s.cursor.y, 0);
  EXPECT_EQ(s.cursor.style_id, 0);
  EXPECT_FALSE(t->mode(Mode::origin));

  s.cursor_absolute(9, 5);
  s.cursor.style.flags = style::flag::faint;
  ASSERT_TRUE(s.manual_style_update().has_value());
  s.charset.slots[0] = terminal::charsets::Charset::dec_special;
  t->save_cursor();
  // Everything saved is changed first, so the values found after the restore can only come from
  // the saved cursor.
  s.cursor_absolute(0, 0);
  s.cursor.style = {};
  ASSERT_TRUE(s.manual_style_update().has_value());
  s.charset = {};
  // The screen shrank since: the position clamps.
  t->rows = 4;
  t->cols = 8;
  t->restore_cursor();
  EXPECT_EQ(s.cursor.x, 7);
  EXPECT_EQ(s.cursor.y, 3);
  EXPECT_EQ(s.cursor.style.flags, style::flag::faint);
  EXPECT_EQ(s.charset.slots[0], terminal::charsets::Charset::dec_special);
  EXPECT_SCREEN_OK(s);
}

TEST(TerminalText, TitleAndWorkingDirectory) {
  auto t = make_terminal(10, 2);
  ASSERT_TRUE(t->set_title("hello").has_value());
  EXPECT_EQ(t->title_text, "hello");
  std::string longer(5000, 'x');
  // Compared whole, so a title of 5000 characters must not be cut; the empty one after it must
  // leave none of it behind.
  ASSERT_TRUE(t->set_title(longer).has_value());
  EXPECT_EQ(t->title_text, longer);
  ASSERT_TRUE(t->set_title("").has_value());
  EXPECT_TRUE(t->title_text.empty());
  ASSERT_TRUE(t->set_pwd("file:///home").has_value());
  EXPECT_EQ(t->working_dir, "file:///home");
}

TEST(TerminalPrompt, SemanticPromptMarks) {
  auto t = make_terminal(20, 6);
  Screen& s = t->screen();
  put(*t, "hello");
  ASSERT_TRUE(t->semantic_prompt({PromptKind::fresh_line_new_prompt, "k=i;redraw=0;click_events=1"}).has_value());
  EXPECT_EQ(s.cursor.y, 1);  // column 5 first moves to a fresh line
  EXPECT_EQ(s.cursor.x, 0);
  EXPECT_EQ(s.cursor.row_ref->semantic_prompt(), terminal::page::SemanticPrompt::prompt);
  // The flag is not a plain yes or no: redraw=0 is stored as 1.
  EXPECT_EQ(t->flags.prompt_redraw, 1);
  EXPECT_EQ(s.prompt_click.kind, terminal::PromptClick::Kind::click_events);
  EXPECT_TRUE(s.prompt_seen);

  // The kind k=s marks the row as a continuation of the prompt, replacing the mark of the first
  // command, and cl=v replaces the click setting.
  ASSERT_TRUE(t->semantic_prompt({PromptKind::fresh_line_new_prompt, "k=s;cl=v"}).has_value());
  EXPECT_EQ(s.cursor.y, 1);  // already at the start of a line
  EXPECT_EQ(s.cursor.row_ref->semantic_prompt(), terminal::page::SemanticPrompt::prompt_continuation);
  EXPECT_EQ(s.prompt_click.kind, terminal::PromptClick::Kind::cursor_move);
  EXPECT_EQ(s.prompt_click.value, 2u);

  put(*t, "$ ");
  ASSERT_TRUE(t->semantic_prompt({PromptKind::end_prompt_start_input, ""}).has_value());
  put(*t, "ls");
  // "$ " fills columns 0 and 1, so column 2 holds the first letter typed after the prompt ended.
  EXPECT_EQ(active_cell(*t, 2, 1).semantic_content(), terminal::page::SemanticContent::input);
  EXPECT_EQ(active_cell(*t, 0, 1).semantic_content(), terminal::page::SemanticContent::prompt);
  ASSERT_TRUE(t->semantic_prompt({PromptKind::end_input_start_output, ""}).has_value());
  // The cursor stands at column 4, behind the input, so the row keeps its prompt mark.
  EXPECT_EQ(s.cursor.row_ref->semantic_prompt(), terminal::page::SemanticPrompt::prompt_continuation);  // not column 0
  put(*t, "\r\n");
  // Marks the new row as a prompt first, so that the next command has something to clear at column
  // 0.
  ASSERT_TRUE(t->semantic_prompt({PromptKind::prompt_start, ""}).has_value());
  ASSERT_TRUE(t->semantic_prompt({PromptKind::end_input_start_output, ""}).has_value());
  EXPECT_EQ(s.cursor.row_ref->semantic_prompt(), terminal::page::SemanticPrompt::none);  // column 0

  // Input ending at the end of the line returns to output at the next line feed.
  ASSERT_TRUE(t->semantic_prompt({PromptKind::end_prompt_start_input_terminate_eol, ""}).has_value());
  // The carriage return and line feed end the input without a further prompt command.
  put(*t, "x\r\n");
  EXPECT_EQ(s.cursor.content_kind, terminal::page::SemanticContent::output);
}

TEST(TerminalViewport, ScrollingMarksImagesDirty) {
  auto t = make_terminal(10, 3);
  // Ten line feeds on three rows leave older rows above the screen for the viewport to move to.
  for (int i = 0; i < 10; ++i) put(*t, "l\r\n");
  Screen& s = t->screen();
  // Cleared after printing, so only the scroll can set it again.
  s.image_storage.dirty = false;
  t->scroll_viewport({Terminal::ViewportScroll::Kind::top, 0});
  EXPECT_TRUE(s.image_storage.dirty);
  EXPECT_EQ(s.pages.viewport, terminal::PageList::Viewport::top);
  t->scroll_viewport({Terminal::ViewportScroll::Kind::bottom, 0});
  // Scrolling to the bottom puts the viewport back on the active area.
  EXPECT_EQ(s.pages.viewport, terminal::PageList::Viewport::active);
}

}  // namespace
