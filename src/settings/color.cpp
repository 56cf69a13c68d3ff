/*
 * Converts colour texts to numbers and HSLA and back, and decides whether a colour counts as
 * light. parse_hex is strict about length, while rgb accepts any length and falls back to magenta.
 */
#include "src/settings/color.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "src/settings/text.h"

namespace mirvo_app::settings {

namespace {

int color_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digits as a number, or nothing when one of them is not hexadecimal.
std::optional<uint32_t> color_hex_number(std::string_view digits) {
  // Holds eight digits at most; the callers pass no more than that.
  uint32_t n = 0;
  for (char c : digits) {
    int d = color_hex_digit(c);
    if (d < 0) return std::nullopt;
    n = n * 16 + static_cast<uint32_t>(d);
  }
  return n;
}

Hsla color_to_hsla(Rgb color, float alpha) {
  const float r = static_cast<float>((color >> 16) & 0xff) / 255.0f;
  const float g = static_cast<float>((color >> 8) & 0xff) / 255.0f;
  const float b = static_cast<float>(color & 0xff) / 255.0f;
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  const float delta = max - min;
  const float l = (max + min) / 2.0f;
  float s = 0;
  // Black and white would divide by zero here, so they keep a saturation of 0.
  if (l != 0.0f && l != 1.0f) s = l < 0.5f ? delta / (2.0f * l) : delta / (2.0f - 2.0f * l);
  float h = 0;
  if (delta != 0.0f) {
    if (max == r) {
      h = std::fmod((g - b) / delta, 6.0f);
      // fmod keeps the sign, so reds leaning to blue come out negative: 0xff0080 gives about
      // -0.50, which becomes 5.50 and then a hue of 0.92.
      if (h < 0) h += 6.0f;
      h /= 6.0f;
    } else if (max == g) {
      h = ((b - r) / delta + 2.0f) / 6.0f;
    } else {
      h = ((r - g) / delta + 4.0f) / 6.0f;
    }
  }
  return Hsla{h, s, l, alpha};
}

}  // namespace

std::optional<Hsla> parse_hex(std::string_view text) {
  std::string_view digits = strip_hashes(trim_blanks(text));
  if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
  std::optional<uint32_t> n = color_hex_number(digits);
  if (!n) return std::nullopt;
  if (digits.size() == 6) return color_to_hsla(*n, 1.0f);
  // The low byte is alpha: "#ff000080" splits into 0xff0000 and 128/255, about 0.50.
  return color_to_hsla(*n >> 8, static_cast<float>(*n & 0xff) / 255.0f);
}

Rgb rgb(std::string_view text) {
  std::string_view digits = strip_hashes(trim_blanks(text));
  if (digits.empty()) return magenta;
  return color_hex_number(digits.substr(0, 6)).value_or(magenta);
}

std::string hex_text(Rgb color) { return fmt::format("#{:06x}", color & 0xffffff); }

bool is_light(Rgb color) {
  // In whole numbers, so that a luminance of exactly one half is decided exactly.
  const uint64_t r = (color >> 16) & 0xff, g = (color >> 8) & 0xff, b = color & 0xff;
  // The limit is 0.5 × 255 × 10000. Grey 0x808080 gives 1280000 and is light; 0x7f7f7f gives
  // 1270000 and is dark.
  return 2126 * r + 7152 * g + 722 * b > 1275000;
}

}  // namespace mirvo_app::settings
