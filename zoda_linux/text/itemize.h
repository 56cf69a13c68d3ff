// Splitting a line into pieces that HarfBuzz can shape one at a time: each piece is of one script
// and one bidirectional level, and the pieces come in visual order, left to right.
#pragma once

#include <unicode/uscript.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace zoda_linux::text {

struct TextItem {
  size_t start = 0;  // byte range in the line
  size_t end = 0;
  // Common and inherited characters take the script around them; a line of nothing else stays
  // USCRIPT_COMMON.
  UScriptCode script = USCRIPT_COMMON;
  bool rtl = false;
  friend bool operator==(const TextItem&, const TextItem&) = default;
};

// False when shaping the line as one left-to-right buffer of one script is already right: no
// right-to-left character and at most one script besides common and inherited characters. A cheap
// scan: ASCII bytes cost a compare each.
bool needs_itemizing(std::string_view text);

// The line's pieces in visual order. Levels come from the Unicode bidirectional algorithm over the
// whole line, its paragraph level from the first strong character (left to right when there is
// none). Within a right-to-left run the pieces are reversed, so each one's glyphs, shaped
// right to left, follow the previous piece's along the line.
std::vector<TextItem> itemize_line(std::string_view text);

}  // namespace zoda_linux::text
