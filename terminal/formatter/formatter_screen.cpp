// The screen formatter: a screen's page list, or a selection of it, page by page through the
// page formatter, then (VT only) the sequences that put a receiving terminal's cursor into
// this screen's cursor state. Also the pin map that ties every written byte to its cell.
#include "terminal/formatter/formatter.h"
#include "terminal/formatter/formatter_style.h"
#include "terminal/screen/screen.h"

namespace terminal::formatter {
namespace {

// Maps any failure, allocation included, to WriteFailed, and is a single statement so it can
// follow an unbraced if.
#define SCREEN_TRY(expr)                            \
  do {                                              \
    if (!(expr)) return Unexpected(WriteFailed{}); \
  } while (0)

// A stream selection ending on a spacer head takes in the wide character that wrapped to the
// next row: its end moves one cell on.
PageList::Pin screen_past_spacer_head(PageList::Pin end) {
  // Tries the next column, then the next row of the page, then the first later page that has rows.
  // At the end of the list the pin stays where it was.
  const page::Page& p = end.page();
  if (end.x + 1 < p.size.cols) return {end.node, end.y, static_cast<uint16_t>(end.x + 1)};
  if (end.y + 1 < p.size.rows) return {end.node, static_cast<uint16_t>(end.y + 1), 0};
  for (PageList::Node* n = end.node->next; n; n = n->next) {
    if (n->page.size.rows > 0) return {n, 0, 0};
  }
  return end;
}

// Formats one chunk per page and hands each page's state to the next, so line breaks and blanks
// owed at the bottom of a page are written by the page that has the next text. The result is unset
// when no page was formatted.
WriteExpected<std::optional<PageFormatter::State>> screen_content(const ScreenFormatter& f, Writer& writer) {
  const Screen& s = *f.screen;
  const PageList& list = s.pages;
  PageList::Pin tl;
  PageList::Pin br;
  bool rect = false;
  if (f.content.selection) {
    tl = f.content.selection->top_left(list);
    br = f.content.selection->bottom_right(list);
    rect = f.content.selection->rectangle;
  } else {
    const page::Page& last = list.last->page;
    // Without this check, rows - 1 would wrap to 65535 for an empty page.
    if (last.size.rows == 0 || last.size.cols == 0) return std::optional<PageFormatter::State>();
    tl = {list.first, 0, 0};
    br = {list.last, static_cast<uint16_t>(last.size.rows - 1), static_cast<uint16_t>(last.size.cols - 1)};
  }
  // Only unwrapped, non-rectangular output joins rows, so only there does the wrapped character
  // belong to the selection.
  if (f.options.unwrap && !rect && br.cell().wide() == page::Wide::spacer_head) br = screen_past_spacer_head(br);

  std::optional<PageFormatter::State> state;
  auto pages = PageList::PageIterator::init(tl, Direction::right_down, PageList::PageIterator::Limit::until(br));
  while (std::optional<PageList::Chunk> chunk = pages.next()) {
    PageFormatter pf;
    pf.page = &chunk->node->page;
    pf.options = f.options;
    if (f.pin_map) {
      PinMap::Map& map = *f.pin_map->map;
      // The node's run must begin before its coordinates are added. The current list length also
      // becomes the page's base, which keeps newlines() from taking a row number from the previous
      // page.
      if (!map.setNode(f.pin_map->alloc, chunk->node)) return Unexpected(WriteFailed{});
      pf.point_map = PointMap{f.pin_map->alloc, &map.coordinates, map.coordinates.len};
    }
    pf.state = state;
    pf.start_y = chunk->start;
    // The chunk's end is exclusive while end_y is inclusive: rows 3 up to 10 give end_y 9.
    pf.end_y = static_cast<uint16_t>(chunk->end - 1);
    // In a stream selection the left edge applies to the first page and the right edge to the
    // last; a rectangle applies both to every page. An unset end_x means the full width.
    pf.start_x = chunk->node == tl.node || rect ? tl.x : 0;
    if (chunk->node == br.node || rect) pf.end_x = br.x;
    pf.rectangle = rect;
    WriteExpected<PageFormatter::State> next = pf.formatWithState(writer);
    if (!next) return Unexpected(WriteFailed{});
    state = *next;
  }
  return state;
}

// Terminal positions count from 1 and are relative to origin_offset; anything before the offset is
// held at 1. With offset x 2, y 1, column 9 and row 4 give ESC [ 4 ; 8 H.
WriteResult screen_position(const ScreenFormatter& f, Writer& writer, uint16_t c, uint16_t r) {
  const ScreenFormatter::Offset o = f.origin_offset;
  const uint32_t row = r < o.y ? 1 : r - o.y + 1u;
  const uint32_t col = c < o.x ? 1 : c - o.x + 1u;
  uint8_t buf[32];
  size_t n = 0;
  buf[n++] = 0x1B;
  buf[n++] = '[';
  n += put_decimal(buf + n, row);
  buf[n++] = ';';
  n += put_decimal(buf + n, col);
  buf[n++] = 'H';
  return writer.write(buf, n);
}

// Away from a pending wrap in the last column, a plain position is enough.
WriteResult screen_cursor(const ScreenFormatter& f, Writer& writer) {
  const Screen& s = *f.screen;
  const uint16_t x = s.cursor.x;
  const uint16_t y = s.cursor.y;
  if (!(s.cursor.pending_wrap && x + 1 == s.cols())) return screen_position(f, writer, x, y);

  // The cursor waits to wrap in the last column: the receiver gets there by writing that
  // column's cell again (or a space it then erases), which leaves its wrap pending too.
  const PageList::Pin& at = *s.cursor.pin;
  const page::Cell& cell = at.cell();
  const bool tail = cell.wide() == page::Wide::spacer_tail;
  // Rewriting a wide character has to start at its first column, one to the left of the tail the
  // cursor is on.
  SCREEN_TRY(screen_position(f, writer, tail && x > 0 ? static_cast<uint16_t>(x - 1) : x, y));
  // Writes a space, saves the cursor, erases that one cell and restores the cursor. The literals
  // are split because \x1b followed directly by 7 or 8 would be read as one longer hex escape.
  if (!tail && !cell.has_text()) return writer.write(" \x1b" "7\x1b[X\x1b" "8");
  // A range of this one cell is enough even on a spacer tail, since the page formatter steps back
  // to the wide character itself. No point map is set: format() maps these bytes along with the
  // other extras.
  PageFormatter pf;
  pf.page = &at.page();
  pf.options = f.options;
  pf.options.format = Format::vt;
  pf.start_x = x;
  pf.end_x = x;
  pf.start_y = at.y;
  pf.end_y = at.y;
  if (!pf.formatWithState(writer)) return Unexpected(WriteFailed{});
  return {};
}

// Writes OSC 8 with the parameters, the address and a closing ESC \. Only an explicit id is sent;
// for other kinds the parameter field stays empty.
WriteResult screen_hyperlink(const Screen& s, Writer& writer) {
  if (!s.cursor.link) return {};
  const hyperlink::Hyperlink& link = *s.cursor.link;
  SCREEN_TRY(writer.write("\x1b]8;"));
  if (link.id_kind == hyperlink::IdKind::explicit_) {
    SCREEN_TRY(writer.write("id="));
    SCREEN_TRY(write_osc_text(writer, link.explicit_id));
  }
  SCREEN_TRY(writer.write(";"));
  SCREEN_TRY(write_osc_text(writer, link.uri));
  return writer.write("\x1b\\");
}

WriteResult screen_charsets(const Screen& s, Writer& writer) {
  static constexpr char intermediates[4] = {'(', ')', '*', '+'};
  // Exactly the longest case: four designations of 3 bytes, plus 2 bytes each for the GL and GR
  // shifts.
  uint8_t buf[16];
  size_t n = 0;
  for (uint8_t slot = 0; slot < 4; ++slot) {
    char final = 0;
    switch (s.charset.slots[slot]) {
      // Moves on to the next slot, so nothing is written for a UTF-8 slot.
      case charsets::Charset::utf8: continue;
      case charsets::Charset::ascii: final = 'B'; break;
      case charsets::Charset::british: final = 'A'; break;
      case charsets::Charset::dec_special: final = '0'; break;
    }
    buf[n++] = 0x1B;
    buf[n++] = static_cast<uint8_t>(intermediates[slot]);
    buf[n++] = static_cast<uint8_t>(final);
  }
  // G0 in GL and G2 in GR are taken as the receiver's starting state and need no shift. G0 in GR
  // writes nothing either, as no locking shift exists for it.
  switch (s.charset.gl) {
    case charsets::Slot::g0: break;
    case charsets::Slot::g1: buf[n++] = 0x0E; break;
    case charsets::Slot::g2: buf[n++] = 0x1B, buf[n++] = 'n'; break;
    case charsets::Slot::g3: buf[n++] = 0x1B, buf[n++] = 'o'; break;
  }
  switch (s.charset.gr) {
    case charsets::Slot::g0:
    case charsets::Slot::g2: break;
    case charsets::Slot::g3: buf[n++] = 0x1B, buf[n++] = '|'; break;
    case charsets::Slot::g1: buf[n++] = 0x1B, buf[n++] = '~'; break;
  }
  return writer.write(buf, n);
}

// The position comes first because it may rewrite a cell, with that cell's own style and text.
// Sending the cursor's style, link or character sets earlier would let them affect that text or be
// undone by it.
WriteResult screen_extras(const ScreenFormatter& f, Writer& writer) {
  const Screen& s = *f.screen;
  const ScreenExtras& e = f.extras;
  if (e.cursor) SCREEN_TRY(screen_cursor(f, writer));
  if (e.style) SCREEN_TRY(style::VTFormatter::format(s.cursor.style, nullptr, writer));
  if (e.hyperlink) SCREEN_TRY(screen_hyperlink(s, writer));
  if (e.protection && s.cursor.protected_) SCREEN_TRY(writer.write("\x1b[1\"q"));
  if (e.kitty_keyboard) {
    // The masks keep the index within 8 entries and the value within five flag bits. Flags of 5
    // are sent as ESC [ = 5 ; 1 u, where mode 1 replaces the receiver's flags; zero sends nothing.
    const uint8_t flags = s.kitty_keyboard.stack[s.kitty_keyboard.index & 7] & 31;
    if (flags != 0) {
      uint8_t buf[16] = {0x1B, '[', '='};
      size_t n = 3 + put_decimal(buf + 3, flags);
      buf[n++] = ';';
      buf[n++] = '1';
      buf[n++] = 'u';
      SCREEN_TRY(writer.write(buf, n));
    }
  }
  if (e.charsets) SCREEN_TRY(screen_charsets(s, writer));
  return {};
}

}  // namespace

// A run lasts until the next one starts, so only a change of node adds an entry. Starts never
// decrease, but two can be equal when a page recorded no bytes.
Result<void> PinMap::Map::setNode(lib::Allocator alloc, PageList::Node* node) {
  if (nodes.len && nodes.back().node == node) return {};
  if (!nodes.append(alloc, NodeRun{coordinates.len, node})) return Unexpected(Error::OutOfMemory);
  return {};
}

Result<void> PinMap::Map::append_run(lib::Allocator alloc, PageList::Node* node, point::Coordinate coord,
                                     uint64_t count) {
  // The run is opened first so that it starts at the new coordinates. If the append then fails, an
  // empty run may remain, which last_origin passes over.
  if (auto ok = setNode(alloc, node); !ok) return ok;
  if (count > SIZE_MAX || !coordinates.append_n(alloc, coord, static_cast<size_t>(count))) {
    return Unexpected(Error::OutOfMemory);
  }
  return {};
}

// Finds the node and coordinate of the last recorded byte, or the fallback at (0, 0) when no run
// covers it.
std::pair<PageList::Node*, point::Coordinate> PinMap::Map::last_origin(PageList::Node* fallback) const {
  if (coordinates.len == 0 || nodes.len == 0) return {fallback, {}};
  const uint64_t i = coordinates.len - 1;
  if (i < nodes.items[0].start) return {fallback, {}};
  // The last run that starts at or before i.
  size_t lo = 0;
  size_t hi = nodes.len;
  // The run at lo starts at or before i throughout. For starts 0, 120, 120, 200 and 200
  // coordinates, i is 199 and the search ends on the third run; the fourth has no bytes yet.
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    if (nodes.items[mid].start <= i) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return {nodes.items[lo].node, coordinates.items[i]};
}

void PinMap::Map::deinit(lib::Allocator alloc) {
  coordinates.deinit(alloc);
  nodes.deinit(alloc);
}

WriteExpected<std::optional<PageFormatter::State>> ScreenFormatter::formatContent(Writer& writer) const {
  if (content.kind == Content::Kind::none) return std::optional<PageFormatter::State>();
  return screen_content(*this, writer);
}

WriteResult ScreenFormatter::format(Writer& writer) const {
  // The returned state is dropped, so line breaks and blanks still owed at the end are never
  // written.
  SCREEN_TRY(formatContent(writer));
  if (options.format != Format::vt || !extras.any()) return {};
  const uint64_t before = writer.written();
  SCREEN_TRY(screen_extras(*this, writer));
  // The number of map entries to add, keeping one coordinate for each byte of the extras.
  const uint64_t count = writer.written() - before;
  if (!pin_map || count == 0) return {};
  // The cursor state belongs to no cell: its bytes repeat the origin of the last byte before.
  SCREEN_TRY(pin_map->map->repeat_last(pin_map->alloc, screen->pages.first, count));
  return {};
}

#undef SCREEN_TRY

}  // namespace terminal::formatter
