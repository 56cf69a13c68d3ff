/*
 * Converts colours between HSL and RGB, blends and fades them, and reads them from hex text or
 * JSON. Blending goes through RGB and back, so it relies on both conversions. JSON strings pass
 * through parse_rgba, and the HSL reader converts that result. Channels are floats from 0 to 1,
 * and most factors are clamped before use.
 */
#include "zoda/base/color.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "support/json.h"
#include "zoda/base/utf8.h"

namespace zoda::color {

namespace {

// NaN passes through, as the comparisons are false for it.
float clamp01(float v) { return v < 0.0f ? 0.0f : (1.0f < v ? 1.0f : v); }

// Rust-style saturating float-to-int: NaN gives 0.
int32_t saturating_i32(float v) {
  // Casting a NaN or an out-of-range float to an integer is undefined, so these cases are settled
  // before the cast. 2147483648.0f is the first float above INT32_MAX.
  if (v != v) return 0;
  if (v <= -2147483648.0f) return INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

float rem_euclid(float a, float b) {
  // fmod keeps the sign of its first argument, so a negative remainder is shifted up: -0.5 over 6
  // becomes 5.5.
  float r = std::fmod(a, b);
  return r < 0.0f ? r + std::fabs(b) : r;
}

}  // namespace

bool operator==(const Hsla& a, const Hsla& b) {
  return std::bit_cast<uint32_t>(a.h) == std::bit_cast<uint32_t>(b.h) &&
         std::bit_cast<uint32_t>(a.s) == std::bit_cast<uint32_t>(b.s) &&
         std::bit_cast<uint32_t>(a.l) == std::bit_cast<uint32_t>(b.l) &&
         std::bit_cast<uint32_t>(a.a) == std::bit_cast<uint32_t>(b.a);
}

Rgba rgb(uint32_t hex) {
  return Rgba{float((hex >> 16) & 0xFF) / 255.0f, float((hex >> 8) & 0xFF) / 255.0f, float(hex & 0xFF) / 255.0f, 1.0f};
}

Rgba rgba(uint32_t hex) {
  return Rgba{float((hex >> 24) & 0xFF) / 255.0f, float((hex >> 16) & 0xFF) / 255.0f, float((hex >> 8) & 0xFF) / 255.0f,
              float(hex & 0xFF) / 255.0f};
}

Hsla hsla(float h, float s, float l, float a) { return Hsla{clamp01(h), clamp01(s), clamp01(l), clamp01(a)}; }

// Picks one of six hue sectors, where c is the strongest channel before the lightness shift m and
// x the middle one. Hue 0.5, saturation 1 and lightness 0.5 give h6 = 3, c = 1, x = 1 and m = 0,
// hence cyan (0, 1, 1).
Rgba Hsla::to_rgb() const {
  float c = s * (1.0f - std::fabs((l + l) - 1.0f));
  float h6 = h * 6.0f;
  float x = c * (1.0f - std::fabs(std::fmod(h6, 2.0f) - 1.0f));
  float m = l + c * -0.5f;
  float r1, g1, b1;
  switch (saturating_i32(std::floor(h6))) {
    case 0:
    // A hue of exactly 1 lands in sector 6, which is red again like sector 0.
    case 6: r1 = c, g1 = x, b1 = 0; break;
    case 1: r1 = x, g1 = c, b1 = 0; break;
    case 2: r1 = 0, g1 = c, b1 = x; break;
    case 3: r1 = 0, g1 = x, b1 = c; break;
    case 4: r1 = x, g1 = 0, b1 = c; break;
    default: r1 = c, g1 = 0, b1 = x; break;
  }
  return Rgba{clamp01(r1 + m), clamp01(g1 + m), clamp01(b1 + m), a};
}

Hsla Rgba::to_hsla() const {
  float max = std::fmax(std::fmax(r, g), b);
  float min = std::fmin(std::fmin(r, g), b);
  float delta = max - min;
  float l = (max + min) * 0.5f;
  float s = 0.0f;
  // Black and white would divide by zero here, so their saturation stays 0.
  if (l != 0.0f && l != 1.0f) s = l < 0.5f ? delta / (l + l) : delta / (2.0f - (l + l));
  float h = 0.0f;
  if (delta != 0.0f) {
    // Greys have no hue and skip this. For (1, 0, 0.5) red is the maximum: -0.5 wraps to 5.5, and
    // a sixth of that is about 0.917.
    if (max == r) h = rem_euclid((g - b) / delta, 6.0f) / 6.0f;
    else if (max == g) h = ((b - r) / delta + 2.0f) / 6.0f;
    else h = ((r - g) / delta + 4.0f) / 6.0f;
  }
  return Hsla{h, s, l, a};
}

Hsla Hsla::blend(Hsla other) const {
  if (other.a >= 1.0f) return other;
  if (other.a <= 0.0f) return *this;
  // Hue is an angle and cannot be averaged channel by channel, so the mix is done in RGB. White at
  // alpha 0.25 over black gives 0.25 in each channel.
  Rgba base = to_rgb();
  Rgba over = other.to_rgb();
  float alpha = other.a;
  Rgba mixed{(1.0f - alpha) * base.r + alpha * over.r, (1.0f - alpha) * base.g + alpha * over.g,
             (1.0f - alpha) * base.b + alpha * over.b, a};
  Hsla result = mixed.to_hsla();
  result.a = a;
  return result;
}

void Hsla::fade_out(float factor) { a *= 1.0f - clamp01(factor); }

Rgba Rgba::opacity(float factor) const { return Rgba{r, g, b, a * clamp01(factor)}; }

Rgba Rgba::alpha(float value) const { return Rgba{r, g, b, clamp01(value)}; }

namespace {

std::string format_error(std::string_view input) {
  return "invalid RGBA hex color: '" + std::string(input) + "'. Expected #rgb, #rgba, #rrggbb, or #rrggbbaa";
}

std::string character_error(char component, bool short_form, std::string_view input) {
  std::string form;
  if (short_form) form = component == 'a' ? "#rgba" : "#rgb/#rgba";
  else form = component == 'a' ? "#rrggbbaa" : "#rrggbb/#rrggbbaa";
  return std::string("invalid unicode characters in color: ") + component + " component of " + form +
         " for value: '" + std::string(input) + "'";
}

constexpr std::string_view kDigitError = "invalid digit found in string";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An unsigned base-16 number with at most one leading plus sign; a lone sign is no number.
int parse_hex_byte(std::string_view digits) {
  // A two-character component may thus be a sign and one digit: "+f" reads as 15.
  if (digits.size() > 1 && digits[0] == '+') digits.remove_prefix(1);
  int value = 0;
  for (char c : digits) {
    int d = hex_digit(c);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

}  // namespace

// Lengths are counted in bytes, so a multibyte character can pass the length check and then be
// split between components. The boundary test catches that before the digits are read and names
// the component.
std::expected<Rgba, std::string> parse_rgba(std::string_view input) {
  std::string_view text = utf8::trim_white_space(input);
  if (text.empty() || text[0] != '#') return std::unexpected(format_error(input));
  std::string_view hex = text.substr(1);
  bool short_form = hex.size() == 3 || hex.size() == 4;
  if (!short_form && hex.size() != 6 && hex.size() != 8) return std::unexpected(format_error(input));
  size_t width = short_form ? 1 : 2;
  size_t components = hex.size() / width;
  static constexpr char kNames[] = {'r', 'g', 'b', 'a'};
  // Alpha starts at 1 and keeps that value in the forms without an alpha component.
  float values[4] = {0, 0, 0, 1};
  for (size_t k = 0; k < components; ++k) {
    size_t start = k * width;
    if (!utf8::is_char_boundary(hex, start) || !utf8::is_char_boundary(hex, start + width))
      return std::unexpected(character_error(kNames[k], short_form, input));
    std::string_view digits = hex.substr(start, width);
    int value = short_form ? hex_digit(digits[0]) : parse_hex_byte(digits);
    if (value < 0) return std::unexpected(std::string(kDigitError));
    // Multiplying by 17 doubles a short digit: 8 becomes 136, which is 0x88.
    values[k] = float(short_form ? value * 17 : value) / 255.0f;
  }
  return Rgba{values[0], values[1], values[2], values[3]};
}

std::expected<Rgba, support::json::ParseError> rgba_from_json(const support::json::Value& value) {
  const std::string* text = value.as_string();
  if (!text) return std::unexpected(support::json::invalid_type(value, "a string in the format #rrggbb or #rrggbbaa"));
  auto parsed = parse_rgba(*text);
  // The parser's message is paired with the position of the JSON value, so the error points into
  // the source text.
  if (!parsed) return std::unexpected(support::json::ParseError{std::move(parsed.error()), value.pos()});
  return *parsed;
}

std::expected<Hsla, support::json::ParseError> hsla_from_json(const support::json::Value& value) {
  auto parsed = rgba_from_json(value);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return parsed->to_hsla();
}

Background Background::opacity(float factor) const {
  float f = clamp01(factor);
  Background b = *this;
  // Scales the solid colour and both stops whatever the tag, so the fade holds for each kind of
  // paint.
  b.solid.a *= f;
  b.colors[0].color.a *= f;
  b.colors[1].color.a *= f;
  return b;
}

}  // namespace zoda::color
