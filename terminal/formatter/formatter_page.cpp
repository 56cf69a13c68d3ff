// The page formatter: one page, or a range of it, as plain text, VT or HTML. Rows are scanned
// once for text before anything is written for them, so blank rows only add to the line breaks
// owed; blank cells are owed too and written only before the next cell with something in it,
// which drops every row's trailing blanks.
#include <algorithm>

#include "terminal/formatter/formatter.h"
#include "terminal/formatter/formatter_cell_run.h"
#include "terminal/formatter/formatter_style.h"
#include "terminal/stream/stream_utf8.h"

namespace terminal::formatter {
namespace {

// Turns a false bool or an empty expected into an early WriteFailed return, so a point map that
// cannot grow is reported the same way as a failed write. The do/while makes it one statement,
// which lets it follow an unbraced if.
#define PAGE_TRY(expr)                          \
  do {                                          \
    if (!(expr)) return Unexpected(WriteFailed{}); \
  } while (0)

// These tags mean the cell carries a colour, so the callers below ask this before they read its
// code point or style id.
bool page_is_bg_cell(const page::Cell& c) {
  return c.content_tag() == page::ContentTag::bg_color_palette || c.content_tag() == page::ContentTag::bg_color_rgb;
}

// The style a cell is written in.
style::Style page_cell_style(const page::Page& p, const page::Cell& c) {
  style::Style s;
  if (c.content_tag() == page::ContentTag::bg_color_palette) {
    s.bg_color = style::Color::palette(c.color_palette());
  } else if (c.content_tag() == page::ContentTag::bg_color_rgb) {
    const uint32_t rgb = c.color_rgb();
    // The first argument comes from the lowest byte: 0x332211 becomes rgb(0x11, 0x22, 0x33).
    s.bg_color = style::Color::rgb(static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                                   static_cast<uint8_t>(rgb >> 16));
  } else if (const uint16_t id = c.style_id(); id != 0 && id < p.styles.item_capacity) {
    // An id the page does not hold reads as the default style rather than out of bounds.
    s = p.styles.get(p.memory, id);
  }
  return s;
}

// The per-cell path and the parts of a row around it.
struct PageCells {
  PageWalk& w;

  // Writes the owed line breaks but leaves the count alone; formatWithState sets it anew right
  // after the call. In the point map the first break shares the coordinate of the last byte this
  // call recorded, and later ones take column 0 of the rows below. With a last byte at (7, 3) and
  // three breaks, that gives (7, 3), (0, 4), (0, 5), each entered twice for VT because "\r\n" is
  // two bytes.
  WriteResult newlines() {
    const std::string_view nl = w.format() == Format::vt ? std::string_view("\r\n") : std::string_view("\n");
    point::Coordinate first{};
    if (w.point_map && w.point_map->list->len > w.point_map->base_len) first = w.point_map->list->back();
    for (uint64_t k = 0; k < w.pending_newlines; ++k) {
      PAGE_TRY(w.writer.write(nl));
      if (w.point_map) {
        const point::Coordinate at = k == 0 ? first : point::Coordinate{0, static_cast<uint32_t>(first.y + k)};
        PAGE_TRY(point_map_fill(*w.point_map, at, nl.size()));
      }
    }
    return {};
  }

  // (x, y) is the cell about to be written, not a blank one. The count is cleared last because
  // both the map and the writer still need it.
  WriteResult owed_blanks(uint16_t x, uint16_t y) {
    if (w.pending_blanks == 0) return {};
    if (w.point_map) PAGE_TRY(w.record_blanks(x, y, w.pending_blanks));
    PAGE_TRY(w.writer.splat(' ', w.pending_blanks));
    w.pending_blanks = 0;
    return {};
  }

  // Equal ids settle the common case without loading a style. A background-colour cell has no id
  // here, so the styles themselves are compared when either side lacks one.
  WriteResult style_change(const page::Cell& c, uint16_t x, uint16_t y) {
    const std::optional<uint16_t> id = page_is_bg_cell(c) ? std::nullopt : std::optional<uint16_t>(c.style_id());
    if (id && w.style_id && *id == *w.style_id) return {};
    const style::Style s = page_cell_style(w.page, c);
    if ((!id || !w.style_id) && s.eql(w.style)) {
      // Nothing is written, but the id is still taken over: going from a colour cell to an equal
      // style with an id lets formatWithState use writeCellRun again.
      w.style_id = id;
      return {};
    }
    if (w.format() == Format::vt) {
      if (!w.style.is_default() && s.is_default()) PAGE_TRY(formatStyleClose(Format::vt, w.point_map, w.writer));
      if (!s.is_default()) {
        // The length of a style sequence is known only afterwards, so it is measured as the growth
        // of written() and charged to the cell that caused it.
        const uint64_t before = w.writer.written();
        PAGE_TRY(style::VTFormatter::format(s, w.f.options.palette, w.writer));
        if (w.point_map) PAGE_TRY(point_map_fill(*w.point_map, {x, y}, w.writer.written() - before));
      }
    } else {
      if (!w.style.is_default()) PAGE_TRY(formatStyleClose(Format::html, w.point_map, w.writer));
      if (!s.is_default()) {
        const uint64_t before = w.writer.written();
        PAGE_TRY(formatStyleOpen(w.f.options.palette, w.writer, s));
        if (w.point_map) PAGE_TRY(point_map_fill(*w.point_map, {x, y}, w.writer.written() - before));
      }
    }
    w.style = s;
    w.style_id = id;
    return {};
  }

  // Compares ids, not addresses, so neighbouring cells with the same id share one tag. A refused
  // address still sets link_id, with link_tag false, so its next cell returns early and no closing
  // tag is written for it.
  WriteResult link_change(const page::Cell& c, uint16_t x, uint16_t y) {
    const std::optional<uint16_t> link = w.cell_link(c);
    if (link == w.link_id) return {};
    if (w.link_id && w.link_tag) PAGE_TRY(formatHyperlinkClose(w.point_map, w.writer));
    // Cleared before the early return below, so a cell without a link leaves no stale link behind.
    w.link_id.reset();
    w.link_tag = false;
    if (!link) return {};
    const std::string_view uri = w.page.hyperlink_set.get(w.page.memory, *link).uri.view(w.page.memory);
    if (html_link_allowed(uri)) {
      const uint64_t before = w.writer.written();
      PAGE_TRY(formatHyperlinkOpen(w.writer, uri));
      if (w.point_map) PAGE_TRY(point_map_fill(*w.point_map, {x, y}, w.writer.written() - before));
      w.link_tag = true;
    }
    w.link_id = link;
    return {};
  }

  WriteResult codepoint(uint32_t cp) {
    uint8_t buf[max_codepoint_bytes];
    return w.writer.write(buf, encode_codepoint(w.format(), cp, buf));
  }

  // A code point after substitution: the last map entry whose range holds it decides.
  WriteResult substituted(uint32_t cp) {
    const std::span<const CodepointMapEntry> map = w.f.options.codepoint_map;
    for (size_t i = map.size(); i-- > 0;) {
      const CodepointMapEntry& e = map[i];
      // Both ends of the range belong to the entry.
      if (cp < e.first || cp > e.last) continue;
      if (e.kind == CodepointMapEntry::Kind::codepoint) return codepoint(e.codepoint);
      stream::Utf8Decoder decoder;
      // The index moves only when the decoder took the byte; otherwise the same byte is offered
      // again. A step may also yield a code point, which goes straight to codepoint() and is not
      // looked up in the map a second time.
      for (size_t k = 0; k < e.string.size();) {
        const stream::Utf8Decoder::Step step = decoder.next(static_cast<uint8_t>(e.string[k]));
        if (step.consumed) ++k;
        if (step.has_code_point) PAGE_TRY(codepoint(step.code_point));
      }
      // A replacement string that stops inside a UTF-8 sequence ends with U+FFFD.
      if (!decoder.at_rest()) PAGE_TRY(codepoint(0xFFFD));
      return {};
    }
    return codepoint(cp);
  }

  // Everything written for the cell, including replacements and combining code points, is mapped
  // to the cell's one coordinate.
  WriteResult text(const page::Cell& c, uint16_t x, uint16_t y) {
    const uint64_t before = w.writer.written();
    // Empty cells get here only in VT and HTML, when they have a style, a background colour or
    // double width; the space makes that visible.
    if (page_is_bg_cell(c) || c.codepoint() == 0) {
      PAGE_TRY(w.writer.write_byte(' '));
    } else {
      PAGE_TRY(substituted(c.codepoint()));
    }
    if (c.has_grapheme()) {
      // Keeps the low 21 bits, enough for U+10FFFF.
      for (uint32_t extra : w.page.lookup_grapheme(c)) PAGE_TRY(substituted(extra & 0x1FFFFF));
    }
    if (w.point_map) PAGE_TRY(point_map_fill(*w.point_map, {x, y}, w.writer.written() - before));
    return {};
  }

  // Must agree with run_cells on what counts as blank, since a row may switch between the two
  // paths at any cell.
  WriteResult cell(const page::Cell& c, uint16_t x, uint16_t y) {
    const page::Wide wide = c.wide();
    if (wide == page::Wide::spacer_tail || wide == page::Wide::spacer_head) return {};
    const bool text_tag = !page_is_bg_cell(c);
    bool blank;
    if (w.format() == Format::plain) {
      blank = !text_tag || c.codepoint() == 0 || (c.codepoint() == ' ' && w.f.options.trim);
    } else {
      blank = text_tag && c.codepoint() == 0 && c.style_id() == 0 && wide != page::Wide::wide;
    }
    if (blank) {
      ++w.pending_blanks;
      return {};
    }
    // The blanks lie before this cell, so they go out before its style, link and text; the map
    // entries then keep the order of the bytes.
    PAGE_TRY(owed_blanks(x, y));
    if (w.format() != Format::plain) PAGE_TRY(style_change(c, x, y));
    if (w.format() == Format::html) PAGE_TRY(link_change(c, x, y));
    return text(c, x, y);
  }
};

}  // namespace

// An id of 0 or beyond the set's capacity counts as no link, which lets link_change index the set
// without checking again.
std::optional<uint16_t> PageWalk::cell_link(const page::Cell& cell) const {
  if (!cell.hyperlink()) return std::nullopt;
  const std::optional<uint16_t> id = page.lookup_hyperlink(cell);
  if (!id || *id == 0 || *id >= page.hyperlink_set.item_capacity) return std::nullopt;
  return id;
}

// Needs a point map; callers test for one first. With 80 columns, three blanks before (1, 2) are
// recorded as (0, 2), (79, 1), (78, 1).
bool PageWalk::record_blanks(uint16_t x, uint16_t y, uint64_t n) const {
  CoordinateList& list = *point_map->list;
  // All the room is reserved up front, so the loop appends without checks and a failure adds no
  // entries.
  if (n > SIZE_MAX || !list.reserve_more(point_map->alloc, static_cast<size_t>(n))) return false;
  const uint16_t cols = page.size.cols;
  uint32_t cy = y;
  uint16_t cx = x;
  for (uint64_t i = 0; i < n; ++i) {
    if (cx > 0) {
      --cx;
    } else if (cy > 0) {
      cx = static_cast<uint16_t>(cols - 1);
      --cy;
    }
    list.items[list.len++] = {cx, cy};
  }
  return true;
}

// The returned state holds line breaks and blanks still owed, to be passed in for the next page.
// An empty range hands the incoming state back and writes nothing, not even the preamble.
WriteExpected<PageFormatter::State> PageFormatter::formatWithState(Writer& writer) const {
  const page::Page& p = *page;
  const uint16_t cols = p.size.cols;
  const uint16_t rows = p.size.rows;
  State st = state.value_or(State{});
  if (cols == 0 || rows == 0 || start_x >= cols || start_y >= rows) return st;
  if (start_y > end_y.value_or(static_cast<uint16_t>(rows - 1))) return st;
  const uint16_t last_row = std::min<uint16_t>(end_y.value_or(rows - 1), rows - 1);
  const uint16_t end_col = std::min<uint16_t>(end_x.value_or(cols - 1), cols - 1);
  // Only a single row can be empty this way: over several rows, start_x belongs to the first and
  // end_x to the last.
  if (start_y == last_row && start_x > end_col) return st;

  const PointMap* pm = point_map ? &*point_map : nullptr;
  // Style id 0 is the default style, so leading unstyled cells cause no style change. Open styles
  // and links are not carried over from an earlier call.
  PageWalk walk{*this, p, writer, pm, st.pending_newlines, st.pending_blanks, {}, uint16_t{0}, std::nullopt, false};
  PageCells cells{walk};

  const uint64_t preamble_start = writer.written();
  PAGE_TRY(write_preamble(options, writer));
  if (pm) PAGE_TRY(point_map_fill(*pm, {0, 0}, writer.written() - preamble_start));

  // writeCellRun does not consult the substitution map, so any entry sends all cells through the
  // per-cell path.
  const bool fast = options.codepoint_map.empty();
  // A block holds a slice of every row; slices of soft-wrapped rows are still separate lines.
  const bool unwrap = options.unwrap && !rectangle;
  for (uint16_t y = start_y; y <= last_row; ++y) {
    const page::Row& row = p.get_row(y);
    const page::Cell* row_cells = p.get_cells(row);
    // The end is exclusive. In an 80-column page, a range from (10, 2) to (5, 4) covers columns 10
    // to 79, then 0 to 79, then 0 to 5.
    const uint16_t span_end = (y == last_row || rectangle) ? static_cast<uint16_t>(end_col + 1) : cols;
    uint16_t span_start = (start_x != 0 && (y == start_y || rectangle)) ? start_x : 0;
    if (span_start < cols) {
      const page::Wide at = row_cells[span_start].wide();
      // The wide character of a spacer head sits on the next row, so this row adds no line break.
      // Starting on a tail steps back to take in the whole character.
      if (at == page::Wide::spacer_head) continue;
      if (at == page::Wide::spacer_tail && span_start > 0) --span_start;
    }
    if (span_start >= span_end) {
      ++walk.pending_newlines;
      continue;
    }
    bool blank_row = true;
    for (uint16_t x = span_start; x < span_end && blank_row; ++x) blank_row = !row_cells[x].has_text();
    if (blank_row) {
      ++walk.pending_newlines;
      continue;
    }
    if (walk.pending_newlines > 0) {
      if (options.format != Format::plain && !walk.style.is_default()) {
        PAGE_TRY(formatStyleClose(options.format, pm, writer));
        // Reset to the default so that the next styled cell opens its style again after the
        // breaks.
        walk.style = {};
        walk.style_id = 0;
      }
      PAGE_TRY(cells.newlines());
    }
    // Blanks survive only into a soft-wrapped continuation: "ab", three blanks, then "c" joins as
    // "ab   c". Otherwise they were trailing blanks and are dropped.
    if (!(row.wrap_continuation() && unwrap)) walk.pending_blanks = 0;
    walk.pending_newlines = row.wrap() && unwrap ? 0 : 1;

    uint16_t x = span_start;
    while (x < span_end) {
      // In VT and HTML writeCellRun reads style_id without checking it, so it must be set.
      if (fast && (options.format == Format::plain || walk.style_id)) {
        const WriteExpected<size_t> n = writeCellRun(walk, {row_cells + x, static_cast<size_t>(span_end - x)}, x, y);
        if (!n) return Unexpected(WriteFailed{});
        // Zero means the run stopped at its first cell; cell() then handles exactly one, so the
        // loop always advances.
        if (*n > 0) {
          x = static_cast<uint16_t>(x + *n);
          continue;
        }
      }
      PAGE_TRY(cells.cell(row_cells[x], x, y));
      ++x;
    }
  }

  if (options.format != Format::plain && !walk.style.is_default()) {
    PAGE_TRY(formatStyleClose(options.format, pm, writer));
  }
  if (options.format == Format::html) {
    if (walk.link_id && walk.link_tag) PAGE_TRY(formatHyperlinkClose(pm, writer));
    PAGE_TRY(writer.write("</div>"));
    if (pm) PAGE_TRY(point_map_fill(*pm, point_map_last(*pm), 6));
    // The end of the div already breaks the line, so one owed break is taken off.
    if (walk.pending_newlines > 0) --walk.pending_newlines;
  }
  return State{walk.pending_newlines, walk.pending_blanks};
}

#undef PAGE_TRY

}  // namespace terminal::formatter
