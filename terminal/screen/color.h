// The terminal library's 24-bit colour and a terminal's colour state.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "terminal/expected.h"

namespace terminal::color {

// The only way a colour specification can be wrong.
enum class ColorError : uint8_t { InvalidFormat };

struct RGB {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;

  bool operator==(const RGB&) const = default;

  // A colour specification as programs write it: #RGB, #RRGGBB, #RRRGGGBBB, #RRRRGGGGBBBB,
  // rgb:R/G/B (1 to 4 hex digits a part), rgbi:R/G/B (intensities 0 to 1), an X11 colour name
  // (ASCII case ignored), or RGB / RRGGBB without the '#'. Blanks around it are ignored.
  static Expected<RGB, ColorError> parse(std::string_view text);
  // One channel from 1 to 4 hexadecimal digits, scaled from their range to 0..255.
  static Expected<uint8_t, ColorError> fromHex(std::string_view digits);
  // One channel from a decimal intensity between 0 and 1.
  static Expected<uint8_t, ColorError> fromIntensity(std::string_view text);

  // Query replies write colours as rgb:rrrr/gggg/bbbb, each channel widened to 16 bits.
  static constexpr size_t rgb16_length = 18;
  void encodeRgb16(char* out) const;
};

// The X11 colour database: 782 names of 3 to 22 bytes, looked up ignoring ASCII case.
std::optional<RGB> x11_color(std::string_view name);
size_t x11_color_count();

// The colour state of a terminal: the 256-colour palette with the entries programs changed, and
// the default background, foreground and cursor colours with their overrides.
using Palette = std::array<RGB, 256>;

// The built-in palette: 16 named colours, the 6 × 6 × 6 cube and 24 grays.
inline const Palette& default_palette() {
  static const Palette table = [] {
    Palette p{};
    const RGB named[16] = {{29, 31, 33},    {204, 102, 102}, {181, 189, 104}, {240, 198, 116},
                           {129, 162, 190}, {178, 148, 187}, {138, 190, 183}, {197, 200, 198},
                           {102, 102, 102}, {213, 78, 83},   {185, 202, 74},  {231, 197, 71},
                           {122, 166, 218}, {195, 151, 216}, {112, 192, 177}, {234, 234, 234}};
    for (int i = 0; i < 16; ++i) p[i] = named[i];
    const uint8_t level[6] = {0, 95, 135, 175, 215, 255};
    for (int r = 0; r < 6; ++r) {
      for (int g = 0; g < 6; ++g) {
        for (int b = 0; b < 6; ++b) p[16 + 36 * r + 6 * g + b] = {level[r], level[g], level[b]};
      }
    }
    for (int k = 0; k < 24; ++k) {
      auto v = static_cast<uint8_t>(8 + 10 * k);
      p[232 + k] = {v, v, v};
    }
    return p;
  }();
  return table;
}

struct DynamicPalette {
  Palette original = default_palette();  // the defaults a reset returns to
  std::bitset<256> mask;                 // entries the program changed
  Palette current = default_palette();

  // The palette in use back to the default, nothing marked changed.
  void reset() {
    current = original;
    mask.reset();
  }

  // New defaults; the entries the program has not changed take them at once.
  void change_default(const Palette& palette) {
    original = palette;
    for (size_t i = 0; i < palette.size(); ++i) {
      if (!mask.test(i)) current[i] = palette[i];
    }
  }
};

struct DynamicRGB {
  std::optional<RGB> override_;
  std::optional<RGB> default_;
};

struct Colors {
  DynamicPalette palette;
  DynamicRGB background;
  DynamicRGB foreground;
  DynamicRGB cursor;
};

}  // namespace terminal::color
