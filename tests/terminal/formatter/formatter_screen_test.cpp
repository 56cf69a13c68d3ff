// The screen formatter: whole page lists and selections across pages, the cursor state in VT,
// and the pin map tying every byte to its page and cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/terminal/formatter/formatter_fixture.h"
#include "tests/terminal/handler_fixture.h"

namespace {

using namespace terminal_test;  // NOLINT: the fixtures' helpers
using Format = tf::Format;
using terminal::point::Point;

std::string format_screen(const tf::ScreenFormatter& f) {
  StringSink sink;
  EXPECT_TRUE(f.format(sink.writer).has_value());
  return sink.out;
}

tf::ScreenFormatter screen_formatter(const Screen& s, Format format, tf::Content content = tf::Content::everything()) {
  tf::ScreenFormatter f;
  f.screen = &s;
  f.options.format = format;
  f.content = content;
  return f;
}

std::string numbered_line(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04dabcde", i);
  return buf;
}

// A terminal of 200 columns and 3 rows with `n` numbered lines of 9 characters; at this width
// a page holds a few hundred rows, so a few thousand lines span several pages.
std::unique_ptr<Vt> numbered(int n) {
  auto vt = std::make_unique<Vt>(200, 3);
  std::string text;
  for (int i = 0; i < n; ++i) text += numbered_line(i) + (i + 1 < n ? "\r\n" : "");
  vt->write(text);
  return vt;
}

// Every text byte of a plain rendering maps, through the pin map, to the cell that holds it.
void expect_map_names_cells(const std::string& out, const OwnedPinMap& pm) {
  const tf::PinMap::Map& map = pm.map;
  ASSERT_EQ(map.coordinates.len, out.size());
  ASSERT_GT(map.nodes.len, 0u);
  for (size_t r = 0; r < map.nodes.len; ++r) {
    if (r > 0) {
      ASSERT_LE(map.nodes.items[r - 1].start, map.nodes.items[r].start);
      ASSERT_NE(map.nodes.items[r - 1].node, map.nodes.items[r].node);
    }
    const size_t end = r + 1 < map.nodes.len ? map.nodes.items[r + 1].start : out.size();
    const Page& page = map.nodes.items[r].node->page;
    for (size_t i = map.nodes.items[r].start; i < end; ++i) {
      if (out[i] == '\n' || out[i] == ' ') continue;
      const Coordinate c = map.coordinates.items[i];
      ASSERT_LT(c.y, page.size.rows);
      ASSERT_EQ(page.get_cell(c.x, c.y).codepoint(), static_cast<uint32_t>(static_cast<unsigned char>(out[i])))
          << "byte " << i;
    }
  }
}

TEST(ScreenFormatter, NothingToWrite) {
  Vt vt(10, 3);
  vt.write("abc");
  OwnedPinMap pm;
  auto f = screen_formatter(vt.screen(), Format::vt, tf::Content::none());
  f.pin_map = pm.pin_map();
  EXPECT_EQ(format_screen(f), "");
  EXPECT_EQ(pm.map.coordinates.len, 0u);
  EXPECT_EQ(pm.map.nodes.len, 0u);
  // Cursor extras are VT only.
  f.extras = tf::ScreenExtras::all();
  for (Format format : {Format::plain, Format::html}) {
    f.options.format = format;
    EXPECT_EQ(format_screen(f), "");
  }
}

TEST(ScreenFormatter, WholeListAcrossPages) {
  auto vt = numbered(3000);
  const terminal::PageList& list = vt->screen().pages;
  ASSERT_NE(list.first, list.last) << "the scrollback should span pages";
  std::string want;
  for (int i = 0; i < 3000; ++i) want += numbered_line(i) + (i + 1 < 3000 ? "\n" : "");
  OwnedPinMap pm;
  auto f = screen_formatter(vt->screen(), Format::plain);
  f.pin_map = pm.pin_map();
  const std::string out = format_screen(f);
  EXPECT_EQ(out, want);
  expect_map_names_cells(out, pm);
  EXPECT_EQ(pm.map.nodes.items[0].node, list.first);
}

TEST(ScreenFormatter, SelectionsAcrossPages) {
  auto vt = numbered(3000);
  const terminal::PageList& list = vt->screen().pages;
  // From column 3 of a row on the first page to column 5 of a row on a later page.
  const Pin start = *list.pin(Point::screen(3, 10));
  const Pin end = *list.pin(Point::screen(5, 2990));
  ASSERT_NE(start.node, end.node);

  std::string stream = numbered_line(10).substr(3);
  for (int i = 11; i < 2990; ++i) stream += "\n" + numbered_line(i);
  stream += "\n" + numbered_line(2990).substr(0, 6);
  // The ends may be given in either order.
  EXPECT_EQ(format_screen(screen_formatter(vt->screen(), Format::plain, tf::Content::of({start, end, false}))), stream);
  EXPECT_EQ(format_screen(screen_formatter(vt->screen(), Format::plain, tf::Content::of({end, start, false}))), stream);

  std::string block = numbered_line(10).substr(3, 3);
  for (int i = 11; i <= 2990; ++i) block += "\n" + numbered_line(i).substr(3, 3);
  OwnedPinMap pm;
  auto f = screen_formatter(vt->screen(), Format::plain, tf::Content::of({start, end, true}));
  f.pin_map = pm.pin_map();
  const std::string out = format_screen(f);
  EXPECT_EQ(out, block);
  expect_map_names_cells(out, pm);
}

TEST(ScreenFormatter, SelectionEndingOnASpacerHead) {
  Vt vt(5, 3);
  vt.write("abcd中");
  const terminal::PageList& list = vt.screen().pages;
  const Pin start = *list.pin(Point::active(0, 0));
  const Pin head = *list.pin(Point::active(4, 0));
  ASSERT_EQ(head.cell().wide(), terminal::page::Wide::spacer_head);
  auto f = screen_formatter(vt.screen(), Format::plain, tf::Content::of({start, head, false}));
  EXPECT_EQ(format_screen(f), "abcd");
  f.options.unwrap = true;  // the wide character that wrapped belongs to the selection
  EXPECT_EQ(format_screen(f), "abcd中");
  f.content = tf::Content::of({start, head, true});
  EXPECT_EQ(format_screen(f), "abcd");
}

std::string cursor_state(Vt& vt, tf::ScreenExtras extras, tf::ScreenFormatter::Offset offset = {}) {
  auto f = screen_formatter(vt.screen(), Format::vt, tf::Content::none());
  f.extras = extras;
  f.origin_offset = offset;
  return format_screen(f);
}

tf::ScreenExtras only_cursor() {
  tf::ScreenExtras e;
  e.cursor = true;
  return e;
}

TEST(ScreenFormatter, CursorPosition) {
  Vt vt(10, 5);
  vt.write("\x1b[3;5H");
  EXPECT_EQ(cursor_state(vt, only_cursor()), "\x1b[3;5H");
  EXPECT_EQ(cursor_state(vt, only_cursor(), {2, 1}), "\x1b[2;3H");
  vt.write("\x1b[1;2H");
  EXPECT_EQ(cursor_state(vt, only_cursor(), {2, 1}), "\x1b[1;1H");
}

TEST(ScreenFormatter, CursorWaitingToWrap) {
  Vt vt(5, 3);
  vt.write("abcde");
  ASSERT_TRUE(vt.cursor().pending_wrap);
  EXPECT_EQ(cursor_state(vt, only_cursor()), "\x1b[1;5He");
  // A styled last cell is written in its style, which the page formatter then closes.
  vt.write("\r\n\x1b[1mvwxyz\x1b[0m");
  EXPECT_EQ(cursor_state(vt, only_cursor()), "\x1b[2;5H\x1b[0m\x1b[1mz\x1b[0m");
  // The right half of a wide character: positioned on its left half and written whole.
  vt.write("\r\nabc中");
  ASSERT_TRUE(vt.cursor().pending_wrap);
  EXPECT_EQ(cursor_state(vt, only_cursor()), "\x1b[3;4H中");
  // An empty last cell: a space that leaves the wrap pending, then erased.
  vt.write("\x1b[1;5H");
  vt.screen().cursor.pending_wrap = true;
  vt.screen().cursor_page().get_cell(4, vt.screen().cursor.pin->y) = Cell{};
  EXPECT_EQ(cursor_state(vt, only_cursor()), "\x1b[1;5H \x1b" "7\x1b[X\x1b" "8");
}

TEST(ScreenFormatter, PenLinkProtectionKeyboardCharsets) {
  Vt vt(10, 3);
  tf::ScreenExtras e;
  e.style = e.hyperlink = e.protection = e.kitty_keyboard = e.charsets = true;
  // Nothing but the reset of the default pen.
  EXPECT_EQ(cursor_state(vt, e), "\x1b[0m");

  vt.write("\x1b[1;38;5;3m\x1b[1\"q\x1b[=31;1u\x1b)0\x0e");
  ASSERT_TRUE(vt.screen().start_hyperlink("http://a/\x1b]x\x07", "id\x01" "7").has_value());
  EXPECT_EQ(cursor_state(vt, e),
            "\x1b[0m\x1b[1m\x1b[38;5;3m\x1b]8;id=id7;http://a/]x\x1b\\\x1b[1\"q\x1b[=31;1u\x1b)0\x0e");
  vt.screen().end_hyperlink();
  ASSERT_TRUE(vt.screen().start_hyperlink("http://b", std::nullopt).has_value());
  tf::ScreenExtras link_only;
  link_only.hyperlink = true;
  EXPECT_EQ(cursor_state(vt, link_only), "\x1b]8;;http://b\x1b\\");

  // Every slot and both invocations.
  vt.write("\x1b(A\x1b)B\x1b*B\x1b+0\x1bn\x1b|");
  tf::ScreenExtras sets;
  sets.charsets = true;
  EXPECT_EQ(cursor_state(vt, sets), "\x1b(A\x1b)B\x1b*B\x1b+0\x1bn\x1b|");
  vt.write("\x1bo\x1b~");
  EXPECT_EQ(cursor_state(vt, sets), "\x1b(A\x1b)B\x1b*B\x1b+0\x1bo\x1b~");
  vt.write("\x0f\x1b}");
  EXPECT_EQ(cursor_state(vt, sets), "\x1b(A\x1b)B\x1b*B\x1b+0");
  // Flags 0 write nothing.
  vt.write("\x1b[=0;1u");
  tf::ScreenExtras keys;
  keys.kitty_keyboard = true;
  EXPECT_EQ(cursor_state(vt, keys), "");
}

TEST(ScreenFormatter, ExtrasRepeatTheLastCoordinate) {
  auto vt = numbered(5);
  OwnedPinMap pm;
  auto f = screen_formatter(vt->screen(), Format::vt);
  f.extras = only_cursor();
  f.pin_map = pm.pin_map();
  const std::string out = format_screen(f);
  ASSERT_EQ(pm.map.coordinates.len, out.size());
  const std::string cup = "\x1b[3;10H";  // after the ninth character of the last line
  ASSERT_EQ(out.substr(out.size() - cup.size()), cup);
  const Coordinate last_text = pm.map.coordinates.items[out.size() - cup.size() - 1];
  for (size_t i = out.size() - cup.size(); i < out.size(); ++i) EXPECT_EQ(pm.map.coordinates.items[i], last_text);

  // With nothing before them, the extras map to (0, 0) of the first page.
  OwnedPinMap empty;
  auto g = screen_formatter(vt->screen(), Format::vt, tf::Content::none());
  g.extras = only_cursor();
  g.pin_map = empty.pin_map();
  EXPECT_EQ(format_screen(g), cup);
  ASSERT_EQ(empty.map.nodes.len, 1u);
  EXPECT_EQ(empty.map.nodes.items[0].node, vt->screen().pages.first);
  EXPECT_EQ(empty.coordinates(), std::vector<Coordinate>(cup.size(), Coordinate{0, 0}));
}

}  // namespace
