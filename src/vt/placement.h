// Kitty graphics as the pane draws them: placed images in z order, the placeholder diacritics
// that number rows and columns of image cells, and the PNG decoder handed to the terminal
// library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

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
