// The common case of formatting: cells of one style, with no link change and no substitution,
// collected in a local buffer and handed to the writer a buffer at a time. The bytes, the
// blank counting and the point map are exactly those of the per-cell path.
#include <algorithm>
#include <cstring>

#include "terminal/formatter/formatter_cell_run.h"
#include "terminal/formatter/formatter_style.h"

namespace terminal::formatter {
namespace {

constexpr size_t run_buffer_size = 512;
// Below this fill the buffer takes the longest single piece (an HTML character reference).
constexpr size_t run_flush_above = run_buffer_size - 16;

// The ASCII characters HTML text writes as entities.
constexpr bool run_html_special(uint32_t cp) { return cp == '"' || cp == '&' || cp == '\'' || cp == '<' || cp == '>'; }

template <Format F>
WriteExpected<size_t> run_cells(PageWalk& walk, std::span<const page::Cell> cells, uint16_t x, uint16_t y) {
  uint8_t buf[run_buffer_size];
  size_t len = 0;
  auto flush = [&]() -> bool {
    if (len == 0) return true;
    const bool ok = walk.writer.write(buf, len).has_value();
    len = 0;
    return ok;
  };
  const bool trim = walk.f.options.trim;
  const PointMap* pm = walk.point_map;

  size_t i = 0;
  for (; i < cells.size(); ++i) {
    const page::Cell& cell = cells[i];
    const page::Wide wide = cell.wide();
    if (wide == page::Wide::spacer_tail || wide == page::Wide::spacer_head) continue;
    const page::ContentTag tag = cell.content_tag();
    if (tag == page::ContentTag::bg_color_palette || tag == page::ContentTag::bg_color_rgb) break;
    if constexpr (F != Format::plain) {
      if (cell.style_id() != *walk.style_id) break;
    }
    const uint32_t cp = cell.codepoint();
    bool blank;
    if constexpr (F == Format::plain) {
      blank = cp == 0 || (cp == ' ' && trim);
    } else {
      blank = cp == 0 && wide != page::Wide::wide && *walk.style_id == 0;
    }
    if (blank) {
      ++walk.pending_blanks;
      continue;
    }
    if constexpr (F == Format::html) {
      if (cell.hyperlink()) {
        if (!walk.link_id || walk.cell_link(cell) != walk.link_id) break;
      } else if (walk.link_id) {
        break;
      }
    }

    const auto col = static_cast<uint16_t>(x + i);
    if (walk.pending_blanks) {
      if (pm && !walk.record_blanks(col, y, walk.pending_blanks)) return Unexpected(WriteFailed{});
      uint64_t n = walk.pending_blanks;
      walk.pending_blanks = 0;
      while (n > 0) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(n, run_buffer_size - len));
        std::memset(buf + len, ' ', take);
        len += take;
        n -= take;
        if (len == run_buffer_size && !flush()) return Unexpected(WriteFailed{});
      }
    }
    if (len > run_flush_above && !flush()) return Unexpected(WriteFailed{});

    size_t cell_bytes = 1;
    if (cp == 0) {
      buf[len] = ' ';
    } else if (cp < 0x80 && (F != Format::html || !run_html_special(cp))) {
      buf[len] = static_cast<uint8_t>(cp);
    } else {
      cell_bytes = encode_codepoint(F, cp, buf + len);
    }
    len += cell_bytes;
    if (tag == page::ContentTag::codepoint_grapheme) {
      for (uint32_t extra : walk.page.lookup_grapheme(cell)) {
        if (len > run_flush_above && !flush()) return Unexpected(WriteFailed{});
        const size_t n = encode_codepoint(F, extra & 0x1FFFFF, buf + len);
        len += n;
        cell_bytes += n;
      }
    }
    if (pm && !point_map_fill(*pm, {col, y}, cell_bytes)) return Unexpected(WriteFailed{});
  }
  if (!flush()) return Unexpected(WriteFailed{});
  return i;
}

}  // namespace

WriteExpected<size_t> writeCellRun(PageWalk& walk, std::span<const page::Cell> cells, uint16_t x, uint16_t y) {
  switch (walk.format()) {
    case Format::plain: return run_cells<Format::plain>(walk, cells, x, y);
    case Format::vt: return run_cells<Format::vt>(walk, cells, x, y);
    case Format::html: return run_cells<Format::html>(walk, cells, x, y);
  }
  return size_t{0};
}

}  // namespace terminal::formatter
