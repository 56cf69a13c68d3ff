// Bytes in, cells out: real sequences through the stream, the sequence handler and the screen.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "terminal/lib/allocator.h"
#include "tests/terminal/handler_fixture.h"

namespace {

using terminal_test::Cell;
using terminal_test::Pin;
using terminal_test::Screen;
using terminal_test::Terminal;
using terminal_test::Vt;
using terminal::style::Style;
namespace flag = terminal::style::flag;

std::string cursor_at(Vt& vt) { return std::to_string(vt.cursor().x) + "," + std::to_string(vt.cursor().y); }

Style cell_style(Vt& vt, uint16_t x, uint32_t y) {
  Pin pin = terminal_test::active_pin(vt.t(), x, y);
  const Cell& c = pin.cell();
  return c.style_id() ? pin.page().styles.get(pin.page().memory, c.style_id()) : Style{};
}

// Code points of every text cell of the whole list (history and active area).
size_t count_code_point(const Vt& vt, uint32_t cp) {
  size_t n = 0;
  auto rows = vt.term->screen().pages.row_iterator(terminal::Direction::right_down);
  while (std::optional<Pin> r = rows.next()) {
    for (const Cell& c : r->page().row_cells(r->row())) n += c.text_codepoint() == cp;
  }
  return n;
}

// The first row after each input, on a fresh terminal each.
struct RowCase {
  std::string input;
  std::string row;
};
void expect_first_rows(const std::vector<RowCase>& cases, uint16_t cols) {
  for (const RowCase& c : cases) {
    Vt vt(cols, 3);
    vt.write(c.input);
    EXPECT_EQ(vt.row(0), c.row) << terminal_test::escape_bytes(c.input);
  }
}

TEST(StreamTerminal, ShellSessionTranscript) {
  Vt vt(40, 6);
  vt.write("\x1b[1;32muser\x1b[0m:\x1b[34m~\x1b[0m$ ls\r\n");
  vt.write("a.txt  b.txt\r\n");
  vt.write("\x1b[1;32muser\x1b[0m:\x1b[34m~\x1b[0m$ printf 'x\\ty'\r\nx\ty\r\n");
  vt.write("\x1b[2;1H\x1b[K\x1b[5;3Hover\x1b[3D\x1b[1P");
  EXPECT_EQ(vt.row(0), "user:~$ ls");
  EXPECT_EQ(vt.row(1), "");
  EXPECT_EQ(vt.row(2), "user:~$ printf 'x\\ty'");
  EXPECT_EQ(vt.row(3), "x       y");
  EXPECT_EQ(vt.row(4), "  oer");
  EXPECT_EQ(cursor_at(vt), "3,4");
  EXPECT_TRUE(cell_style(vt, 0, 0).has(flag::bold));
  EXPECT_EQ(cell_style(vt, 0, 0).fg_color, terminal::style::Color::palette(2));
  EXPECT_EQ(cell_style(vt, 5, 0).fg_color, terminal::style::Color::palette(4));
  EXPECT_TRUE(cell_style(vt, 4, 0).is_default());
}

TEST(StreamTerminal, FullScreenProgramTranscript) {
  // What an editor does on start and exit: alternate screen, margins, scroll, restore.
  Vt vt(20, 5);
  vt.write("prompt$ vi\r\n");
  vt.write("\x1b[?1049h\x1b[22;0;0t\x1b[1;4r\x1b[H\x1b[2J");
  vt.write("line1\r\nline2\r\nline3\r\nline4\x1b[4;1H\n");
  vt.write("\x1b[5;1H~ status");
  EXPECT_EQ(vt.row(0), "line2");
  EXPECT_EQ(vt.row(2), "line4");
  EXPECT_EQ(vt.row(3), "");
  EXPECT_EQ(vt.row(4), "~ status");
  vt.write("\x1b[r\x1b[?1049l");
  EXPECT_EQ(vt.row(0), "prompt$ vi");
  EXPECT_EQ(cursor_at(vt), "0,1");
}

TEST(StreamTerminal, Charsets) {
  expect_first_rows({
      {"\x1b(0q\x1b(Bq", "\xe2\x94\x80q"},            // DEC special graphics, then ASCII again
      {"\x1b-Aq#", "q#"},                              // 96-character designators are not supported
      {"\x1b)0q\x0eq\x0fq", "q\xe2\x94\x80q"},         // SO and SI invoke G1 and G0
      {"\x1b*0\x1bNqq", "\xe2\x94\x80q"},              // a single shift lasts one character
      {"\x1b(A#\x1b(B#", "\xc2\xa3#"},                 // British: # is the pound sign
      {"\x1b+0\x1bo" "q\x1bn" "q", "\xe2\x94\x80q"},   // G3 locked into GL, then G2
  }, 20);
}

TEST(StreamTerminal, ControlsThatChangeNothingVisible) {
  Vt vt(20, 3);
  vt.write("ab\x18\x1a\x1b\\c\x00\x01\x02");
  EXPECT_EQ(vt.row(0), "abc");
  EXPECT_EQ(cursor_at(vt), "3,0");
  // A raw C1 byte inside a sequence aborts it and acts as its ESC form: 0x84 is index.
  vt.write("\x1b[1\x84x");
  EXPECT_EQ(vt.row(1), "   x");
}

TEST(StreamTerminal, ScreenAlignment) {
  Vt vt(6, 3);
  vt.write("\x1b[2;3r\x1b[?6h\x1b[1;4;41mab\x1b#8");
  for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(vt.row(y), "EEEEEE");
  const Style s = cell_style(vt, 5, 2);
  EXPECT_EQ(s.bg_color, terminal::style::Color::palette(1));
  EXPECT_EQ(s.flags, 0);
  EXPECT_FALSE(vt.t().mode(terminal_test::Mode::origin));
  EXPECT_EQ(vt.t().region.top, 0);
  EXPECT_EQ(vt.t().region.bottom, 2);
  EXPECT_EQ(cursor_at(vt), "0,0");

  // ESC 8 alone restores the cursor.
  vt.write("\x1b[2;2H\x1b" "7\x1b[H\x1b" "8");
  EXPECT_EQ(cursor_at(vt), "1,1");
}

TEST(StreamTerminal, RepeatPrintsTheLastCharacterInRuns) {
  struct Case {
    std::string reps;
    size_t cells;
  };
  // 10,000 repetitions go out in runs of 4,096, 4,096 and 1,808.
  const std::vector<Case> cases = {{"", 2}, {"0", 2}, {"1", 2}, {"2", 3}, {"4096", 4097}, {"10000", 10001}};
  for (const Case& c : cases) {
    Vt vt(100, 10);
    vt.write("a\x1b[" + c.reps + "b");
    EXPECT_EQ(count_code_point(vt, 'a'), c.cells) << c.reps;
  }
  Vt fresh(10, 2);
  fresh.write("\x1b[5b");
  EXPECT_EQ(fresh.row(0), "");
  // A repeat cut across writes.
  fresh.write("x\x1b[");
  fresh.write("3b");
  EXPECT_EQ(fresh.row(0), "xxxx");
}

TEST(StreamTerminal, CarriageReturnAndTabs) {
  Vt vt(80, 4);
  // Margins 11..30: CR left of the left margin goes to column 0, inside it to the margin.
  vt.write("\x1b[?69h\x1b[11;30s\x1b[1;6H\r");
  EXPECT_EQ(vt.cursor().x, 0);
  vt.write("\x1b[1;15H\r");
  EXPECT_EQ(vt.cursor().x, 10);
  // HT stops at the right margin, then does nothing.
  vt.write("\x1b[1;25H\t");
  EXPECT_EQ(vt.cursor().x, 29);
  vt.write("\t");
  EXPECT_EQ(vt.cursor().x, 29);
  vt.write("\x1b[?69l\x1b[1;71H\x1b[3I");
  EXPECT_EQ(vt.cursor().x, 79);
  vt.write("\x1b[2Z");
  EXPECT_EQ(vt.cursor().x, 64);
  vt.write("\x1b[20Z");
  EXPECT_EQ(vt.cursor().x, 0);

  // Tab reset: stops at 8 … 72, none at 0 or 79.
  vt.write("\x1b[3g\x1b[H\t");
  EXPECT_EQ(vt.cursor().x, 79);
  vt.write("\x1b[?5W");
  for (uint16_t x = 0; x < 80; ++x) EXPECT_EQ(vt.t().tab_stops.get(x), x % 8 == 0 && x > 0 && x < 79) << x;
  vt.write("\x1b[5W");
  for (uint16_t x = 0; x < 80; ++x) EXPECT_FALSE(vt.t().tab_stops.get(x));
  vt.write("\x1b[1;5H\x1bH\x1b[H\t");
  EXPECT_EQ(vt.cursor().x, 4);
  vt.write("\x1b[g\x1b[H\t");
  EXPECT_EQ(vt.cursor().x, 79);
}

TEST(StreamTerminal, CursorMotionBeyondMargins) {
  Vt vt(80, 10);
  vt.write("\x1b[?69h\x1b[11;20s\x1b[1;31H\x1b[100C");
  EXPECT_EQ(vt.cursor().x, 79);
  vt.write("\x1b[1;15H\x1b[100C");
  EXPECT_EQ(vt.cursor().x, 19);
  vt.write("\x1b[3;5r\x1b[8;1H\x1b[100B");
  EXPECT_EQ(vt.cursor().y, 9);
  vt.write("\x1b[4;1H\x1b[100B");
  EXPECT_EQ(vt.cursor().y, 4);
  vt.write("\x1b[4;1H\x1b[0B");
  EXPECT_EQ(vt.cursor().y, 4);
  // Reverse index scrolls only on the top margin; elsewhere it moves up.
  vt.write("\x1b[?69l\x1b[3;1Htop\x1b[3;1H\x1bM");
  EXPECT_EQ(vt.row(3), "top");
  EXPECT_EQ(vt.cursor().y, 2);
  vt.write("\x1b[2;1H\x1bM");
  EXPECT_EQ(vt.cursor().y, 0);
}

// Every cursor-positioning sequence, on 20 × 10, without and with origin mode, top/bottom
// margins (rows 4 to 8) and left/right margins (columns 3 to 12). The cursor starts at (5,5),
// or at row 2 column 3 of the region in origin mode. Answers are "x,y"; they are xterm's, and
// libvterm's too except where marked: libvterm stops relative moves at the margins only in
// origin mode, and its CHA and HPA ignore the left margin.
TEST(StreamTerminal, CursorPositioningWithAndWithoutOriginMode) {
  const char* setups[] = {"", "\x1b[4;8r", "\x1b[?6h\x1b[4;8r", "\x1b[?69h\x1b[4;8r\x1b[3;12s",
                          "\x1b[?6h\x1b[?69h\x1b[4;8r\x1b[3;12s"};
  struct Case {
    const char* move;
    const char* at[5];  // one per setup
  };
  const Case cases[] = {
      {"\x1b[2;3H", {"2,1", "2,1", "2,4", "2,1", "4,4"}},
      {"\x1b[5;7H", {"6,4", "6,4", "6,7", "6,4", "8,7"}},
      {"\x1b[H", {"0,0", "0,0", "0,3", "0,0", "2,3"}},
      {"\x1b[30;40H", {"19,9", "19,9", "19,7", "19,9", "11,7"}},
      {"\x1b[5G", {"4,5", "4,5", "4,4", "4,5", "6,4"}},  // libvterm: 4,4 last
      {"\x1b[40G", {"19,5", "19,5", "19,4", "19,5", "11,4"}},
      {"\x1b[5`", {"4,5", "4,5", "4,4", "4,5", "6,4"}},  // libvterm: 4,4 last
      {"\x1b[3a", {"8,5", "8,5", "5,4", "8,5", "7,4"}},
      {"\x1b[30a", {"19,5", "19,5", "19,4", "19,5", "11,4"}},
      {"\x1b[5d", {"5,4", "5,4", "2,7", "5,4", "4,7"}},
      {"\x1b[30d", {"5,9", "5,9", "2,7", "5,9", "4,7"}},
      {"\x1b[2e", {"5,7", "5,7", "2,6", "5,7", "4,6"}},
      {"\x1b[30e", {"5,9", "5,9", "2,7", "5,9", "4,7"}},
      {"\x1b[2A", {"5,3", "5,3", "2,3", "5,3", "4,3"}},
      {"\x1b[9A", {"5,0", "5,3", "2,3", "5,3", "4,3"}},  // libvterm: 5,0 second and fourth
      {"\x1b[2B", {"5,7", "5,7", "2,6", "5,7", "4,6"}},
      {"\x1b[9B", {"5,9", "5,7", "2,7", "5,7", "4,7"}},  // libvterm: 5,9 second and fourth
      {"\x1b[4C", {"9,5", "9,5", "6,4", "9,5", "8,4"}},
      {"\x1b[30C", {"19,5", "19,5", "19,4", "11,5", "11,4"}},  // libvterm: 19,5 fourth
      {"\x1b[1D", {"4,5", "4,5", "1,4", "4,5", "3,4"}},
      {"\x1b[30D", {"0,5", "0,5", "0,4", "2,5", "2,4"}},  // libvterm: 0,5 fourth
      {"\x1b[2E", {"0,7", "0,7", "0,6", "2,7", "2,6"}},  // libvterm: 0,7 fourth
      {"\x1b[2F", {"0,3", "0,3", "0,3", "2,3", "2,3"}},  // libvterm: 0,3 fourth
      {"\x1b[9F", {"0,0", "0,3", "0,3", "2,3", "2,3"}},  // libvterm: 0,0 second and fourth
  };
  for (size_t setup = 0; setup < std::size(setups); ++setup) {
    const bool origin = setup == 2 || setup == 4;
    for (const Case& c : cases) {
      Vt vt(20, 10);
      vt.write(setups[setup]);
      vt.write(origin ? "\x1b[2;3H" : "\x1b[6;6H");
      vt.write(c.move);
      EXPECT_EQ(cursor_at(vt), c.at[setup]) << "setup " << setup << " " << terminal_test::escape_bytes(c.move);
    }
  }
}

TEST(StreamTerminal, DeleteCharacters) {
  const std::string margins = "abcdef\x1b[?69h\x1b[2;4s";
  expect_first_rows({
      {"abcdef\x1b[1;2H\x1b[2P", "adef"},
      {"abcdef\x1b[1;2H\x1b[99P", "a"},
      {margins + "\x1b[1;6H\x1b[P", "abcdef"},    // outside the margins
      {margins + "\x1b[1;2H\x1b[9P", "a   ef"},  // up to the right margin
      {margins + "\x1b[1;2H\x1b[P", "acd ef"},
      {"a\xe4\xb8\xad" "bc\x1b[1;1H\x1b[P", "\xe4\xb8\xad" "bc"},  // a wide character moves whole
      {"a\xe4\xb8\xad" "bc\x1b[1;3H\x1b[P", "a bc"},               // its second half: both go
      {"abcdefghij\x1b[1;1H\x1b[3P", "defghij"},                    // blocks of 3 over 7 cells
  }, 10);

  // A grapheme moves with its cell; cleared cells take the cursor's background.
  Vt vt(10, 2);
  vt.write("abe\xcc\x81" "cd\x1b[1;1H\x1b[44m\x1b[P");
  EXPECT_EQ(vt.row(0), "becd");
  Pin pin = terminal_test::active_pin(vt.t(), 1, 0);
  ASSERT_TRUE(pin.cell().has_grapheme());
  EXPECT_EQ(pin.page().lookup_grapheme(pin.cell()).size(), 1u);
  EXPECT_EQ(terminal_test::active_cell(vt.t(), 9, 0).content_tag(), terminal::page::ContentTag::bg_color_palette);
}

TEST(StreamTerminal, EraseCharacters) {
  expect_first_rows({
      {"abcdef\x1b[1;2H\x1b[2X", "a  def"},
      {"abcdef\x1b[1;2H\x1b[0X", "a cdef"},
      {"abcdef\x1b[1;5H\x1b[99X", "abcd"},
      {"ab\xe4\xb8\xad" "cd\x1b[1;1H\x1b[3X", "    cd"},     // ending on a wide head erases its tail
      {"ab\xe4\xb8\xad" "cd\x1b[1;4H\x1b[X", "ab  cd"},       // starting on its tail erases its head
      {"\x1b[?69h\x1b[1;3sabcdef\x1b[1;2H\x1b[4X", "a"},     // margins do not limit ECH
      {"a\x1bVbc\x1bWd\x1b[1;1H\x1b[4X", " bc"},            // iso protection survives
      {"a\x1b[1\"qbc\x1b[0\"qd\x1b[1;1H\x1b[4X", ""},        // DECSCA protection does not
  }, 10);
}

TEST(StreamTerminal, TopAndBottomMargins) {
  Vt vt(10, 6);
  vt.write("\x1b[3;3H\x1b[5;5r");
  EXPECT_EQ(vt.t().region.top, 0);
  EXPECT_EQ(vt.t().region.bottom, 5);
  EXPECT_EQ(cursor_at(vt), "2,2");
  vt.write("\x1b[2;4r");
  EXPECT_EQ(vt.t().region.top, 1);
  EXPECT_EQ(vt.t().region.bottom, 3);
  EXPECT_EQ(cursor_at(vt), "0,0");
  vt.write("\x1b[?6h\x1b[3;3H\x1b[r");
  EXPECT_EQ(vt.t().region.top, 0);
  EXPECT_EQ(vt.t().region.bottom, 5);
  EXPECT_EQ(cursor_at(vt), "0,0");
  vt.write("\x1b[2;99r");
  EXPECT_EQ(vt.t().region.bottom, 5);
  EXPECT_EQ(cursor_at(vt), "0,1");  // origin mode: home is the region's top
}

TEST(StreamTerminal, Attributes) {
  using terminal::style::Color;
  struct Case {
    std::string sgr;
    Style style;
  };
  auto with = [](uint16_t flags, Color fg = {}, Color bg = {}, Color ul = {}) { return Style{fg, bg, ul, flags}; };
  const std::vector<Case> cases = {
      {"1;2;22", with(0)},
      {"1;3;5;7;8;9;53", with(flag::bold | flag::italic | flag::blink | flag::inverse | flag::invisible |
                             flag::strikethrough | flag::overline)},
      {"1;3;5;7;8;9;53;23;25;27;28;29;55", with(flag::bold)},
      {"4:3", with(static_cast<uint16_t>(3 << flag::underline_shift))},
      {"4;24", with(0)},
      {"31;42", with(0, Color::palette(1), Color::palette(2))},
      {"91;102", with(0, Color::palette(9), Color::palette(10))},
      {"38;5;200;48;2;1;2;3", with(0, Color::palette(200), Color::rgb(1, 2, 3))},
      {"58:2::9:8:7", with(0, {}, {}, Color::rgb(9, 8, 7))},
      {"58;5;9;59", with(0)},
      {"31;42;39;49", with(0)},
      {"1;31;0", with(0)},
  };
  for (const Case& c : cases) {
    Vt vt(10, 2);
    vt.write("\x1b[" + c.sgr + "mx");
    EXPECT_EQ(vt.cursor().style, c.style) << c.sgr;
    EXPECT_EQ(cell_style(vt, 0, 0), c.style) << c.sgr;
  }
}

// A sequence of several attributes is applied at once: the cells and the page's styles are
// what the same attributes give one sequence at a time.
TEST(StreamTerminal, AttributesTogetherOrOneByOne) {
  const char* groups[] = {"1",  "2",  "22", "3",  "23", "4",        "24",          "4:3",         "5",  "7",
                          "27", "31", "39", "42", "49", "91",       "102",         "38;5;200",    "0",  "53",
                          "59", "9",  "29", "8",  "38;2;1;2;3", "48;5;17", "58:2::9:8:7"};
  std::mt19937 rng(77);
  Vt together(40, 4), apart(40, 4);
  for (int n = 0; n < 400; ++n) {
    std::string all = "\x1b[", each;
    for (unsigned k = 1 + rng() % 5; k > 0; --k) {
      const std::string g = groups[rng() % std::size(groups)];
      all += g + (k > 1 ? ";" : "");
      each += "\x1b[" + g + "m";
    }
    const char text[2] = {static_cast<char>('a' + n % 26), 0};
    together.write(all + "m" + text);
    apart.write(each + text);
    ASSERT_EQ(together.cursor().style, apart.cursor().style) << terminal_test::escape_bytes(all);
  }
  for (uint16_t y = 0; y < 4; ++y) {
    for (uint16_t x = 0; x < 40; ++x) EXPECT_EQ(cell_style(together, x, y), cell_style(apart, x, y)) << x << "," << y;
  }
  EXPECT_SCREEN_OK(together.t().screen());
}

TEST(StreamTerminal, CursorStyle) {
  using terminal::CursorShape;
  struct Case {
    int ps;
    CursorShape shape;
    bool blink;
  };
  const std::vector<Case> cases = {{1, CursorShape::block, true},      {2, CursorShape::block, false},
                                   {3, CursorShape::underline, true},  {4, CursorShape::underline, false},
                                   {5, CursorShape::bar, true},        {6, CursorShape::bar, false},
                                   {0, CursorShape::block_hollow, false}};
  Terminal::Options options;
  options.cursor_shape = CursorShape::block_hollow;
  options.cursor_blink = false;
  for (const Case& c : cases) {
    Vt vt(10, 2, options);
    vt.write("\x1b[" + std::to_string(c.ps) + " q");
    EXPECT_EQ(vt.cursor().shape, c.shape) << c.ps;
    EXPECT_EQ(vt.t().mode(terminal_test::Mode::blinking_cursor), c.blink) << c.ps;
    EXPECT_EQ(vt.t().shape_is_default, c.ps == 0) << c.ps;
  }
}

TEST(StreamTerminal, SoftReset) {
  Vt vt(10, 4);
  vt.t().colors.palette.current[3] = {1, 2, 3};
  vt.t().colors.palette.mask.set(3);
  vt.write("\x1b[2;3r\x1b[?6h\x1b[4h\x1b[?7l\x1b[1;31m\x1b(0\x1b[1\"q\x1b" "7\x1b[>4;2m\x1b[2$}\x1b[5 q\x1b[?1049h");
  vt.write("\x1b[!p");
  Terminal& t = vt.t();
  EXPECT_FALSE(t.mode(terminal_test::Mode::origin));
  EXPECT_FALSE(t.mode(terminal_test::Mode::insert));
  EXPECT_TRUE(t.mode(terminal_test::Mode::autowrap));
  EXPECT_TRUE(t.mode(terminal_test::Mode::alternate_screen_1049));  // not among the soft-reset modes
  EXPECT_EQ(t.region.top, 0);
  EXPECT_EQ(t.region.bottom, 3);
  EXPECT_TRUE(vt.cursor().style.is_default());
  EXPECT_FALSE(vt.cursor().protected_);
  EXPECT_EQ(vt.screen().protected_mode, Screen::ProtectedMode::off);
  EXPECT_EQ(vt.screen().charset, terminal::charsets::State{});
  EXPECT_FALSE(vt.screen().saved.has_value());
  EXPECT_FALSE(t.flags.modify_other_keys);
  EXPECT_EQ(vt.cursor().shape, terminal::CursorShape::block);
  EXPECT_TRUE(t.shape_is_default);
  EXPECT_EQ(t.colors.palette.current[3], terminal::color::default_palette()[3]);
  EXPECT_TRUE(t.colors.palette.mask.none());
  EXPECT_TRUE(t.flags.palette_changed);
}

TEST(StreamTerminal, FullResetReportsEffectsInOrder) {
  Vt vt(10, 3);
  vt.listen_all();
  vt.write("\x1b[?2026h");
  vt.take_events();
  vt.write("abc\x1b" "c");
  EXPECT_EQ(vt.take_events(), (std::vector<std::string>{"renderHold 0", "progressReport 0", "programStatus 5 ", "reset"}));
  EXPECT_EQ(vt.row(0), "");
  EXPECT_FALSE(vt.t().mode(terminal_test::Mode::synchronized_output));
  vt.write("\x1b" "c");
  EXPECT_EQ(vt.take_events(), (std::vector<std::string>{"progressReport 0", "programStatus 5 ", "reset"}));
}

TEST(StreamTerminal, TitlesAndUnknownStrings) {
  Vt vt(10, 3);
  vt.listen_all();
  vt.write("\x1b]2;hello\x07");
  EXPECT_EQ(vt.t().title_text, "hello");
  EXPECT_EQ(vt.take_events(), std::vector<std::string>{"titleChanged"});
  vt.write("\x1b]2;bad \xff\x1b\\");
  EXPECT_EQ(vt.t().title_text, "hello");
  EXPECT_TRUE(vt.take_events().empty());
  // A long title is kept to 1,024 bytes, never ending inside a character.
  vt.write("\x1b]0;" + std::string(1023, 'a') + "\xc3\xa9tail\x07");
  EXPECT_EQ(vt.t().title_text, std::string(1023, 'a'));
  // DCS, APC, PM and SOS strings leave nothing on the screen.
  vt.write("\x1bPq#0;2;0;0;0\x1b\\\x1b_Gf=24;AAAA\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\ok");
  EXPECT_EQ(vt.row(0), "ok");
}

TEST(StreamTerminal, OscCommandsWithoutPayloadParsers) {
  Vt vt(10, 3);
  static std::string unknown;
  vt.handler().unknownSequence = [](terminal::stream_terminal::Handler&,
                                    const terminal::stream_terminal::UnknownSequence& u) {
    unknown = std::string(u.text) + (u.terminated_by_bel ? " bel" : " st");
  };
  vt.t().pointer_shape = 3;
  terminal::osc::Command shape;
  shape.kind = terminal::osc::Kind::pointer_shape;
  vt.handler().vt(terminal::stream::action::osc_command{shape});
  EXPECT_EQ(vt.t().pointer_shape, 8u);  // an empty name is the text pointer
  terminal::osc::Command other;
  other.kind = terminal::osc::Kind::unknown_command;
  other.text = "9999;x";
  other.terminated_by_bel = true;
  vt.handler().vt(terminal::stream::action::osc_command{other});
  EXPECT_EQ(unknown, "9999;x bel");
}

TEST(StreamTerminal, KeyboardAndMouseOptions) {
  Vt vt(10, 3);
  vt.write("\x1b[>1u\x1b[>5u\x1b[=2;2u");
  EXPECT_EQ(vt.screen().kitty_keyboard.current(), 7);
  vt.write("\x1b[=4;3u");
  EXPECT_EQ(vt.screen().kitty_keyboard.current(), 3);
  vt.write("\x1b[<0u");
  EXPECT_EQ(vt.screen().kitty_keyboard.current(), 3);
  vt.write("\x1b[<u");
  EXPECT_EQ(vt.screen().kitty_keyboard.current(), 1);
  vt.write("\x1b[>9u\x1b[<9u");
  EXPECT_EQ(vt.screen().kitty_keyboard, terminal::KittyKeyboardFlags{});
  vt.write("\x1b[>4;2m");
  EXPECT_TRUE(vt.t().flags.modify_other_keys);
  vt.write("\x1b[>4;1m");
  EXPECT_FALSE(vt.t().flags.modify_other_keys);
  vt.write("\x1b[>1s");
  EXPECT_TRUE(vt.t().flags.mouse_shift_capture);
  // While the status line is active nothing is printed.
  vt.write("\x1b[1$}hidden\x1b[0$}shown");
  EXPECT_EQ(vt.row(0), "shown");
}

TEST(StreamTerminal, WindowResizeRequestsAreBounded) {
  struct Case {
    std::string params;
    std::string event;
  };
  const std::vector<Case> cases = {
      {"8;40;120", "resizeWindow 40 120"},
      {"8", "resizeWindow 0 0"},
      {"8;65535;65535", "resizeWindow 1000 1000"},
      {"8;5000;10", "resizeWindow 1000 10"},
  };
  for (const Case& c : cases) {
    Vt vt(10, 3);
    vt.listen_all();
    vt.write("\x1b[" + c.params + "t");
    EXPECT_EQ(vt.take_events(), std::vector<std::string>{c.event}) << c.params;
  }
  Vt vt(10, 3);
  vt.write("\x1b[8;40;120t");  // nobody listens: nothing happens
  EXPECT_EQ(vt.t().cols, 10);
}

// A page allocator that can be told to fail, to drive actions into their error path.
struct SwitchableFailingPages {
  static bool& failing() {
    static bool on = false;
    return on;
  }
  static terminal::lib::Allocator make() {
    static const terminal::lib::Allocator::VTable table = {
        [](void*, size_t len, uint8_t align, uintptr_t) -> void* {
          return failing() ? nullptr : terminal::lib::page_allocator().alloc(len, align);
        },
        [](void*, void* block, size_t len, uint8_t align, size_t new_len, uintptr_t) {
          return !failing() && terminal::lib::page_allocator().resize(block, len, align, new_len);
        },
        [](void*, void* block, size_t len, uint8_t align, size_t new_len, uintptr_t) -> void* {
          return failing() ? nullptr : terminal::lib::page_allocator().remap(block, len, align, new_len);
        },
        [](void*, void* block, size_t len, uint8_t align, uintptr_t) {
          terminal::lib::page_allocator().free(block, len, align);
        },
    };
    return terminal::lib::Allocator{nullptr, &table};
  }
};

TEST(StreamTerminal, FailedActionLeavesTheErrorFlagSet) {
  Terminal::Options options;
  options.page_alloc = SwitchableFailingPages::make();
  Vt vt(20, 4, options);
  EXPECT_FALSE(vt.handler().had_error);
  SwitchableFailingPages::failing() = true;
  // Every colour is a new style; the page runs out of style room and cannot grow.
  for (int i = 0; i < 4096 && !vt.handler().had_error; ++i) {
    vt.write("\x1b[38;2;" + std::to_string(i & 0xFF) + ";" + std::to_string(i >> 8) + ";7mx");
  }
  SwitchableFailingPages::failing() = false;
  EXPECT_TRUE(vt.handler().had_error);
  vt.write("\x1b[0m\x1b[H\x1b[2J\x1b[1mbold");
  EXPECT_TRUE(vt.handler().had_error);
  EXPECT_EQ(vt.row(0), "bold");
}

}  // namespace
