// Colours: `Hsla`, the form styles, runs and scene primitives carry, and `Rgba`, the form colour
// texts are read into; the conversions between them, blending and fading; and `Background`, the
// paint of a box, whose 72-byte layout the GPU instance records share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace support::json {
class Value;
struct ParseError;
}  // namespace support::json

namespace zoda::color {

struct Rgba;

// Hue (a fraction of a turn), saturation, lightness and alpha, each 0 to 1. Equal only when all
// four fields have identical bits: 0 and -0 differ, a NaN equals the same NaN.
struct Hsla {
  float h = 0;
  float s = 0;
  float l = 0;
  float a = 0;

  Rgba to_rgb() const;
  // `other` painted over this colour; the result keeps this colour's alpha.
  Hsla blend(Hsla other) const;
  // Multiplies the alpha by one minus the factor (clamped to 0..1 first).
  void fade_out(float factor);

  friend bool operator==(const Hsla& a, const Hsla& b);
};

struct Rgba {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;

  Hsla to_hsla() const;
  Rgba opacity(float factor) const;  // alpha times the factor clamped to 0..1
  Rgba alpha(float a) const;         // alpha replaced by the argument clamped to 0..1

  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// 0xRRGGBB, opaque; the top byte is ignored.
Rgba rgb(uint32_t hex);
// 0xRRGGBBAA.
Rgba rgba(uint32_t hex);
// Each argument clamped to 0..1; a NaN passes through.
Hsla hsla(float h, float s, float l, float a);
inline Hsla black() { return Hsla{0, 0, 0, 1}; }
inline Hsla transparent_black() { return Hsla{0, 0, 0, 0}; }

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" with white space around it. The error is the message
// to show, quoting the text as it was given.
std::expected<Rgba, std::string> parse_rgba(std::string_view text);

// A colour from a JSON string through the colour-text parser; another JSON type fails with the
// reader's type error.
std::expected<Rgba, support::json::ParseError> rgba_from_json(const support::json::Value& value);
std::expected<Hsla, support::json::ParseError> hsla_from_json(const support::json::Value& value);

enum class BackgroundTag : uint32_t { Solid = 0, LinearGradient = 1, PatternSlash = 2, Checkerboard = 3 };
enum class ColorSpace : uint32_t { Srgb = 0, Oklab = 1 };

struct LinearColorStop {
  Hsla color;
  float percentage = 0;  // 0 to 1
  friend bool operator==(const LinearColorStop&, const LinearColorStop&) = default;
};

// The paint of a box. Byte for byte the record the renderer uploads.
struct Background {
  BackgroundTag tag = BackgroundTag::Solid;
  ColorSpace color_space = ColorSpace::Srgb;
  Hsla solid;
  // Gradient: angle in degrees; slash pattern: its packed stripe geometry; checkerboard: square size.
  float gradient_angle_or_pattern_height = 0;
  LinearColorStop colors[2];
  uint32_t pad = 0;

  static Background from(Hsla color) {
    Background b;
    b.solid = color;
    return b;
  }

  // A gradient when both stops have alpha exactly 0; anything else when `solid` has. Inline:
  // every styled box asks it.
  bool is_transparent() const {
    if (tag == BackgroundTag::LinearGradient) return colors[0].color.a == 0.0f && colors[1].color.a == 0.0f;
    return solid.a == 0.0f;
  }
  // Alphas of `solid` and both stops times the factor clamped to 0..1.
  Background opacity(float factor) const;

  friend bool operator==(const Background&, const Background&) = default;
};

static_assert(sizeof(Hsla) == 16);
static_assert(sizeof(LinearColorStop) == 20);
static_assert(sizeof(Background) == 72);
static_assert(offsetof(Background, tag) == 0);
static_assert(offsetof(Background, color_space) == 4);
static_assert(offsetof(Background, solid) == 8);
static_assert(offsetof(Background, gradient_angle_or_pattern_height) == 24);
static_assert(offsetof(Background, colors) == 28);
static_assert(offsetof(Background, colors) + sizeof(LinearColorStop) == 48);
static_assert(offsetof(Background, pad) == 68);

}  // namespace zoda::color

namespace zoda {
using color::Background;
using color::Hsla;
using color::hsla;
using color::Rgba;
}  // namespace zoda
