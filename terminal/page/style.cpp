/*
 * Hashes a style from the same significant colour bits and flags that eql compares, so equal
 * styles hash alike even when their ignored colour bits differ.
 */
#include "terminal/page/style.h"

namespace terminal::style {

uint64_t Style::hash() const {
  // Pack the significant bits into 128 bits, fold to 64 and mix.
  uint64_t fg = fg_color.significant(), bg = bg_color.significant(), ul = underline_color.significant();
  uint64_t lo = uint64_t(fg_color.tag) | (uint64_t(bg_color.tag) << 8) | (uint64_t(underline_color.tag) << 16) |
                (fg << 24) | ((bg & 0xFFFF) << 48);
  // The background's top byte spills over from lo: rgb 0x332211 leaves 0x2211 there and puts 0x33
  // in bits 0-7.
  uint64_t hi = (bg >> 16) | (ul << 8) | (uint64_t(flags) << 32);
  constexpr uint64_t k = 0xbea225f9eb34556dull;
  uint64_t x = lo ^ hi;
  x ^= x >> 32;
  x *= k;
  x ^= x >> 29;
  x *= k;
  x ^= x >> 32;
  x *= k;
  x ^= x >> 29;
  return x;
}

}  // namespace terminal::style
