/*
 * Formats a grid and cell size as one CSI t report, built in a local buffer and copied out only if
 * it fits whole.
 */
#include "terminal/stream/size_report.h"

#include <charconv>
#include <cstring>
#include <initializer_list>

namespace terminal::size_report {

size_t encode(char* out, size_t room, Encoding encoding, const ReportSize& size) {
  const uint64_t rows = size.rows, cols = size.columns;
  // The operands are widened first, since 65535 rows of large cells overflow 32 bits.
  const uint64_t height = rows * size.cell_height, width = cols * size.cell_width;
  uint64_t values[5];
  size_t count = 0;
  auto take = [&](std::initializer_list<uint64_t> list) {
    for (uint64_t v : list) values[count++] = v;
  };
  switch (encoding) {
    case Encoding::mode_2048: take({48, rows, cols, height, width}); break;
    case Encoding::text_area_pixels: take({4, height, width}); break;
    case Encoding::cell_pixels: take({6, size.cell_height, size.cell_width}); break;
    case Encoding::text_area_chars: take({8, rows, cols}); break;
    case Encoding::screen_chars: take({9, rows, cols}); break;
  }

  // The longest report takes 49 bytes, with pixel sizes of at most 15 digits, so to_chars cannot
  // run out of space.
  char buf[max_length];
  size_t n = 0;
  buf[n++] = '\x1b';
  buf[n++] = '[';
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) buf[n++] = ';';
    n = static_cast<size_t>(std::to_chars(buf + n, buf + sizeof buf, values[i]).ptr - buf);
  }
  buf[n++] = 't';
  // On failure out is left untouched; on success no terminating zero is added.
  if (n > room) return 0;
  std::memcpy(out, buf, n);
  return n;
}

}  // namespace terminal::size_report
