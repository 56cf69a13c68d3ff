// Reading colour specifications from OSC payloads and writing colours into query replies.
#include "terminal/screen/color.h"

namespace terminal::color {
namespace {

int color_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool color_is_blank(char c) { return c == ' ' || c == '\t'; }

// The hexadecimal number `text` spells; -1 when a byte is not a digit.
int64_t color_hex_value(std::string_view text) {
  int64_t v = 0;
  for (char c : text) {
    const int d = color_hex_digit(c);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Three equal parts of `hex` (without '#'), each scaled from its digits' range to 0..255.
Expected<RGB, ColorError> color_from_hash(std::string_view hex) {
  const size_t n = hex.size() / 3;
  uint8_t channel[3];
  for (size_t i = 0; i < 3; ++i) {
    const int64_t v = color_hex_value(hex.substr(i * n, n));
    if (v < 0) return Unexpected(ColorError::InvalidFormat);
    // One digit repeats (f is ff); four digits keep their high byte (v / 257).
    channel[i] = static_cast<uint8_t>(n == 1 ? v * 17 : n == 2 ? v : n == 3 ? v * 255 / 4095 : v / 257);
  }
  return RGB{channel[0], channel[1], channel[2]};
}

// rgb:R/G/B or rgbi:R/G/B after its prefix: two parts ended by '/', the third to the end.
Expected<RGB, ColorError> color_from_device(std::string_view parts, bool intensity) {
  uint8_t channel[3];
  for (size_t i = 0; i < 3; ++i) {
    std::string_view part = parts;
    if (i < 2) {
      const size_t slash = parts.find('/');
      if (slash == std::string_view::npos) return Unexpected(ColorError::InvalidFormat);
      part = parts.substr(0, slash);
      parts.remove_prefix(slash + 1);
    }
    auto v = intensity ? RGB::fromIntensity(part) : RGB::fromHex(part);
    if (!v) return Unexpected(v.error());
    channel[i] = *v;
  }
  return RGB{channel[0], channel[1], channel[2]};
}

}  // namespace

Expected<uint8_t, ColorError> RGB::fromHex(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return Unexpected(ColorError::InvalidFormat);
  const int64_t v = color_hex_value(digits);
  if (v < 0) return Unexpected(ColorError::InvalidFormat);
  const int64_t max = (int64_t{1} << (4 * digits.size())) - 1;
  return static_cast<uint8_t>(v * 255 / max);
}

Expected<uint8_t, ColorError> RGB::fromIntensity(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double whole = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) whole = whole * 10 + (text[i] - '0');
  double fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    // Only the first 15 digits after the point count; the rest must still be digits.
    double scale = 1;
    for (size_t n = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++n, ++digits) {
      if (n < 15) {
        fraction = fraction * 10 + (text[i] - '0');
        scale *= 10;
      }
    }
    fraction /= scale;
  }
  if (i != text.size() || digits == 0) return Unexpected(ColorError::InvalidFormat);
  double value = whole + fraction;
  if (negative) value = -value;
  if (value < 0 || value > 1) return Unexpected(ColorError::InvalidFormat);  // -0 compares equal to 0
  return static_cast<uint8_t>(value * 255);
}

Expected<RGB, ColorError> RGB::parse(std::string_view text) {
  while (!text.empty() && color_is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && color_is_blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return Unexpected(ColorError::InvalidFormat);

  if (text.front() == '#') {
    switch (text.size()) {
      case 4: case 7: case 10: case 13: return color_from_hash(text.substr(1));
      default: return Unexpected(ColorError::InvalidFormat);
    }
  }
  if (text.size() >= 3 && text.size() <= 22) {
    if (std::optional<RGB> named = x11_color(text)) return *named;
  }
  // A name of that length wins over bare hexadecimal ("red" is the name, "bad" is #bad).
  if (text.size() == 3 || text.size() == 6) return color_from_hash(text);
  if (text.size() > 8) {
    if (text.substr(0, 4) == "rgb:") return color_from_device(text.substr(4), false);
    if (text.substr(0, 5) == "rgbi:") return color_from_device(text.substr(5), true);
  }
  return Unexpected(ColorError::InvalidFormat);
}

void RGB::encodeRgb16(char* out) const {
  static constexpr char hex[] = "0123456789abcdef";
  const uint8_t channel[3] = {r, g, b};
  std::string_view("rgb:").copy(out, 4);
  char* at = out + 4;
  for (size_t i = 0; i < 3; ++i) {
    if (i > 0) *at++ = '/';
    // c × 257 is the byte written twice.
    for (int k = 0; k < 2; ++k) {
      *at++ = hex[channel[i] >> 4];
      *at++ = hex[channel[i] & 0xF];
    }
  }
}

}  // namespace terminal::color
