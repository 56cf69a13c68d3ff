#include "terminal/renderer/size.h"

namespace terminal::renderer::size {

namespace {

// Cells that fit in `span` pixels once `before` and `after` are taken off, divided in single
// precision as the renderer lays the grid out.
uint32_t size_cells_in(uint32_t span, uint32_t before, uint32_t after, uint32_t cell) {
  const int64_t inner = int64_t(span) - int64_t(before) - int64_t(after);
  if (inner <= 0 || cell == 0) return 0;
  // A float near 2^32 may round past the 32-bit range.
  const auto cells = static_cast<uint64_t>(static_cast<float>(inner) / static_cast<float>(cell));
  return cells < UINT32_MAX ? static_cast<uint32_t>(cells) : UINT32_MAX;
}

// The cell holding pixel `px` of the grid area, clamped to the grid; NaN counts as 0.
uint16_t size_cell_at(double px, uint32_t cell, uint32_t count) {
  if (!(px > 0) || cell == 0 || count == 0) return 0;
  const double index = px / cell;
  const double last = count - 1 < 0xFFFF ? double(count - 1) : double(0xFFFF);
  return static_cast<uint16_t>(index < last ? index : last);
}

}  // namespace

uint32_t Geometry::columns() const { return size_cells_in(surface_width, padding.left, padding.right, cell_width); }
uint32_t Geometry::rows() const { return size_cells_in(surface_height, padding.top, padding.bottom, cell_height); }

Coordinate Coordinate::convert(Space to, const Geometry& g) const {
  if (space == to) return *this;
  // Everything goes through the surface space.
  Coordinate s = *this;
  if (space == Space::terminal) {
    s = surface(x + g.padding.left, y + g.padding.top);
  } else if (space == Space::grid) {
    s = surface(x * g.cell_width + g.padding.left, y * g.cell_height + g.padding.top);
  }
  switch (to) {
    case Space::surface:
      return s;
    case Space::terminal:
      return terminal(s.x - g.padding.left, s.y - g.padding.top);
    case Space::grid:
      return grid(size_cell_at(s.x - g.padding.left, g.cell_width, g.columns()),
                  size_cell_at(s.y - g.padding.top, g.cell_height, g.rows()));
  }
  return s;
}

}  // namespace terminal::renderer::size
