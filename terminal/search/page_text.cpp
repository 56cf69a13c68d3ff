#include "terminal/search/page_text.h"

#include "terminal/utf8_encode.h"

namespace terminal::search {
namespace {

// Receives the bytes of a page's text with their cells.
struct PageTextCollector {
  PageText* out = nullptr;
  size_t count = 0;

  bool put(const uint8_t* bytes, size_t n, point::Coordinate at) {
    count += n;
    if (!out) return true;
    // Most calls carry one byte: store it in place rather than through a copy call.
    if (!out->bytes.reserve_additional(n) || !out->coords.reserve_additional(n)) return false;
    for (size_t i = 0; i < n; ++i) {
      out->bytes.push_assume_capacity(bytes[i]);
      out->coords.push_assume_capacity(at);
    }
    return true;
  }
};


bool page_text_blank(const page::Cell& cell) {
  const page::ContentTag tag = cell.content_tag();
  if (tag == page::ContentTag::bg_color_palette || tag == page::ContentTag::bg_color_rgb) return true;
  const uint32_t cp = cell.codepoint();
  return cp == 0 || cp == ' ';
}

bool page_text_run(const page::Page& page, PageTextCollector& sink) {
  const uint16_t cols = page.size.cols;
  const uint16_t rows = page.size.rows;
  if (cols == 0 || rows == 0) return true;

  uint64_t pending_newlines = 0;
  uint64_t pending_blanks = 0;
  bool wrote = false;
  point::Coordinate last{};
  auto put = [&](const uint8_t* bytes, size_t n, point::Coordinate at) {
    wrote = true;
    last = at;
    return sink.put(bytes, n, at);
  };

  for (uint16_t y = 0; y < rows; ++y) {
    const page::Row& row = page.get_row(y);
    const page::Cell* cells = page.get_cells(row);
    // A row starting on the first half of a wide character that did not fit is no row of text.
    if (cells[0].wide() == page::Wide::spacer_head) continue;

    bool has_text = false;
    for (uint16_t x = 0; x < cols && !has_text; ++x) has_text = cells[x].has_text();
    if (!has_text) {
      ++pending_newlines;
      continue;
    }

    if (pending_newlines > 0) {
      static const uint8_t newline = '\n';
      const point::Coordinate first = wrote ? last : point::Coordinate{};
      if (!put(&newline, 1, first)) return false;
      for (uint64_t k = 1; k < pending_newlines; ++k) {
        if (!put(&newline, 1, point::Coordinate{0, static_cast<uint32_t>(first.y + k)})) return false;
      }
    }
    // Blanks owed by the previous row carry over only into its soft-wrapped continuation.
    if (!row.wrap_continuation()) pending_blanks = 0;
    pending_newlines = row.wrap() ? 0 : 1;

    for (uint16_t x = 0; x < cols; ++x) {
      const page::Cell& cell = cells[x];
      const page::Wide wide = cell.wide();
      if (wide == page::Wide::spacer_tail || wide == page::Wide::spacer_head) continue;
      if (page_text_blank(cell)) {
        ++pending_blanks;
        continue;
      }
      // The owed spaces stand for the cells before this one: number them walking back.
      point::Coordinate at{x, y};
      for (; pending_blanks > 0; --pending_blanks) {
        if (at.x > 0) {
          --at.x;
        } else if (at.y > 0) {
          at.x = static_cast<uint16_t>(cols - 1);
          --at.y;
        }
        static const uint8_t space = ' ';
        if (!put(&space, 1, at)) return false;
      }
      uint8_t encoded[utf8::max_bytes];
      const point::Coordinate here{x, y};
      if (!put(encoded, utf8::encode(cell.codepoint(), encoded), here)) return false;
      if (cell.has_grapheme()) {
        for (uint32_t extra : page.lookup_grapheme(cell)) {
          if (!put(encoded, utf8::encode(extra & 0x1FFFFF, encoded), here)) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

bool page_text_append(const page::Page& page, PageText& out) {
  PageTextCollector sink{&out};
  return page_text_run(page, sink);
}

size_t page_text_length(const page::Page& page) {
  PageTextCollector sink;
  page_text_run(page, sink);
  return sink.count;
}

}  // namespace terminal::search
