/*
 * Readers that turn a script argument into a float, string, length or colour, or into an error
 * message that describes what was passed instead. Colour literals are packed into one 32-bit RGBA
 * number and converted to HSLA from there. The pixel scale is process-wide state that as_pixels
 * reads on each call, and pixel_lengths goes through as_pixels, so the scale has to be set before
 * lengths are read.
 */
#include "kit/shell/value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <algorithm>
#include <optional>

#include <fmt/core.h>

namespace rizi_vivuz::value {

namespace {

// Changing it does not alter lengths that were converted earlier.
float g_pixel_scale = 1.0f;

// For text that does not start with "#"; invalid_color covers text that does but is malformed.
std::string not_a_color(std::string_view text) {
  return fmt::format("`{}` is not a color value; pass a color from `cx.theme().colors` or a #rgb, #rrggbb, or #rrggbbaa literal",
                     text);
}

std::string invalid_color(std::string_view text) {
  return fmt::format("`{}` is not a valid color literal (expected #rgb, #rrggbb or #rrggbbaa)", text);
}

// The integer parser colour literals have always used: hexadecimal digits in either case, one
// optional leading "+".
std::optional<uint32_t> parse_hex_u32(std::string_view digits) {
  // std::from_chars takes no leading "+" itself. A "+" with nothing after it is refused by the
  // next check.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint32_t out = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out, 16);
  // Parsing stops at the first character that is no hex digit, so the end has to be compared too,
  // or "12g456" would pass as 0x12.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes 0xRRGGBBAA and gives all four parts as fractions from 0 to 1, hue included: 0x0000ffff is
// blue, with h = 4/6, s = 1, l = 0.5 and a = 1.
zoda::Hsla rgba_to_hsla(uint32_t rgba) {
  float r = static_cast<float>((rgba >> 24) & 0xff) / 255.0f;
  float g = static_cast<float>((rgba >> 16) & 0xff) / 255.0f;
  float b = static_cast<float>((rgba >> 8) & 0xff) / 255.0f;
  float a = static_cast<float>(rgba & 0xff) / 255.0f;
  float max = std::max({r, g, b});
  float min = std::min({r, g, b});
  float l = (max + min) / 2.0f;
  float s = 0.0f;
  // Black and white are left out because the divisor would be zero for them.
  if (l != 0.0f && l != 1.0f) s = l < 0.5f ? (max - min) / (2.0f * l) : (max - min) / (2.0f - 2.0f * l);
  float h = 0.0f;
  // Greys have no hue and keep 0; the divisions by d need max and min to differ.
  if (max != min) {
    float d = max - min;
    if (max == r) {
      // fmod keeps the sign, so hues between magenta and red come out negative and are moved up by
      // 6: for magenta -1 becomes 5, and h is 5/6.
      float sector = std::fmod((g - b) / d, 6.0f);
      if (sector < 0.0f) sector += 6.0f;
      h = sector / 6.0f;
    } else if (max == g) {
      h = ((b - r) / d + 2.0f) / 6.0f;
    } else {
      h = ((r - g) / d + 4.0f) / 6.0f;
    }
  }
  return zoda::Hsla{h, s, l, a};
}

}  // namespace

void set_pixel_scale(float scale) { g_pixel_scale = scale; }
float pixel_scale() { return g_pixel_scale; }

std::string number_text(double n) {
  if (std::isnan(n)) return "NaN";
  if (std::isinf(n)) return n < 0 ? "-inf" : "inf";
  // Large enough for fixed notation at both extremes: the largest double has 309 digits before the
  // point, and 5e-324 takes 326 characters.
  char buf[400];
  // Shortest round-trip digits in fixed notation: 1e21 is written out in full, never "1e21".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", n);
  return std::string(buf, end);
}

std::string Bridged::describe() const {
  struct Visit {
    std::string operator()(Nil) const { return "nil"; }
    std::string operator()(bool b) const { return b ? "boolean (true)" : "boolean (false)"; }
    std::string operator()(double n) const { return "number (" + number_text(n) + ")"; }
    std::string operator()(const std::string& s) const { return "string (\"" + s + "\")"; }
  };
  return std::visit(Visit{}, value);
}

// Nothing is coerced: the string "12" and the boolean true are errors.
std::expected<float, std::string> Bridged::as_f32() const {
  if (const double* n = if_number()) return static_cast<float>(*n);
  return std::unexpected("expected a number, got " + describe());
}

std::expected<std::string, std::string> Bridged::as_str() const {
  if (const std::string* s = if_string()) return *s;
  return std::unexpected("expected a string, got " + describe());
}

std::expected<zoda::Pixels, std::string> Bridged::as_pixels() const {
  if (const double* n = if_number()) return zoda::px(static_cast<float>(*n) * g_pixel_scale);
  return std::unexpected("expected a number, got " + describe());
}

std::expected<zoda::Hsla, std::string> Bridged::as_color() const {
  const std::string* text = if_string();
  if (!text) return std::unexpected("expected a string, got " + describe());
  std::string_view s = *text;
  if (s.empty() || s.front() != '#') return std::unexpected(not_a_color(s));
  uint32_t rgba = 0;
  // The length includes the "#".
  switch (s.size()) {
    case 9: {
      auto v = parse_hex_u32(s.substr(1));
      if (!v) return std::unexpected(invalid_color(s));
      rgba = *v;
      break;
    }
    case 7: {
      auto v = parse_hex_u32(s.substr(1));
      if (!v) return std::unexpected(invalid_color(s));
      // Moves the six digits up one byte and makes the colour opaque: 0x112233 becomes 0x112233ff.
      // Six digits leave room for that in 32 bits.
      rgba = *v * 256u + 255u;
      break;
    }
    case 4: {
      uint32_t channels[3];
      for (size_t i = 0; i < 3; ++i) {
        int d = hex_digit(s[1 + i]);
        if (d < 0) return std::unexpected(invalid_color(s));
        // Times 17 doubles the digit: 0xa becomes 0xaa, so "#fa0" equals "#ffaa00".
        channels[i] = static_cast<uint32_t>(d) * 17u;
      }
      rgba = channels[0] << 24 | channels[1] << 16 | channels[2] << 8 | 255u;
      break;
    }
    default:
      return std::unexpected(invalid_color(s));
  }
  return rgba_to_hsla(rgba);
}

// A nil argument that was passed counts as present. Asking for index 1 of a single argument
// reports at least 2, got 1.
std::expected<Bridged, std::string> arg(std::span<const Bridged> args, size_t index, std::string_view name) {
  if (index < args.size()) return args[index];
  return std::unexpected(fmt::format("`{}` expects at least {} argument(s), got {}", name, index + 1, args.size()));
}

bool finite_number(const Bridged& value) {
  const double* n = value.if_number();
  return n && std::isfinite(static_cast<float>(*n));
}

// The test is made after narrowing, so 3.00000000001 counts as whole. Finiteness comes first
// because an infinity equals its own truncation, and it also guarantees that if_number() is not
// null.
bool finite_whole_number(const Bridged& value) {
  if (!finite_number(value)) return false;
  float f = static_cast<float>(*value.if_number());
  return std::trunc(f) == f;
}

// The result can be shorter than the input, so positions in the two need not match.
std::vector<zoda::Pixels> pixel_lengths(std::span<const Bridged> values) {
  std::vector<zoda::Pixels> out;
  out.reserve(values.size());
  for (const Bridged& v : values)
    if (auto p = v.as_pixels()) out.push_back(*p);
  return out;
}

}  // namespace rizi_vivuz::value
