/*
 * Works out how large a placement is drawn and which cells it covers, and trims it when rows are
 * cut away. `pixel_size` is the base: `grid_size` rounds its result up to cells, and `rect` lays
 * those cells out from the pin. The two clip methods change the placement itself, first fixing its
 * source rectangle through `explicit_source`. Sizes saturate at the 32-bit maximum or at 0 instead
 * of wrapping, and a 0 size means there is nothing to draw or no usable pixel size.
 */
#include "terminal/screen/kitty/placement.h"

#include <algorithm>

#include "terminal/screen/terminal.h"

namespace terminal::kitty {
namespace {

uint32_t placement_mul_sat(uint32_t a, uint32_t b) {
  // One side is widened before multiplying; 65,536 × 65,536 would otherwise wrap to 0 instead of
  // reaching the cap.
  const uint64_t p = uint64_t{a} * b;
  return p > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(p);
}

uint32_t placement_sub_sat(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }

// (a × b + c / 2) / c, capped at the 32-bit maximum; 0 when c is 0.
uint32_t placement_scaled(uint32_t a, uint32_t b, uint32_t c) {
  // Adding half the divisor rounds to the nearest: 100 × 50 / 30 gives 167, not 166. The 64-bit
  // sum cannot overflow, even with all three at their maximum.
  if (c == 0) return 0;
  const uint64_t v = (uint64_t{a} * b + c / 2) / c;
  return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

// Cells covering `offset + pixels` pixels of `cell`-pixel cells, rounded up; 0 without a
// usable pixel size or for nothing to cover.
uint32_t placement_cells(uint32_t offset, uint32_t pixels, uint32_t px_total, uint16_t count, uint32_t cell) {
  // An offset of 3 and 20 pixels on 10-pixel cells make 23 pixels, so 3 cells.
  if (px_total < count || cell == 0) return 0;
  const uint64_t sum = uint64_t{offset} + pixels;
  if (sum == 0) return 0;
  const uint64_t cells = (sum + cell - 1) / cell;
  return cells > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(cells);
}

// The source rectangle's size: from its origin to the image's edge, within its own width
// and height when given.
PixelSize placement_source_size(const Placement& p, uint32_t image_width, uint32_t image_height) {
  // An origin at or past the edge leaves 0. In an image 100 wide, `source_x` 30 leaves 70, so a
  // `source_width` of 90 is cut to 70.
  const uint32_t avail_w = placement_sub_sat(image_width, p.source_x);
  const uint32_t avail_h = placement_sub_sat(image_height, p.source_y);
  return {p.source_width ? std::min(p.source_width, avail_w) : avail_w,
          p.source_height ? std::min(p.source_height, avail_h) : avail_h};
}

}  // namespace

// Copies the sizes, so a later resize of the terminal does not reach a geometry already taken.
GridGeometry GridGeometry::of(const Terminal& t) { return {t.cols, t.rows, t.width_px, t.height_px}; }

uint32_t GridGeometry::limit_x_offset(uint32_t x) const {
  const uint32_t cell = cell_width();
  // With 10-pixel cells an offset of 25 becomes 9. With no columns the cell width is 0, and `cell
  // - 1` would wrap to a huge limit, hence the inner test.
  return width_px < cols ? 0 : std::min(x, cell ? cell - 1 : 0);
}

uint32_t GridGeometry::limit_y_offset(uint32_t y) const {
  const uint32_t cell = cell_height();
  return height_px < rows ? 0 : std::min(y, cell ? cell - 1 : 0);
}

// Without cell counts the source is drawn at its own size; with both it is stretched to fill them;
// with one, the other side follows the source's proportions.
PixelSize Placement::pixel_size(uint32_t image_width, uint32_t image_height, const GridGeometry& grid) const {
  const PixelSize src = placement_source_size(*this, image_width, image_height);
  if (columns == 0 && rows == 0) return src;

  const uint32_t x_off = grid.limit_x_offset(x_offset);
  const uint32_t y_off = grid.limit_y_offset(y_offset);
  // The picture starts inside the first cell but must end at the last cell's edge, so the offset
  // comes off: 5 columns of 10 pixels with an offset of 2 give 48.
  const uint32_t w = placement_sub_sat(placement_mul_sat(columns, grid.cell_width()), x_off);
  const uint32_t h = placement_sub_sat(placement_mul_sat(rows, grid.cell_height()), y_off);
  if (columns && rows) return {w, h};
  // A 200 by 100 source drawn 48 wide becomes 24 high. A source of no width gives height 0 instead
  // of dividing by zero.
  if (columns) return {w, placement_scaled(w, src.height, src.width)};
  return {placement_scaled(h, src.width, src.height), h};
}

GridSize Placement::grid_size(uint32_t image_width, uint32_t image_height, const GridGeometry& grid) const {
  // Explicit counts need no pixel size, so they hold even when the terminal has none to give.
  if (columns && rows) return {columns, rows};
  const PixelSize px = pixel_size(image_width, image_height, grid);
  // The offset taken off in `pixel_size` is added back here, so 48 pixels plus 2 cover the 5
  // columns asked for.
  return {placement_cells(grid.limit_x_offset(x_offset), px.width, grid.width_px, grid.cols, grid.cell_width()),
          placement_cells(grid.limit_y_offset(y_offset), px.height, grid.height_px, grid.rows, grid.cell_height())};
}

std::optional<PlacementRect> Placement::rect(uint32_t image_width, uint32_t image_height,
                                             const GridGeometry& grid) const {
  if (location != Location::pin || !pin || pin->garbage) return std::nullopt;
  const GridSize size = grid_size(image_width, image_height, grid);
  if (size.columns == 0 || size.rows == 0) return std::nullopt;
  PlacementRect r{*pin, *pin};
  // The pin's own row is the first one covered; the test for 0 rows above keeps this subtraction
  // from wrapping.
  auto down = pin->down_overflow(size.rows - 1);
  r.bottom_right = down ? *down : down.error().end;
  // Stops at the last column: a pin at column 78 covering 5 columns of an 80-column grid ends at
  // 79, not 82.
  const uint64_t right = std::min<uint64_t>(uint64_t{pin->x} + size.columns - 1, grid.cols ? grid.cols - 1u : 0);
  r.bottom_right.x = static_cast<uint16_t>(right);
  return r;
}

// Leaves the drawn size as it was, but the fields stay rewritten even when the calling clip then
// returns false.
PixelSize Placement::explicit_source(uint32_t image_width, uint32_t image_height) {
  source_x = std::min(source_x, image_width);
  source_y = std::min(source_y, image_height);
  const PixelSize src = placement_source_size(*this, image_width, image_height);
  source_width = src.width;
  source_height = src.height;
  return src;
}

bool Placement::clip_bottom(uint32_t image_width, uint32_t image_height, const GridGeometry& grid,
                            uint32_t rows_removed, uint32_t rows_total) {
  const PixelSize src = explicit_source(image_width, image_height);
  if (src.height == 0) return false;
  if (rows != 0) {
    // Multiplying first keeps the fraction: 3 of 10 rows off a 200-pixel source cut 60, leaving
    // 140 pixels over 7 rows.
    const uint64_t cut = rows_total ? uint64_t{rows_removed} * src.height / rows_total : 0;
    // When `rows_total` equals `rows`, passing this test also means fewer rows are removed than
    // exist, so `rows` cannot drop to 0, which would mean taking the count from the image.
    if (cut >= src.height) return false;
    source_height = src.height - static_cast<uint32_t>(cut);
    rows = placement_sub_sat(rows, rows_removed);
    return true;
  }
  const uint32_t available = placement_mul_sat(grid.cell_height(), placement_sub_sat(rows_total, rows_removed));
  const uint32_t y_off = grid.limit_y_offset(y_offset);
  if (y_off >= available) return false;
  source_height = std::min(src.height, available - y_off);
  return true;
}

bool Placement::clip_top(uint32_t image_width, uint32_t image_height, const GridGeometry& grid, uint32_t rows_removed,
                         uint32_t rows_total) {
  // The drawn height before the cut, to scale the removed rows back to image pixels.
  const uint32_t drawn = pixel_size(image_width, image_height, grid).height;
  const PixelSize src = explicit_source(image_width, image_height);
  if (src.height == 0) return false;
  uint64_t cut = 0;
  if (rows != 0) {
    cut = rows_total ? uint64_t{rows_removed} * src.height / rows_total : 0;
  } else {
    // The removed rows hold the offset inside the first cell, then that much of the picture.
    const uint32_t shown = placement_sub_sat(placement_mul_sat(grid.cell_height(), rows_removed),
                                             grid.limit_y_offset(y_offset));
    // With 20-pixel cells and an offset of 5, two removed rows hold 35 drawn pixels; a 100-pixel
    // source drawn 50 high loses 70. A drawn height of 0 counts as all cut.
    cut = drawn ? uint64_t{shown} * src.height / drawn : src.height;
  }
  if (cut >= src.height) return false;
  // The cut is smaller than the source height, so the new origin stays inside the image and the
  // height stays at least 1; a 0 there would mean reaching to the edge.
  source_y += static_cast<uint32_t>(cut);
  source_height = src.height - static_cast<uint32_t>(cut);
  if (rows != 0) rows = placement_sub_sat(rows, rows_removed);
  // Left in place, the offset would be taken off the height again by the next `pixel_size`.
  y_offset = 0;
  return true;
}

}  // namespace terminal::kitty
