// Characters a terminal grid draws as geometry instead of font glyphs: box-drawing lines, block
// elements and shades, braille dots, the record dot and the Powerline separators. Lines and
// blocks reach the cell's edges, so they join those of the neighbouring cells whatever the font.
// The module holds no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/fwd.h"

namespace mirvo_app::sprites {

using zoda::Bounds;
using zoda::Hsla;
using zoda::Pixels;

// The weight of one arm of a box-drawing character.
enum Weight : uint8_t { None = 0, Light = 1, Heavy = 2, Double = 3 };

// The four arms of a box-drawing character.
struct Weights {
  uint8_t up = None, right = None, down = None, left = None;
  friend constexpr bool operator==(Weights, Weights) = default;
};

// A rectangle in fractions of the cell: 0 at the left and top edges, 1 at the right and bottom.
struct BlockRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend constexpr bool operator==(BlockRect, BlockRect) = default;
};

// A block element: its rectangles in painting order and the opacity they are painted with.
struct Block {
  std::vector<BlockRect> rects;
  float opacity = 1;
};

// The arms of U+2500–U+2570 and U+2574–U+257F; nothing for any other character (the diagonals
// U+2571–U+2573 are drawn by the font).
std::optional<Weights> lines(char32_t c);

// The rectangles of U+2580–U+259F; nothing for any other character.
std::optional<Block> blocks(char32_t c);

// Whether this one character is drawn here.
bool is_sprite_char(char32_t c);

// Whether a cell's text is exactly one character that is drawn here (an empty text, or a base
// with a combining mark, is not).
bool is_sprite(std::string_view text);

// Paints the first character of `text` into the cell `bounds` (logical pixels) in `color`, with
// quads and paths snapped to the window's device pixels. An empty text, a character that is not
// drawn here, or bounds without area paint nothing.
void paint(std::string_view text, const Bounds<Pixels>& bounds, Hsla color, zoda::Window& window);

}  // namespace mirvo_app::sprites
