#pragma once
// Inside the page formatter: the working state of one call, shared by the per-cell path
// (formatter_page.cpp) and the buffered path for runs of cells (formatter_cell_run.cpp).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "terminal/formatter/formatter.h"
#include "terminal/page/page.h"
#include "terminal/page/style.h"

namespace terminal::formatter {

struct PageWalk {
  const PageFormatter& f;
  const page::Page& page;
  Writer& writer;
  const PointMap* point_map;  // null: nothing is recorded
  uint64_t pending_newlines = 0;
  uint64_t pending_blanks = 0;
  // VT and HTML: the style now open (the default style when none is) and its id in the page,
  // unset after a background-colour cell.
  style::Style style;
  std::optional<uint16_t> style_id;
  // HTML: the hyperlink the output is inside of. A link whose address may not become a link is
  // "open" without a tag, so runs of its cells stay runs.
  std::optional<uint16_t> link_id;
  bool link_tag = false;

  Format format() const { return f.options.format; }
  // The page's hyperlink id of a cell, when it has one the page knows.
  std::optional<uint16_t> cell_link(const page::Cell& cell) const;
  // `n` coordinates for the owed blanks before cell (x, y): walking backward from (x − 1, y),
  // wrapping to the end of the row above, stopping at (0, 0).
  bool record_blanks(uint16_t x, uint16_t y, uint64_t n) const;
};

// Writes, through a local buffer, the longest run of `cells` (starting at column `x` of row
// `y`) that needs no style change, no hyperlink change and no substitution; returns how many
// cells it consumed (0: the first one needs the per-cell path). Blank cells are counted into
// `walk.pending_blanks` exactly as the per-cell path counts them.
WriteExpected<size_t> writeCellRun(PageWalk& walk, std::span<const page::Cell> cells, uint16_t x, uint16_t y);

}  // namespace terminal::formatter
