// Kitty graphics as the pane draws them: placed images in z order, the placeholder diacritics
// that number rows and columns of image cells, and the PNG decoder handed to the terminal
// library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "dededoz/common.h"
#include "dededoz/sys.h"

namespace mirvo_app::vt {

// A rectangle of an image, in image pixels.
struct ImageRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  friend constexpr bool operator==(const ImageRect&, const ImageRect&) = default;
};

struct PixelOffset {
  uint32_t x = 0;
  uint32_t y = 0;
  friend constexpr bool operator==(const PixelOffset&, const PixelOffset&) = default;
};

struct CellPosition {
  int32_t column = 0;
  int32_t row = 0;  // negative above the viewport
  friend constexpr bool operator==(const CellPosition&, const CellPosition&) = default;
};

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend constexpr bool operator==(const PixelSize&, const PixelSize&) = default;
};

// One image to draw this frame. Sizes and offsets are in terminal pixels, the unit of the cell
// size the terminal was last resized with.
struct PlacedImage {
  ImageRect source;     // the part of the image shown
  uint64_t stamp = 0;   // changes when the image id is transmitted again
  PixelOffset offset;   // from the anchor cell's top-left corner; 0, 0 for ordinary placements
  uint32_t image = 0;   // image id
  CellPosition cell;    // anchor cell in the viewport
  PixelSize size;       // drawn area
  int32_t z = 0;        // stacking; placeholder placements carry -1
  // For placeholder placements: the cell size in terminal pixels, to scale `offset` and `size`
  // to the cells actually painted.
  std::optional<PixelSize> virtual_cell;

  // Ordinary placements below zero go under the text; everything else over it.
  bool below_text() const { return !virtual_cell && z < 0; }
  friend bool operator==(const PlacedImage&, const PlacedImage&) = default;
};

// An image's pixels as the library keeps them (borrowed).
struct ImagePixels {
  const uint8_t* data = nullptr;
  uint64_t len = 0;
  uint32_t format = 0;  // the library's pixel format number
  uint32_t width = 0;
  uint32_t height = 0;
};

struct BgraPixels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width x height x 4
};

// `source` of the image as BGRA, clipped to the image; nothing when nothing is left or the
// pixels end before the rectangle does.
std::optional<BgraPixels> bgra_pixels(const ImagePixels& image, ImageRect source);

// A placement shown only through placeholder cells.
struct VirtualPlacement {
  uint32_t image = 0;
  uint32_t placement = 0;
  uint32_t columns = 0;  // 0: as many as the image needs
  uint32_t rows = 0;
};

// Placeholder cells side by side in one row that show consecutive columns of one image row.
struct PlaceholderRun {
  uint32_t image = 0;  // the id's low part, from the foreground colour
  uint32_t placement = 0;
  uint32_t row = 0;  // image row in cells
  uint32_t start_column = 0;
  uint32_t length = 0;
  std::optional<uint8_t> high;  // the id's high byte
  CellPosition screen;          // the first cell in the viewport

  uint32_t image_id() const { return high ? (image | uint32_t(*high) << 24) : image; }
  friend bool operator==(const PlaceholderRun&, const PlaceholderRun&) = default;
};

struct ImageFacts {
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t stamp = 0;
};

// Where a run draws its part of the image, the image fitted and centred in the placement's box
// of cells of `cell` terminal pixels; nothing when the run lies outside the box or shows nothing.
std::optional<PlacedImage> place_run(const PlaceholderRun& run, const VirtualPlacement& placement,
                                     const ImageFacts& image, PixelSize cell);

// The combining characters that number placeholder rows and columns, in protocol order: the
// n-th encodes n.
inline constexpr size_t kitty_placeholder_diacritic_count = 297;
extern const std::array<char32_t, kitty_placeholder_diacritic_count> KITTY_PLACEHOLDER_DIACRITICS;

// The number a diacritic encodes, 0 to 296; nothing for any other code point.
std::optional<uint32_t> kitty_placeholder_diacritic_index(char32_t code_point);

// The character a program writes where a placeholder image cell goes.
inline constexpr char32_t kitty_placeholder = 0x10EEEE;

// The library's PNG hook: decodes the first image of `png` to 8-bit RGBA allocated through
// `allocator`. Palettes, transparency and 16-bit samples are converted; the decoder may use at
// most 64 MiB. False, leaving `out` untouched, for anything it cannot decode.
bool decode_png(void* context, const dededoz_allocator* allocator, const uint8_t* png, size_t len,
                dededoz_sys_image* out);

// Registers decode_png with the library, once per process; later calls do nothing.
void install_png_decoder();

}  // namespace mirvo_app::vt
