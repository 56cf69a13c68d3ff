#pragma once
// A whole page as the plain text the search matches against: a soft-wrapped row runs on into
// the next one, trailing blanks (empty cells and spaces) of a row are dropped, blank cells
// between text become spaces, and rows end in "\n" (owed: the page's last row gets none).
// Every byte comes with the coordinate (column, row within the page) of the cell that made it.
#include <cstddef>
#include <cstdint>

#include "terminal/page/page.h"
#include "terminal/page/point.h"
#include "terminal/search/array.h"

namespace terminal::search {

// The page's text and one coordinate per byte.
struct PageText {
  Array<uint8_t> bytes;
  Array<point::Coordinate> coords;
};

// Appends the page's text to `out`; false when memory ran out (`out` then holds part of it).
bool page_text_append(const page::Page& page, PageText& out);
// The number of bytes `page_text_append` would append.
size_t page_text_length(const page::Page& page);

}  // namespace terminal::search
