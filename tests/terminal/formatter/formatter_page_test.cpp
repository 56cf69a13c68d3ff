// The page formatter: golden outputs with their point maps in the three formats, ranges, owed
// line breaks and blanks across rows and pages, substitution, links, failures, and the run
// path agreeing with the per-cell path on random pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "terminal/page/page_integrity.h"
#include "tests/terminal/formatter/formatter_fixture.h"

namespace {

using namespace terminal_test;  // NOLINT: the fixture's helpers
using terminal::style::Color;
using terminal::style::Style;
using Format = tf::Format;
using State = tf::PageFormatter::State;

// The HTML tests compare whole outputs, so each expected string starts with this opening tag and
// supplies the matching </div> itself. Its length also serves as an offset when a test looks up
// the map entry of a byte inside the block.
const std::string html_wrap = "<div style=\"font-family: monospace; white-space: pre;\">";

Style bold() {
  Style s;
  s.flags = terminal::style::flag::bold;
  return s;
}

// Each pair is column first, then row. One entry stands for one output byte, not for one cell.
std::vector<Coordinate> coords(std::initializer_list<std::pair<uint16_t, uint32_t>> list) {
  std::vector<Coordinate> out;
  for (auto [x, y] : list) out.push_back({x, y});
  return out;
}

// Takes the list by value and hands back the longer copy, so calls can be chained to lay out a map
// piece by piece. A four-byte escape sequence, for example, is four equal entries.
std::vector<Coordinate> repeat(std::vector<Coordinate> v, Coordinate c, size_t n) {
  v.insert(v.end(), n, c);
  return v;
}

TEST(PageFormatter, TrailingBlanksAreOwedNotWritten) {
  OwnedPage p(small_capacity(10, 3));
  write_cells(p.page, 0, "ab");
  write_cells(p.page, 0, "c", 5);
  auto f = page_formatter(p.page, Format::plain);
  f.end_y = 0;
  PageResult r = format_page(f);
  EXPECT_EQ(r.out, "ab   c");
  // The row ends with one line break owed and four blanks, the empty columns 6 to 9 after the "c"
  // in column 5. Both stay in the state for a later call to write or drop.
  EXPECT_EQ(r.state, (State{1, 4}));
  // Owed blanks are recorded walking backward from the cell they precede.
  EXPECT_EQ(r.map, coords({{0, 0}, {1, 0}, {4, 0}, {3, 0}, {2, 0}, {5, 0}}));

  OwnedPage q(small_capacity(6, 4));
  write_cells(q.page, 2, "ab");
  auto g = page_formatter(q.page, Format::plain);
  g.start_y = 2;
  g.end_y = 2;
  // Map entries carry the row within the page, not within the range, so a range that starts at row
  // 2 records y = 2.
  EXPECT_EQ(format_page(g).map, coords({{0, 2}, {1, 2}}));
  write_cells(q.page, 2, "a");
  // Emptying column 1 leaves columns 1 and 2 blank between "a" and "c". The two owed spaces are
  // then recorded as column 2 before column 1.
  q.page.get_cell(1, 2) = Cell{};
  write_cells(q.page, 2, "c", 3);
  PageResult r2 = format_page(g);
  EXPECT_EQ(r2.out, "a  c");
  EXPECT_EQ(r2.map, coords({{0, 2}, {2, 2}, {1, 2}, {3, 2}}));
}

TEST(PageFormatter, TrimDropsSpaceCellsOnlyInPlainText) {
  OwnedPage p(small_capacity(5, 1));
  write_cells(p.page, 0, "ab   ");
  auto f = page_formatter(p.page, Format::plain);
  f.options.trim = true;
  EXPECT_EQ(format_page(f).out, "ab");
  // Trimmed space cells are counted just like empty ones: the three spaces after "ab" turn into
  // three owed blanks. With trim off they are written, and the state owes only the line break.
  EXPECT_EQ(format_page(f).state, (State{1, 3}));
  f.options.trim = false;
  EXPECT_EQ(format_page(f).out, "ab   ");
  EXPECT_EQ(format_page(f).state, (State{1, 0}));
  f.options.trim = true;
  f.options.format = Format::vt;
  EXPECT_EQ(format_page(f).out, "ab   ");
  f.options.format = Format::html;
  EXPECT_EQ(format_page(f).out, html_wrap + "ab   </div>");
}

TEST(PageFormatter, BlankRowsBecomeLineBreaks) {
  OwnedPage p(small_capacity(3, 3));
  write_cells(p.page, 0, "a");
  write_cells(p.page, 2, "b");
  PageResult plain = format_page(page_formatter(p.page, Format::plain));
  EXPECT_EQ(plain.out, "a\n\nb");
  // The line break after "b" is owed together with the two empty cells in columns 1 and 2 of the
  // last row.
  EXPECT_EQ(plain.state, (State{1, 2}));
  // The first line break repeats the entry of "a", the last byte before it. The second belongs to
  // the blank row 1 and gets (0, 1).
  EXPECT_EQ(plain.map, coords({{0, 0}, {0, 0}, {0, 1}, {0, 2}}));
  PageResult vt = format_page(page_formatter(p.page, Format::vt));
  EXPECT_EQ(vt.out, "a\r\n\r\nb");
  // A VT line break is two bytes, and both take the same entry, so two breaks fill four entries
  // between "a" and "b".
  EXPECT_EQ(vt.map, coords({{0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 2}}));
  PageResult html = format_page(page_formatter(p.page, Format::html));
  EXPECT_EQ(html.out, html_wrap + "a\n\nb</div>");
  // Each HTML page closes its own block, which ends a line: one line break fewer is owed.
  EXPECT_EQ(html.state, (State{0, 2}));
  EXPECT_EQ(html.map.size(), html.out.size());
}

TEST(PageFormatter, SoftWrappedRowsJoinWhenUnwrapping) {
  OwnedPage p(small_capacity(5, 2));
  write_cells(p.page, 0, "abc");
  write_cells(p.page, 1, "def");
  // A soft wrap is marked on both rows, wrap on the upper one and wrap_continuation on the lower
  // one. The tests set the two flags as a pair.
  p.page.get_row(0).set_wrap(true);
  p.page.get_row(1).set_wrap_continuation(true);
  auto f = page_formatter(p.page, Format::plain);
  f.options.unwrap = true;
  PageResult r = format_page(f);
  EXPECT_EQ(r.out, "abc  def");
  // When rows are joined, the empty columns 3 and 4 of row 0 stay owed across the row end. They
  // are written as spaces before "d", again walking backward, with entries in row 0.
  EXPECT_EQ(r.map, coords({{0, 0}, {1, 0}, {2, 0}, {4, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}}));
  f.options.unwrap = false;
  EXPECT_EQ(format_page(f).out, "abc\ndef");
  // A block keeps its rows apart: joining two rows' slices would make up text.
  f.options.unwrap = true;
  f.rectangle = true;
  f.start_x = 1;
  f.end_x = 2;
  EXPECT_EQ(format_page(f).out, "bc\nef");
}

TEST(PageFormatter, BlankPage) {
  OwnedPage p(small_capacity(4, 4));
  auto plain = page_formatter(p.page, Format::plain);
  EXPECT_EQ(format_page(plain).out, "");
  // Four blank rows owe four line breaks. Their cells are not counted as owed blanks, so the
  // second number stays 0.
  EXPECT_EQ(format_page(plain).state, (State{4, 0}));
  auto vt = page_formatter(p.page, Format::vt);
  EXPECT_EQ(format_page(vt).out, "");
  // A foreground colour makes VT write a colour sequence even for a page without text. No cell
  // comes before it, so each of its bytes maps to (0, 0).
  vt.options.foreground = terminal::color::RGB{1, 2, 3};
  PageResult with_colour = format_page(vt);
  EXPECT_EQ(with_colour.out, "\x1b]10;rgb:01/02/03\x1b\\");
  EXPECT_EQ(with_colour.map, std::vector<Coordinate>(with_colour.out.size(), Coordinate{0, 0}));
  PageResult html = format_page(page_formatter(p.page, Format::html));
  EXPECT_EQ(html.out, html_wrap + "</div>");
  // Four rows are owed as in plain text, less the one that the closing tag of the block accounts
  // for.
  EXPECT_EQ(html.state, (State{3, 0}));
  // The incoming state carries on: four more blank rows.
  plain.state = State{2, 5};
  // The rows add up, 2 + 4 = 6, while the 5 blanks carried in pass through blank rows unchanged.
  EXPECT_EQ(format_page(plain).state, (State{6, 5}));
}

TEST(PageFormatter, RangesOutsideThePageWriteNothing) {
  OwnedPage p(small_capacity(4, 3));
  write_cells(p.page, 0, "abcd");
  write_cells(p.page, 1, "efgh");
  // Both numbers are nonzero, so a call that reset the state, or added rows to it, would show up
  // in the comparisons below.
  const State incoming{3, 2};
  for (Format format : {Format::plain, Format::vt, Format::html}) {
    auto f = page_formatter(p.page, format);
    f.state = incoming;
    // Column 4 is the first one past a page of four columns, as row 3 below is the first past its
    // three rows. HTML must not write even its wrapper for such a range.
    f.start_x = 4;
    EXPECT_EQ(format_page(f).out, "");
    EXPECT_EQ(format_page(f).state, incoming);
    f.start_x = 0;
    f.start_y = 3;
    EXPECT_EQ(format_page(f).out, "");
    f.start_y = 2;
    f.end_y = 1;
    EXPECT_EQ(format_page(f).out, "");
    EXPECT_EQ(format_page(f).state, incoming);
    // A single row whose start lies after its end.
    f.start_y = 1;
    f.end_y = 1;
    f.start_x = 3;
    f.end_x = 2;
    EXPECT_EQ(format_page(f).out, "");
    EXPECT_EQ(format_page(f).state, incoming);
  }
  // Ends beyond the page are clamped.
  auto f = page_formatter(p.page, Format::plain);
  // Outside a block, start_x applies to the first row only, so row 0 gives "cd" and row 1 is
  // written from its first column. The blank row 2 adds no output.
  f.start_x = 2;
  f.end_x = 900;
  f.end_y = 900;
  EXPECT_EQ(format_page(f).out, "cd\nefgh");
}

TEST(PageFormatter, VtClosesAndReopensStyles) {
  OwnedPage p(small_capacity(5, 3));
  write_styled(p.page, 0, "A", bold());
  write_cells(p.page, 0, "B", 3);
  auto f = page_formatter(p.page, Format::vt);
  f.end_y = 0;
  PageResult r = format_page(f);
  // The blanks owed before B are written in A's style, before the style ends.
  EXPECT_EQ(r.out, "\x1b[0m\x1b[1mA  \x1b[0mB");
  // The first eight bytes are the reset and the bold sequence, four each. They are written on
  // reaching "A" and so take its coordinate.
  std::vector<Coordinate> want(8, Coordinate{0, 0});
  want = repeat(want, {0, 0}, 1);
  want = repeat(want, {2, 0}, 1);
  want = repeat(want, {1, 0}, 1);
  want = repeat(want, {1, 0}, 4);  // the close repeats the last entry
  want = repeat(want, {3, 0}, 1);
  EXPECT_EQ(r.map, want);

  OwnedPage q(small_capacity(3, 3));
  write_styled(q.page, 0, "X", bold());
  write_styled(q.page, 2, "Y", bold());
  // The style is closed before the line breaks and opened anew on row 2, although both cells have
  // the same one. The blank cells after "X" are dropped rather than written in bold.
  EXPECT_EQ(format_page(page_formatter(q.page, Format::vt)).out,
            "\x1b[0m\x1b[1mX\x1b[0m\r\n\r\n\x1b[0m\x1b[1mY\x1b[0m");
  EXPECT_EQ(format_page(page_formatter(q.page, Format::html)).out,
            html_wrap +
                "<div style=\"display: inline;font-weight: bold;\">X</div>\n\n"
                "<div style=\"display: inline;font-weight: bold;\">Y</div></div>");
}

TEST(PageFormatter, StyledEmptyCellsAndBackgroundCells) {
  OwnedPage p(small_capacity(6, 1));
  write_cells(p.page, 0, "a");
  // An empty cell of a style is written (as a space) in VT, but counts as blank in plain text.
  Row& row = p.page.get_row(0);
  p.page.get_cells(row)[1].set_style_id(add_style(p.page, row, bold()));
  p.page.get_cells(row)[2].set_bg_palette(4);
  p.page.get_cells(row)[3].set_bg_rgb(1, 2, 3);
  write_cells(p.page, 0, "z", 4);
  EXPECT_EQ(format_page(page_formatter(p.page, Format::plain)).out, "a   z");
  // Each opening sequence starts with its own reset, so going from one styled cell to the next
  // needs no separate close. Only the step to the unstyled "z" writes a lone reset.
  EXPECT_EQ(format_page(page_formatter(p.page, Format::vt)).out,
            "a\x1b[0m\x1b[1m \x1b[0m\x1b[48;5;4m \x1b[0m\x1b[48;2;1;2;3m \x1b[0mz");
  EXPECT_EQ(format_page(page_formatter(p.page, Format::html)).out,
            html_wrap +
                "a<div style=\"display: inline;font-weight: bold;\"> </div>"
                "<div style=\"display: inline;background-color: var(--vt-palette-4);\"> </div>"
                "<div style=\"display: inline;background-color: rgb(1, 2, 3);\"> </div>z</div>");
  // A row of nothing but background cells and styled empty cells is blank.
  OwnedPage q(small_capacity(3, 2));
  q.page.get_cells(q.page.get_row(0))[0].set_bg_palette(1);
  write_cells(q.page, 1, "x");
  EXPECT_EQ(format_page(page_formatter(q.page, Format::vt)).out, "\r\nx");
}

TEST(PageFormatter, HtmlLinksSpanRowsAndCloseAfterTheStyle) {
  OwnedPage p(small_capacity(4, 2));
  write_cells(p.page, 0, "wxab");
  write_styled(p.page, 1, "cd", bold());
  write_cells(p.page, 1, "yz", 2);
  link_cells(p.page, 0, 2, 4, "http://x");
  // Both calls build an equal link, since link_cells uses the same implicit id each time. That
  // lets one anchor stay open over the line break.
  link_cells(p.page, 1, 0, 2, "http://x");
  auto f = page_formatter(p.page, Format::html);
  // Without a block, end_x limits the last row only. Row 0 runs to its end, while "yz" in columns
  // 2 and 3 of row 1 falls outside the range.
  f.end_x = 1;
  PageResult r = format_page(f);
  EXPECT_EQ(r.out, html_wrap +
                       "wx<a href=\"http://x\">ab\n<div style=\"display: inline;font-weight: bold;\">cd</div></a>"
                       "</div>");
  EXPECT_EQ(r.map.size(), r.out.size());
  // The start tag belongs to the first linked cell, the closing tags repeat the last entry.
  const size_t tag_at = html_wrap.size() + 2;
  EXPECT_EQ(r.map[tag_at], (Coordinate{2, 0}));
  EXPECT_EQ(r.map.back(), (Coordinate{1, 1}));
  // VT and plain carry no links.
  f.options.format = Format::plain;
  EXPECT_EQ(format_page(f).out, "wxab\ncd");
}

TEST(PageFormatter, HtmlLinksOnlyForSafeSchemes) {
  OwnedPage p(small_capacity(8, 1));
  write_cells(p.page, 0, "abcdefgh");
  link_cells(p.page, 0, 0, 2, "javascript:alert(1)");
  link_cells(p.page, 0, 2, 4, "https://ok");
  // A javascript scheme in mixed case gets no anchor either, and an explicit id changes nothing
  // about that. The text of such cells is still written.
  link_cells(p.page, 0, 4, 6, "JavaScript:x", "id");
  EXPECT_EQ(format_page(page_formatter(p.page, Format::html)).out,
            html_wrap + "ab<a href=\"https://ok\">cd</a>efgh</div>");
}

TEST(PageFormatter, WideCharactersAtTheRangeStart) {
  OwnedPage p(small_capacity(4, 2));
  write_cells(p.page, 0, "a");
  write_wide(p.page, 0, 1, U'中');
  write_cells(p.page, 0, "b", 3);
  auto f = page_formatter(p.page, Format::plain);
  f.start_x = 2;  // the spacer tail: the wide character is written whole
  f.end_y = 0;
  PageResult r = format_page(f);
  EXPECT_EQ(r.out, "中b");
  // The wide character is three bytes in UTF-8. All three map to its left half in column 1, which
  // lies before start_x.
  EXPECT_EQ(r.map, coords({{1, 0}, {1, 0}, {1, 0}, {3, 0}}));

  OwnedPage q(small_capacity(4, 2));
  write_cells(q.page, 0, "abc");
  q.page.get_cell(3, 0).set_wide(terminal::page::Wide::spacer_head);
  q.page.get_row(0).set_wrap(true);
  write_wide(q.page, 1, 0, U'中');
  q.page.get_row(1).set_wrap_continuation(true);
  auto g = page_formatter(q.page, Format::plain);
  g.start_x = 3;  // a spacer head: that row is skipped, no line break owed for it
  EXPECT_EQ(format_page(g).out, "中");
  g.start_x = 0;
  EXPECT_EQ(format_page(g).out, "abc\n中");
  g.options.unwrap = true;
  // A spacer head is no blank: it adds no space between "c" and the wide character, whereas empty
  // cells at the end of a joined row would.
  EXPECT_EQ(format_page(g).out, "abc中");
}

TEST(PageFormatter, GraphemesAndEscapesInEveryFormat) {
  OwnedPage p(small_capacity(3, 1));
  write_cells(p.page, 0, "<e");
  add_grapheme(p.page, 0, 0, 0x301);
  add_grapheme(p.page, 0, 1, 0x301);
  // The literal is split because a hex escape takes in every hex digit that follows, and the "e"
  // would become part of the byte.
  EXPECT_EQ(format_page(page_formatter(p.page, Format::plain)).out, "<\xCC\x81" "e\xCC\x81");
  PageResult html = format_page(page_formatter(p.page, Format::html));
  // HTML writes the combining mark as a decimal reference, 0x301 being 769. The map has an entry
  // for each byte of such a reference, which the size check below confirms.
  EXPECT_EQ(html.out, html_wrap + "&lt;&#769;e&#769;</div>");
  EXPECT_EQ(html.map.size(), html.out.size());
}

TEST(PageFormatter, BlockRangeAcrossTwoPages) {
  OwnedPage a(small_capacity(10, 2));
  OwnedPage b(small_capacity(10, 2));
  write_cells(a.page, 1, "0123456789");
  write_cells(b.page, 0, "abcdefghij");
  auto first = page_formatter(a.page, Format::plain);
  first.start_x = 3;
  first.end_x = 6;
  first.start_y = 1;
  first.rectangle = true;
  PageResult r1 = format_page(first);
  EXPECT_EQ(r1.out, "3456");
  // Columns 3 to 6 are all filled, so no blanks are owed. The line break after the row is left to
  // the next call, which is why the output ends in "6".
  EXPECT_EQ(r1.state, (State{1, 0}));
  auto second = page_formatter(b.page, Format::plain);
  second.start_x = 3;
  second.end_x = 6;
  second.end_y = 0;
  second.rectangle = true;
  // Handing on the state is what joins the two pages. Without it the second call would not know of
  // the owed line break and the rows would run together.
  second.state = r1.state;
  PageResult r2 = format_page(second);
  EXPECT_EQ(r2.out, "\ndefg");
  // The line break owed by the other page gets (0, 0): this call recorded nothing before it.
  EXPECT_EQ(r2.map[0], (Coordinate{0, 0}));
}

TEST(PageFormatter, CodepointSubstitution) {
  OwnedPage p(small_capacity(6, 1));
  write_cells(p.page, 0, "ab c");
  // Column 3 becomes an empty cell while column 2 keeps a real space, so the test can tell the two
  // apart.
  p.page.get_cell(3, 0) = Cell{};
  write_cells(p.page, 0, "c<", 4);
  const tf::CodepointMapEntry map[] = {
      tf::CodepointMapEntry::to_codepoint('a', 'z', '*'),
      tf::CodepointMapEntry::to_string('a', 'a', "AB"),
      tf::CodepointMapEntry::to_string('<', '<', "<\xC3"),  // a cut-off sequence ends as U+FFFD
      tf::CodepointMapEntry::to_codepoint(' ', ' ', '_'),
  };
  auto f = page_formatter(p.page, Format::plain);
  f.options.codepoint_map = map;
  PageResult r = format_page(f);
  // The later entry wins for "a"; the space cell is substituted, the empty cell is not.
  EXPECT_EQ(r.out, "AB*_ *<\xEF\xBF\xBD");
  // Each byte of a replacement maps to the cell it replaces. "AB" gives (0, 0) twice, and the last
  // cell gives (5, 0) four times: one byte for "<" and three for U+FFFD.
  EXPECT_EQ(r.map, coords({{0, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 0}, {5, 0}, {5, 0}}));
  f.options.format = Format::html;
  // Replacement text is escaped like cell text, so its "<" cannot start a tag and U+FFFD is
  // written as a decimal reference.
  EXPECT_EQ(format_page(f).out, html_wrap + "AB*_ *&lt;&#65533;</div>");
}

TEST(PageFormatter, WriterFailureAtAnyByte) {
  OwnedPage p(small_capacity(8, 3));
  // The page mixes a style, a link, a wide character, a background cell and gaps, so that the
  // refusal falls in many different kinds of write.
  write_styled(p.page, 0, "ab", bold());
  write_cells(p.page, 0, "c<", 4);
  link_cells(p.page, 0, 4, 6, "http://l");
  write_wide(p.page, 1, 2, U'中');
  p.page.get_cells(p.page.get_row(2))[1].set_bg_rgb(9, 9, 9);
  write_cells(p.page, 2, "z", 6);
  for (Format format : {Format::plain, Format::vt, Format::html}) {
    auto f = page_formatter(p.page, format);
    f.options.foreground = terminal::color::RGB{1, 1, 1};
    const std::string full = format_page(f).out;
    // Stops short of the full size, because a sink with room for everything would refuse nothing
    // and the call would succeed.
    for (size_t limit = 0; limit < full.size(); ++limit) {
      StringSink sink(limit);
      EXPECT_FALSE(f.formatWithState(sink.writer).has_value()) << limit;
      // The sink refuses a write as a whole, so it may hold fewer bytes than the limit allows.
      // What it holds must still be a prefix of the full output.
      EXPECT_EQ(sink.out, full.substr(0, sink.out.size()));
    }
  }
}

// An allocator on the C heap that refuses every allocation after the first `allow`.
struct RationedHeap {
  size_t allow = 0;
  // The allocator keeps a pointer to this object as its context, so the object must stay in place
  // while a list made with it is in use.
  terminal::lib::Allocator allocator() { return {this, &vtable}; }
  static void* alloc(void* ctx, size_t len, uint8_t a, uintptr_t r) {
    auto* self = static_cast<RationedHeap*>(ctx);
    if (self->allow == 0) return nullptr;
    --self->allow;
    return terminal::lib::c_allocator().vtable->alloc(nullptr, len, a, r);
  }
  // Refusing to resize or remap in place forces growth through alloc, where it is counted against
  // the allowance.
  static bool resize(void*, void*, size_t, uint8_t, size_t, uintptr_t) { return false; }
  static void* remap(void*, void*, size_t, uint8_t, size_t, uintptr_t) { return nullptr; }
  // Freeing does not depend on the allowance, so a list can be released after its growth was
  // refused.
  static void free(void*, void* block, size_t len, uint8_t a, uintptr_t r) {
    terminal::lib::c_allocator().vtable->free(nullptr, block, len, a, r);
  }
  static constexpr terminal::lib::Allocator::VTable vtable{alloc, resize, remap, free};
};

TEST(PageFormatter, PointMapThatCannotGrowFailsTheCall) {
  OwnedPage p(small_capacity(40, 2));
  // Forty cells, one line break and "y" make 42 map entries. The loop expects that neither no
  // allocation nor a single one is enough for them.
  write_cells(p.page, 0, std::string(40, 'x'));
  write_cells(p.page, 1, "y");
  const std::vector<Coordinate> full = format_page(page_formatter(p.page, Format::plain)).map;
  for (size_t allow = 0; allow < 2; ++allow) {
    RationedHeap heap{allow};
    tf::CoordinateList list;
    auto f = page_formatter(p.page, Format::plain);
    f.point_map = tf::PointMap{heap.allocator(), &list, 0};
    StringSink sink;
    EXPECT_FALSE(f.formatWithState(sink.writer).has_value()) << allow;
    // What was recorded before the failure stays.
    ASSERT_LT(list.len, full.size());
    EXPECT_EQ(std::vector<Coordinate>(list.items, list.items + list.len), std::vector<Coordinate>(full.begin(), full.begin() + list.len));
    list.deinit(heap.allocator());
  }
}

// Random pages: text, wide characters, spacer heads, graphemes, styles, background cells,
// links (one of them unsafe), soft wraps.
void fill_random_page(Page& page, std::mt19937& rng) {
  const Style styles[] = {Style{}, bold(), [] {
                            Style s;
                            s.fg_color = Color::palette(3);
                            s.set_underline(terminal::style::Underline::curly);
                            return s;
                          }(),
                          [] {
                            Style s;
                            s.bg_color = Color::rgb(1, 2, 3);
                            return s;
                          }()};
  const char32_t texts[] = {U'a', U'b', U'<', U'&', U'"', U' ', U'é', U'€', U'\U0001F600', U'z'};
  const char* links[] = {"http://one", "javascript:two", "file:///three"};
  const uint16_t cols = page.size.cols;
  for (uint32_t y = 0; y < page.size.rows; ++y) {
    Row& row = page.get_row(y);
    const uint32_t kind = rng() % 8;
    // This skips the wrap flags at the end of the loop as well, so a blank row can continue a
    // wrapped row but never starts a wrap.
    if (kind == 0) continue;  // a blank row
    for (uint32_t x = 0; x < cols; ++x) {
      Cell* cells = page.get_cells(row);
      const uint32_t r = rng() % 100;
      const Style& style = styles[rng() % 4];
      if (r < 25) {
        // A quarter of the cells stay empty. Draws below 8 give such a cell a style, unless the
        // style drawn is the default one.
        if (r < 8 && !style.is_default()) cells[x].set_style_id(add_style(page, row, style));
        continue;
      }
      if (r < 30) {
        if (r % 2) {
          cells[x].set_bg_palette(static_cast<uint8_t>(rng()));
        } else {
          cells[x].set_bg_rgb(static_cast<uint8_t>(rng()), 7, 9);
        }
        continue;
      }
      // A wide character needs a second column for its tail. In the last column these draws fall
      // through and write an ordinary character instead.
      if (r < 36 && x + 1 < cols) {
        write_wide(page, y, x, r % 2 ? U'中' : U'\U0001F600');
        if (!style.is_default()) {
          cells[x].set_style_id(add_style(page, row, style));
          // The tail gets its own add_style call because styles are interned once per cell.
          // Reusing the first id would leave the page with one use too few.
          cells[x + 1].set_style_id(add_style(page, row, style));
        }
        // Steps over the spacer tail, which the next round would otherwise overwrite and so leave
        // half a wide character.
        ++x;
        continue;
      }
      cells[x] = Cell::init(texts[rng() % 10]);
      if (!style.is_default()) cells[x].set_style_id(add_style(page, row, style));
      if (r > 94) add_grapheme(page, y, x, 0x301 + rng() % 3);
    }
    if (rng() % 4 == 0) {
      const uint32_t from = rng() % cols;
      // The end is exclusive and lies at least one past the start. With 10 columns and from = 7 it
      // is 8, 9 or 10, so the range is never empty and never passes the row.
      const uint32_t to = from + 1 + rng() % (cols - from);
      // Links come after the text, since writing a cell replaces it whole and would drop a link
      // set earlier.
      link_cells(page, y, from, to, links[rng() % 3]);
    }
    if (rng() % 5 == 0) {
      Cell& last = page.get_cells(row)[cols - 1];
      // Only a narrow cell may become a spacer head. Replacing a spacer tail here would leave the
      // wide character to its left without its other half.
      if (last.wide() == terminal::page::Wide::narrow) {
        // The cell may already have a style, link or grapheme that the page keeps track of, so it
        // is cleared through the page before it is marked.
        page.clear_cells(row, static_cast<uint16_t>(cols - 1), cols);
        last.set_wide(terminal::page::Wide::spacer_head);
      }
    }
    // The last row has no row below it to mark as the continuation.
    if (y + 1 < page.size.rows && rng() % 3 == 0) {
      row.set_wrap(true);
      page.get_row(y + 1).set_wrap_continuation(true);
    }
  }
}

TEST(PageFormatter, RunPathEqualsPerCellPathOnRandomPages) {
  std::mt19937 rng(1234);
  // A substitution no cell uses: it only turns the run path off.
  const tf::CodepointMapEntry unused[] = {tf::CodepointMapEntry::to_codepoint(0x10FFF0, 0x10FFF0, 'Z')};
  for (int round = 0; round < 40; ++round) {
    const auto cols = static_cast<uint16_t>(2 + rng() % 90);
    OwnedPage p(small_capacity(cols, static_cast<uint16_t>(1 + rng() % 12)));
    fill_random_page(p.page, rng);
    // Checking the page first separates a mistake in building it from a difference between the two
    // paths.
    EXPECT_PAGE_OK(p.page);
    for (Format format : {Format::plain, Format::vt, Format::html}) {
      for (int variant = 0; variant < 4; ++variant) {
        auto f = page_formatter(p.page, format);
        // Bit 0 of the variant is trim and bit 1 is unwrap, so four rounds cover each combination.
        // Variant 2, for example, joins rows without trimming.
        f.options.trim = variant & 1;
        f.options.unwrap = variant & 2;
        if (rng() % 2) {
          // These bounds lie inside the page but not always in order, as end_x may come before
          // start_x. Only a block requires them ordered. The end row is left unset.
          f.start_x = static_cast<uint16_t>(rng() % cols);
          f.start_y = static_cast<uint16_t>(rng() % p.page.size.rows);
          f.end_x = static_cast<uint16_t>(rng() % cols);
          f.rectangle = rng() % 2 && *f.end_x >= f.start_x;
        }
        if (rng() % 2) f.state = State{rng() % 3, rng() % 3};
        PageResult fast = format_page(f);
        // The formatter is reused as it is, so both calls share range, state and options and
        // differ only in the substitution. format_page takes it by value, so the first call leaves
        // nothing behind in it.
        f.options.codepoint_map = unused;
        PageResult slow = format_page(f);
        ASSERT_TRUE(fast.ok && slow.ok);
        ASSERT_EQ(fast.out, slow.out) << "round " << round << " format " << static_cast<int>(format);
        ASSERT_EQ(fast.map, slow.map);
        ASSERT_EQ(fast.state, slow.state);
        ASSERT_EQ(fast.map.size(), fast.out.size());
        if (format == Format::html) {
          // Characters outside ASCII appear in HTML as numeric references, so no byte may have its
          // high bit set.
          for (unsigned char c : fast.out) ASSERT_LT(c, 0x80);
        }
      }
    }
  }
}

TEST(PageFormatter, LongRunsAreWrittenInPieces) {
  OwnedPage p(small_capacity(600, 1));
  write_cells(p.page, 0, std::string(600, 'q'));
  int writes = 0;
  std::string out;
  struct Ctx {
    int* writes;
    std::string* out;
  } ctx{&writes, &out};
  // The callback has no captures, so the counter and the string reach it through the context
  // pointer.
  tf::Writer w(&ctx, [](void* c, const uint8_t* bytes, size_t len) {
    auto* self = static_cast<Ctx*>(c);
    ++*self->writes;
    self->out->append(reinterpret_cast<const char*>(bytes), len);
    return true;
  });
  OwnedPointMap pm;
  auto f = page_formatter(p.page, Format::plain);
  f.point_map = pm.point_map();
  ASSERT_TRUE(f.formatWithState(w).has_value());
  EXPECT_EQ(out, std::string(600, 'q'));
  // Only the fact that the run is split is checked, not where. The joined text and the 600 map
  // entries must not show the seams.
  EXPECT_GE(writes, 2);
  const std::vector<Coordinate> map = pm.coordinates();
  ASSERT_EQ(map.size(), 600u);
  for (uint16_t x = 0; x < 600; ++x) EXPECT_EQ(map[x], (Coordinate{x, 0}));
}

}  // namespace
