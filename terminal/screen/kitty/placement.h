#pragma once
// Where an image is shown: a placement's key and record, and its geometry in pixels and cells.
#include <cstdint>
#include <optional>

#include "terminal/page/page_list.h"

namespace terminal {
struct Terminal;
}

namespace terminal::kitty {

struct PlacementKey {
  uint32_t image_id = 0;
  uint32_t placement_id = 0;
  bool internal = false;  // the storage numbered the placement, not the program
  bool operator==(const PlacementKey&) const = default;
};

// The grid a placement is drawn on: the terminal's size in cells and in pixels.
struct GridGeometry {
  uint16_t cols = 0;
  uint16_t rows = 0;
  uint32_t width_px = 0;
  uint32_t height_px = 0;

  static GridGeometry of(const Terminal& t);
  uint32_t cell_width() const { return cols ? width_px / cols : 0; }
  uint32_t cell_height() const { return rows ? height_px / rows : 0; }
  // An offset into the first cell, kept inside it; 0 when the pixel size is below the cell count.
  uint32_t limit_x_offset(uint32_t x) const;
  uint32_t limit_y_offset(uint32_t y) const;
};

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct GridSize {
  uint32_t columns = 0;
  uint32_t rows = 0;
  bool operator==(const GridSize&) const = default;
};

// The cells a pin-located placement covers: its pin and the bottom-right cell.
struct PlacementRect {
  PageList::Pin top_left;
  PageList::Pin bottom_right;
};

struct Placement {
  enum class Location : uint8_t { pin, virtual_, relative };

  Location location = Location::pin;
  PageList::Pin* pin = nullptr;  // tracked, for `Location::pin`
  PlacementKey parent;           // for `Location::relative`
  int32_t parent_col_offset = 0;
  int32_t parent_row_offset = 0;
  uint32_t x_offset = 0;  // pixels inside the first cell
  uint32_t y_offset = 0;
  uint32_t source_x = 0;  // the part of the image shown; a width or height of 0 reaches its edge
  uint32_t source_y = 0;
  uint32_t source_width = 0;
  uint32_t source_height = 0;
  uint32_t columns = 0;  // cells to cover; 0 takes the count from the image size
  uint32_t rows = 0;
  int32_t z = 0;

  // The size the placement is drawn at, in pixels.
  PixelSize pixel_size(uint32_t image_width, uint32_t image_height, const GridGeometry& grid) const;
  // The cells it covers.
  GridSize grid_size(uint32_t image_width, uint32_t image_height, const GridGeometry& grid) const;
  // Its pin and bottom-right cell (rows down through the pin's page list, stopping at its
  // last row); none unless pin-located on a live pin and at least one cell each way.
  std::optional<PlacementRect> rect(uint32_t image_width, uint32_t image_height, const GridGeometry& grid) const;
  // Cuts `rows_removed` of its `rows_total` rows off the bottom by shrinking the source
  // rectangle (and the row count when explicit); false when nothing would remain.
  bool clip_bottom(uint32_t image_width, uint32_t image_height, const GridGeometry& grid, uint32_t rows_removed,
                   uint32_t rows_total);
  // Cuts `rows_removed` of its `rows_total` rows off the top the same way; what remains starts
  // at the top of its first cell. False when nothing would remain.
  bool clip_top(uint32_t image_width, uint32_t image_height, const GridGeometry& grid, uint32_t rows_removed,
                uint32_t rows_total);

 private:
  // Makes the source rectangle explicit (its origin within the image, its size resolved), so
  // that cutting it is plain arithmetic; that size.
  PixelSize explicit_source(uint32_t image_width, uint32_t image_height);
};

}  // namespace terminal::kitty
