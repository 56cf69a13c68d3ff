#pragma once
// The geometry of a terminal's drawing surface (its size, the cell size and the padding around
// the grid) and positions in its three coordinate spaces: pixels of the whole surface, pixels
// of the grid area, and grid cells.
#include <cstdint>

namespace terminal::renderer::size {

struct Padding {
  uint32_t top = 0;
  uint32_t bottom = 0;
  uint32_t right = 0;
  uint32_t left = 0;
  bool operator==(const Padding&) const = default;
};

struct Geometry {
  uint32_t surface_width = 1;
  uint32_t surface_height = 1;
  uint32_t cell_width = 1;  // never 0
  uint32_t cell_height = 1;
  Padding padding;

  // The grid's size in whole cells: what the surface holds inside the padding.
  uint32_t columns() const;
  uint32_t rows() const;
  bool operator==(const Geometry&) const = default;
};

struct Coordinate {
  enum class Space : uint8_t {
    surface,   // pixels from the surface's top-left corner
    terminal,  // pixels from the grid's top-left corner
    grid,      // column and row
  };

  Space space = Space::surface;
  double x = 0;  // grid: the column
  double y = 0;  // grid: the row

  static Coordinate surface(double x, double y) { return {Space::surface, x, y}; }
  static Coordinate terminal(double x, double y) { return {Space::terminal, x, y}; }
  static Coordinate grid(uint16_t column, uint16_t row) { return {Space::grid, double(column), double(row)}; }

  // The same place in another space. Into the grid, pixels left of or above the grid count as
  // column or row 0 and pixels past its end as the last column or row.
  Coordinate convert(Space to, const Geometry& geometry) const;

  uint16_t column() const { return static_cast<uint16_t>(x); }  // grid coordinates only
  uint16_t row() const { return static_cast<uint16_t>(y); }
  bool operator==(const Coordinate&) const = default;
};

}  // namespace terminal::renderer::size
