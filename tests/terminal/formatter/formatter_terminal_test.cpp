// The terminal formatter: each section's bytes, its pin map, and the round trip that matters
// most: a terminal formatted as VT with every extra and fed into a fresh terminal of the same
// size comes out the same, content, modes, colours, margins, tab stops and cursor.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "tests/terminal/formatter/formatter_fixture.h"
#include "tests/terminal/handler_fixture.h"

namespace {

using namespace terminal_test;  // NOLINT: the fixtures' helpers
using Format = tf::Format;
using terminal::point::Point;

// A null `pm` leaves the formatter's pin map at its default. The extras are chosen by the caller,
// so a test can look at one section alone by pairing it with Content::none().
std::string format_terminal(const Terminal& t, Format format, tf::TerminalExtras extras,
                            tf::Content content = tf::Content::everything(), OwnedPinMap* pm = nullptr,
                            bool unwrap = false) {
  tf::TerminalFormatter f;
  f.terminal = &t;
  f.options.format = format;
  f.options.unwrap = unwrap;
  f.content = content;
  f.extras = extras;
  if (pm) f.pin_map = pm->pin_map();
  StringSink sink;
  EXPECT_TRUE(f.format(sink.writer).has_value());
  return sink.out;
}

// The content alone, from the screen's own formatter with no extras set. Tests compare against it
// to tell the terminal's sections from the text between them.
std::string format_content(const Screen& s, Format format) {
  tf::ScreenFormatter f;
  f.screen = &s;
  f.options.format = format;
  StringSink sink;
  EXPECT_TRUE(f.format(sink.writer).has_value());
  return sink.out;
}

TEST(TerminalFormatter, PlainIsTheContentWhateverTheExtras) {
  Vt vt(10, 4);
  vt.write("\x1b[1mab\x1b[0m\r\n\x1b[?2004h\x1b[2;3r");
  vt.t().colors.palette.current[3] = {1, 2, 3};
  ASSERT_TRUE(vt.t().set_pwd("/tmp").has_value());
  EXPECT_EQ(format_terminal(vt.t(), Format::plain, tf::TerminalExtras::all()), format_content(vt.screen(), Format::plain));
  // The literal guards against both formatters being wrong in the same way. It also shows that the
  // blank rows below the text are not written.
  EXPECT_EQ(format_terminal(vt.t(), Format::plain, tf::TerminalExtras::all()), "ab");
}

TEST(TerminalFormatter, PaletteSections) {
  Vt vt(10, 2);
  vt.write("x");
  vt.t().colors.palette.current[17] = {0x0a, 0xff, 0x00};
  tf::TerminalExtras palette;
  palette.palette = true;

  const std::string vt_out = format_terminal(vt.t(), Format::vt, palette);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(vt_out.rfind("\x1b]4;0;rgb:1d/1f/21\x1b\\", 0), 0u);
  EXPECT_NE(vt_out.find("\x1b]4;17;rgb:0a/ff/00\x1b\\"), std::string::npos);
  EXPECT_NE(vt_out.find("\x1b]4;255;rgb:ee/ee/ee\x1b\\x"), std::string::npos);
  size_t count = 0;
  // Stepping one byte past each match makes the next search find the following entry instead of
  // the same one.
  for (size_t at = 0; (at = vt_out.find("\x1b]4;", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 256u);

  const std::string html = format_terminal(vt.t(), Format::html, palette);
  const std::string content = format_content(vt.screen(), Format::html);
  ASSERT_EQ(html.rfind("<style>:root{--vt-palette-0: #1d1f21;--vt-palette-1: #", 0), 0u);
  EXPECT_NE(html.find("--vt-palette-17: #0aff00;"), std::string::npos);
  // The block ends with entry 255 and is followed at once by the content, and nothing after.
  EXPECT_EQ(html.substr(html.size() - content.size()), content);
  // What remains in front of the content is the style block alone, so its end can be checked
  // exactly.
  const std::string block = html.substr(0, html.size() - content.size());
  const std::string tail = "--vt-palette-255: #eeeeee;}</style>";
  EXPECT_EQ(block.substr(block.size() - tail.size()), tail);
}

TEST(TerminalFormatter, ModesThatDifferFromTheirDefaults) {
  Vt vt(10, 2);
  tf::TerminalExtras modes;
  modes.modes = true;
  // A new terminal's cursor blinks (its setting), which the default set does not say.
  EXPECT_EQ(format_terminal(vt.t(), Format::vt, modes, tf::Content::none()), "\x1b[?12h");
  // Blinking was the one mode that differed from the default set, so turning it off leaves nothing
  // to write.
  vt.write("\x1b[?12l");
  EXPECT_EQ(format_terminal(vt.t(), Format::vt, modes, tf::Content::none()), "");
  // Autowrap is on by default; insert mode (ANSI) and bracketed paste are off.
  vt.write("\x1b[?7l\x1b[4h\x1b[?2004h\x1b[?1000h");
  // The order is the formatter's own and not the order in which the modes were set. A mode that is
  // on by default and now off is written with `l`, the others with `h`.
  EXPECT_EQ(format_terminal(vt.t(), Format::vt, modes, tf::Content::none()), "\x1b[4h\x1b[?7l\x1b[?1000h\x1b[?2004h");
  // Only VT writes them.
  EXPECT_EQ(format_terminal(vt.t(), Format::html, modes, tf::Content::none()), "");
}

TEST(TerminalFormatter, TabStops) {
  Vt vt(20, 2);
  tf::TerminalExtras tabs;
  tabs.tabstops = true;
  // Stops every eight columns are at 0-based 8 and 16, hence columns 9 and 17 here. All stops are
  // cleared first, or the receiver would keep its own defaults. Setting a stop moves the cursor,
  // so the section ends by sending it home.
  EXPECT_EQ(format_terminal(vt.t(), Format::vt, tabs, tf::Content::none()), "\x1b[3g\x1b[9G\x1bH\x1b[17G\x1bH\x1b[H");
  vt.write("\x1b[3g");
  EXPECT_EQ(format_terminal(vt.t(), Format::vt, tabs, tf::Content::none()), "\x1b[3g\x1b[H");
  // The first and last columns, where an off-by-one in the scan or in the 1-based numbers would
  // show.
  vt.write("\x1b[1G\x1bH\x1b[20G\x1bH");
  EXPECT_EQ(format_terminal(vt.t(), Format::vt, tabs, tf::Content::none()), "\x1b[3g\x1b[1G\x1bH\x1b[20G\x1bH\x1b[H");
}

TEST(TerminalFormatter, TrailingSections) {
  Vt vt(20, 12);
  tf::TerminalExtras trailing;
  trailing.scrolling_region = trailing.pwd = trailing.modify_other_keys = true;
  // A full-screen region, no folder and the default key setting are what a new terminal has, so
  // nothing is written for them.
  EXPECT_EQ(format_terminal(vt.t(), Format::vt, trailing, tf::Content::none()), "");
  // Left and right margins need mode 69 first; without it the same final `s` saves the cursor. The
  // expected output lacks that mode because the modes extra is off in this test.
  vt.write("\x1b[3;11r\x1b[?69h\x1b[2;19s\x1b[>4;2m");
  // The folder holds an escape and a BEL, which could end the OSC early if they were written. Only
  // the printable rest, ]0;evilx, may come out.
  ASSERT_TRUE(vt.t().set_pwd("file://h/tmp/\x1b]0;evil\x07x").has_value());
  EXPECT_EQ(format_terminal(vt.t(), Format::vt, trailing, tf::Content::none()),
            "\x1b[3;11r\x1b[2;19s\x1b[>4;2m\x1b]7;file://h/tmp/]0;evilx\x1b\\");
  EXPECT_EQ(format_terminal(vt.t(), Format::html, trailing, tf::Content::none()), "");
}

TEST(TerminalFormatter, CursorRelativeToTheMarginsOnlyWhenOriginModeIsRestored) {
  Vt vt(20, 12);
  // In origin mode rows count from the top margin: row 2 of a region that starts at row 3 is
  // screen row 4, or y = 3. Blinking is turned off so that origin mode is the only mode to write
  // later.
  vt.write("\x1b[?12l\x1b[3;11r\x1b[?6h\x1b[2;4H");
  ASSERT_EQ(vt.cursor().y, 3);
  ASSERT_EQ(vt.cursor().x, 3);
  tf::TerminalExtras e;
  e.screen.cursor = true;
  e.scrolling_region = true;
  // The receiver is not told about origin mode, so the position has to be absolute: 4;4. It
  // follows the region, because setting a region sends the cursor home.
  EXPECT_EQ(format_terminal(vt.t(), Format::vt, e, tf::Content::none()), "\x1b[3;11r\x1b[4;4H");
  e.modes = true;
  // Now origin mode is sent as well and the receiver counts from its top margin, so the same cell
  // is written as 2;4.
  EXPECT_EQ(format_terminal(vt.t(), Format::vt, e, tf::Content::none()), "\x1b[?6h\x1b[3;11r\x1b[2;4H");
}

TEST(TerminalFormatter, PinMapCoversEverySection) {
  Vt vt(10, 3);
  vt.write("ab\r\ncd\x1b[?2004h\x1b[2;3r\x1b[1m");
  ASSERT_TRUE(vt.t().set_pwd("/x").has_value());
  OwnedPinMap pm;
  const std::string out = format_terminal(vt.t(), Format::vt, tf::TerminalExtras::all(), tf::Content::everything(), &pm);
  // The map holds one coordinate per output byte, escape sequences included. A section that forgot
  // to map its bytes would make the two lengths differ.
  ASSERT_EQ(pm.map.coordinates.len, out.size());
  const size_t text = out.find("ab\r\ncd");
  ASSERT_NE(text, std::string::npos);
  // Everything before the content is (0, 0) of the first page, everything after repeats the
  // coordinate of "d".
  for (size_t i = 0; i < text; ++i) ASSERT_EQ(pm.map.coordinates.items[i], (Coordinate{0, 0}));
  // The content is six bytes long, with its CR and LF, so text + 6 is the first byte after "d".
  for (size_t i = text + 6; i < out.size(); ++i) ASSERT_EQ(pm.map.coordinates.items[i], (Coordinate{1, 1}));
  ASSERT_EQ(pm.map.nodes.len, 1u);
  EXPECT_EQ(pm.map.nodes.items[0].node, vt.screen().pages.first);
}

TEST(TerminalFormatter, WriterFailureAtAnyByte) {
  Vt vt(10, 3);
  vt.write("\x1b[1mab\x1b[0m\r\n\x1b[?2004h\x1b[2;3r\x1b[3;5Hxyz");
  tf::TerminalFormatter f;
  f.terminal = &vt.t();
  f.options.format = Format::vt;
  f.extras = tf::TerminalExtras::all();
  StringSink full;
  ASSERT_TRUE(f.format(full.writer).has_value());
  // Each limit is below the full size, so each run must fail. Steps of 7 spread the cuts over
  // sequences and text without formatting once per byte.
  for (size_t limit = 0; limit < full.out.size(); limit += 7) {
    StringSink sink(limit);
    OwnedPinMap pm;
    // Replaced on each pass, since the map it pointed to ends with the previous pass. The
    // formatter itself is reused after every failure.
    f.pin_map = pm.pin_map();
    EXPECT_FALSE(f.format(sink.writer).has_value());
    EXPECT_EQ(sink.out, full.out.substr(0, sink.out.size()));
  }
}

// Round trip ---------------------------------------------------------------------------------

// Feeds formatted output into a terminal. OSC 4, 7 and 8 are applied here rather than by the
// sequence handler, so the comparison covers the palette, folder and link whatever the
// handler does with OSC payloads.
void replay(Vt& to, std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t osc = bytes.find("\x1b]");
    // Bytes before the OSC are written first, so the OSC takes effect at its own place in the
    // stream. With no OSC left, osc is npos and substr returns all the rest.
    to.write(bytes.substr(0, osc));
    if (osc == std::string_view::npos) return;
    const size_t end = bytes.find("\x1b\\", osc);
    ASSERT_NE(end, std::string_view::npos);
    const std::string_view body = bytes.substr(osc + 2, end - osc - 2);
    bytes.remove_prefix(end + 2);
    Terminal& t = to.t();
    if (body.rfind("4;", 0) == 0) {
      unsigned index = 0, r = 0, g = 0, b = 0;
      // sscanf needs a terminated string, which a view into the output is not, hence the copy. All
      // four numbers must be read.
      ASSERT_EQ(std::sscanf(std::string(body).c_str(), "4;%u;rgb:%x/%x/%x", &index, &r, &g, &b), 4);
      t.colors.palette.current[index] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
      t.colors.palette.mask.set(index);
    } else if (body.rfind("7;", 0) == 0) {
      ASSERT_TRUE(t.set_pwd(body.substr(2)).has_value());
    } else if (body.rfind("8;", 0) == 0) {
      const std::string_view rest = body.substr(2);
      const size_t semi = rest.find(';');
      const std::string_view params = rest.substr(0, semi);
      const std::string_view uri = rest.substr(semi + 1);
      std::optional<std::string_view> id;
      if (params.rfind("id=", 0) == 0) id = params.substr(3);
      ASSERT_TRUE(t.screen().start_hyperlink(uri, id).has_value());
    } else {
      FAIL() << "unexpected OSC " << body;
    }
  }
}

// A cell as it looks: its text (an empty cell and a space look alike), width and style.
std::string look(const Pin& p) {
  const Cell& c = p.cell();
  std::string s;
  if (c.has_text() && c.codepoint() != ' ') {
    append_utf8(s, c.codepoint());
    if (c.has_grapheme()) {
      for (uint32_t cp : p.page().lookup_grapheme(c)) append_utf8(s, cp);
    }
  } else {
    s = " ";
  }
  // The width keeps a wide character apart from a narrow one with the same text, and its second
  // cell apart from a blank.
  s += "|" + std::to_string(static_cast<int>(c.wide()));
  terminal::style::Style style;
  // Id 0 stands for the default style and is not looked up. Ids belong to a page, and two
  // terminals may number equal styles differently, so the style's contents are compared and not
  // its id.
  if (c.style_id() != 0) style = p.page().styles.get(p.page().memory, c.style_id());
  s += "|" + std::to_string(style.flags) + "," + std::to_string(style.fg_color.significant()) + "," +
       std::to_string(static_cast<int>(style.fg_color.tag)) + "," + std::to_string(style.bg_color.significant()) + "," +
       std::to_string(static_cast<int>(style.bg_color.tag)) + "," + std::to_string(style.underline_color.significant());
  return s;
}

// Only the active screen of each terminal is compared. Settings use EXPECT so that one run lists
// every difference; ASSERT is kept for checks on which later lines depend.
void expect_same_terminal(Terminal& a, Terminal& b, bool compare_wraps) {
  EXPECT_EQ(a.mode_state.values, b.mode_state.values);
  EXPECT_EQ(tab_stop_columns(a), tab_stop_columns(b));
  EXPECT_EQ(a.region.top, b.region.top);
  EXPECT_EQ(a.region.bottom, b.region.bottom);
  EXPECT_EQ(a.region.left, b.region.left);
  EXPECT_EQ(a.region.right, b.region.right);
  EXPECT_EQ(a.flags.modify_other_keys, b.flags.modify_other_keys);
  EXPECT_EQ(a.colors.palette.current, b.colors.palette.current);
  EXPECT_EQ(a.working_dir, b.working_dir);
  EXPECT_EQ(a.screens.active_key, b.screens.active_key);

  const Screen& sa = a.screen();
  const Screen& sb = b.screen();
  EXPECT_EQ(sa.cursor.x, sb.cursor.x);
  EXPECT_EQ(sa.cursor.y, sb.cursor.y);
  EXPECT_EQ(sa.cursor.pending_wrap, sb.cursor.pending_wrap);
  EXPECT_TRUE(sa.cursor.style.eql(sb.cursor.style));
  EXPECT_EQ(sa.cursor.protected_, sb.cursor.protected_);
  // Both must have a link or neither, or the block below would read an empty optional.
  ASSERT_EQ(sa.cursor.link.has_value(), sb.cursor.link.has_value());
  if (sa.cursor.link) {
    EXPECT_EQ(sa.cursor.link->uri, sb.cursor.link->uri);
    EXPECT_EQ(sa.cursor.link->id_kind, sb.cursor.link->id_kind);
    // For an implicit id the kind is enough; only an explicit one came from the program and has to
    // return unchanged.
    if (sa.cursor.link->id_kind == terminal::hyperlink::IdKind::explicit_) {
      EXPECT_EQ(sa.cursor.link->explicit_id, sb.cursor.link->explicit_id);
    }
  }
  EXPECT_EQ(sa.charset.slots, sb.charset.slots);
  EXPECT_EQ(sa.charset.gl, sb.charset.gl);
  EXPECT_EQ(sa.charset.gr, sb.charset.gr);
  EXPECT_EQ(sa.kitty_keyboard.current(), sb.kitty_keyboard.current());

  // Every row, scrollback included, cell by cell.
  ASSERT_EQ(sa.pages.total_rows, sb.pages.total_rows);
  for (uint32_t y = 0; y < sa.pages.total_rows; ++y) {
    const Pin ra = *sa.pages.pin(Point::screen(0, y));
    const Pin rb = *sb.pages.pin(Point::screen(0, y));
    // Without unwrapping, a soft-wrapped row is sent with a line break after it, so the copy has
    // no wrap to compare.
    if (compare_wraps) {
      EXPECT_EQ(ra.row().wrap(), rb.row().wrap()) << "row " << y;
    }
    for (uint16_t x = 0; x < sa.cols(); ++x) {
      // Stops at the first different cell, since one shifted character would otherwise report
      // every cell after it.
      ASSERT_EQ(look(Pin{ra.node, ra.y, x}), look(Pin{rb.node, rb.y, x})) << "row " << y << " column " << x;
    }
  }
}

void expect_round_trip(Vt& source, bool unwrap) {
  const std::string out =
      format_terminal(source.t(), Format::vt, tf::TerminalExtras::all(), tf::Content::everything(), nullptr, unwrap);
  // The same size is needed: wrapping, margins and cursor positions all depend on it.
  Vt copy(source.t().cols, source.t().rows);
  replay(copy, out);
  expect_same_terminal(source.t(), copy.t(), unwrap);
}

// Content with styles of every kind, wide characters, graphemes, a soft wrap and scrollback.
void write_rich_content(Vt& vt) {
  vt.write("\x1b[1;31mred bold\x1b[0m plain \x1b[4:3;38;2;1;2;3;58;5;9mcurly\x1b[0m\r\n");
  vt.write("\x1b[3;7;48;5;200mitalic inverse\x1b[0m \x1b[2;9;53mfaint\x1b[0m\r\n");
  vt.write("wide 中文 and e\xCC\x81 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD <&>\r\n");
  // 62 characters, so one soft wrap at 40 columns and two at 30.
  vt.write("a line long enough to wrap around the right edge of the screen\r\n");
  // More lines than the screen has rows, which pushes the styled text into scrollback.
  for (int i = 0; i < 12; ++i) vt.write("scroll " + std::to_string(i) + "\r\n");
  // Spaces with a background must survive as styled cells. The cursor ends in the middle of the
  // screen, away from the end of the text.
  vt.write("\x1b[44m   \x1b[0mlast\r\n\x1b[5;1Hrow five");
}

// Terminal state of every kind the formatter restores.
void write_terminal_state(Vt& vt, bool autowrap_off) {
  vt.write("\x1b[3g\x1b[4G\x1bH\x1b[12G\x1bH\x1b[30G\x1bH");
  vt.write("\x1b[?1h\x1b[?2004h\x1b[?1000h\x1b[?1006h\x1b[?25l\x1b[4h\x1b[20h\x1b[?1004h");
  // An unwrapped line arrives without a break and the receiver must wrap it itself, so autowrap
  // may be off only when wrapped rows are sent as they are.
  if (autowrap_off) vt.write("\x1b[?7l");
  // Turning on origin mode homes the cursor, so the move comes last. It counts from both margins:
  // row 3 + 2 - 1 = 4, column 3 + 5 - 1 = 7.
  vt.write("\x1b[3;9r\x1b[?69h\x1b[3;30s\x1b[?6h\x1b[2;5H");
  // The style is set last and no text follows, so it exists only on the cursor and in no cell.
  vt.write("\x1b[=13;1u\x1b)0\x1b*A\x0e\x1b|\x1b[1\"q\x1b[>4;2m\x1b[3;4:2;38;5;100;48;2;9;8;7m");
  Terminal& t = vt.t();
  t.colors.palette.current[5] = {0x12, 0x34, 0x56};
  t.colors.palette.mask.set(5);
  ASSERT_TRUE(t.set_pwd("file://host/home/user").has_value());
  ASSERT_TRUE(t.screen().start_hyperlink("https://example.com/a?b=c", "link-7").has_value());
}

TEST(TerminalFormatterRoundTrip, EverythingComesBack) {
  for (bool unwrap : {false, true}) {
    SCOPED_TRACE(unwrap ? "unwrapped" : "wrapped");
    Vt source(40, 10);
    write_rich_content(source);
    write_terminal_state(source, !unwrap);
    expect_round_trip(source, unwrap);
  }
}

TEST(TerminalFormatterRoundTrip, CursorWaitingToWrap) {
  Vt source(20, 5);
  // Printing in column 20 of 20 leaves the cursor there with the wrap pending. Moving the cursor
  // does not set that state, so the copy has to reach it by printing.
  source.write("abc\r\n\x1b[2;20H\x1b[1mZ");
  ASSERT_TRUE(source.cursor().pending_wrap);
  expect_round_trip(source, false);

  Vt wide(20, 5);
  // A wide character at column 19 fills 19 and 20, so the pending wrap follows a character that
  // starts one column earlier.
  wide.write("\x1b[3;19H中");
  ASSERT_TRUE(wide.cursor().pending_wrap);
  expect_round_trip(wide, true);
}

TEST(TerminalFormatterRoundTrip, BlankRowsBelowScrollback) {
  // The rows below the last text must still be rows on the receiver, or the active area (and
  // the cursor written into it) would land on other content.
  Vt source(20, 5);
  for (int i = 0; i < 12; ++i) source.write("line " + std::to_string(i) + "\r\n");
  source.write("\x1b[2J\x1b[Hprompt$ ");
  expect_round_trip(source, false);

  Vt blank(20, 5);
  for (int i = 0; i < 12; ++i) blank.write("line " + std::to_string(i) + "\r\n");
  // Here the whole active area is blank, so the cursor's row can come out right only if the empty
  // rows are sent too.
  blank.write("\x1b[2J\x1b[3;4H");
  expect_round_trip(blank, true);
}

TEST(TerminalFormatterRoundTrip, AlternateScreen) {
  Vt source(30, 6);
  write_rich_content(source);
  source.write("\x1b[?1049h\x1b[H\x1b[32malternate\x1b[0m\r\nscreen\x1b[4;6H");
  // Makes sure the alternate screen is the one being formatted; the copy has to switch screens too
  // for its active key to match.
  ASSERT_EQ(source.t().screens.active_key, terminal::ScreenSet::Key::alternate);
  expect_round_trip(source, true);
}

}  // namespace
