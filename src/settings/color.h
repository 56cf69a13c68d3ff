// Colour texts ("#rrggbb", "#rrggbbaa") and the colour forms the settings hand out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mirvo_app::settings {

// A colour as hue, saturation, lightness and alpha, each 0..1: the form the interface draws with.
// Until the UI framework provides its own colour type, the settings hand out this one; it has
// the same four components.
struct Hsla {
  float h = 0;
  float s = 0;
  float l = 0;
  float a = 0;
  friend bool operator==(const Hsla&, const Hsla&) = default;
};

// A 24-bit colour 0xRRGGBB.
using Rgb = uint32_t;

inline constexpr Rgb magenta = 0xff00ff;

// Colour names to colour texts, in ascending byte order of the names.
using ColorMap = std::map<std::string, std::string, std::less<>>;

// "#rrggbb" (opaque) or "#rrggbbaa", with blanks around it and any number of leading '#' allowed;
// nothing for anything else.
std::optional<Hsla> parse_hex(std::string_view text);

// The first six hexadecimal digits after blanks and leading '#' as 0xRRGGBB (a short text gives
// the low digits: "#fff" is 0x000fff); magenta for an empty text or one that is not hexadecimal.
Rgb rgb(std::string_view text);

// Lower-case "#rrggbb".
std::string hex_text(Rgb color);

// Relative luminance 0.2126 R + 0.7152 G + 0.0722 B (channels over 255) above 0.5; exactly 0.5
// is dark.
bool is_light(Rgb color);

}  // namespace mirvo_app::settings
