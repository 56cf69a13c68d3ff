// The semantic design tokens of the theme: 18 colours, corner radii, spacing steps, the type
// scale and three shadow lists, with the kit's light defaults. Plain values that copy field by
// field; font names are shared strings (short ones inline).
#pragma once

#include <cstddef>
#include <vector>

#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/base/shared_string.h"
#include "zoda/style/style.h"
#include "zoda/text_system/font.h"

namespace dedo_rive::theme_tokens {

using zoda::Hsla;
using zoda::Pixels;
using zoda::SharedString;
using zoda::style::BoxShadow;
using zoda::text_system::FontWeight;

// Each `*_foreground` is the text colour paired with the colour of the same stem. Fields in
// declaration order, which is also the order of their JSON keys. The default is the light set:
// made with `hsla` from exactly these decimals (the nearest 8-bit colours are #ffffff, #0a0a0a,
// #171717, #fafafa, #e5e5e5, #f5f5f5, #737373, #ef4444 and #a3a3a3).
struct ColorTokens {
  Hsla background = zoda::hsla(0, 0, 1.0f, 1.0f);
  Hsla foreground = zoda::hsla(0, 0, 0.039f, 1.0f);
  Hsla surface = zoda::hsla(0, 0, 1.0f, 1.0f);
  Hsla surface_foreground = zoda::hsla(0, 0, 0.039f, 1.0f);
  Hsla primary = zoda::hsla(0, 0, 0.09f, 1.0f);
  Hsla primary_foreground = zoda::hsla(0, 0, 0.98f, 1.0f);
  Hsla secondary = zoda::hsla(0, 0, 0.898f, 1.0f);
  Hsla secondary_foreground = zoda::hsla(0, 0, 0.09f, 1.0f);
  Hsla muted = zoda::hsla(0, 0, 0.961f, 1.0f);
  Hsla muted_foreground = zoda::hsla(0, 0, 0.451f, 1.0f);
  Hsla accent = zoda::hsla(0, 0, 0.961f, 1.0f);
  Hsla accent_foreground = zoda::hsla(0, 0, 0.09f, 1.0f);
  Hsla destructive = zoda::hsla(0, 0.842f, 0.602f, 1.0f);
  Hsla destructive_foreground = zoda::hsla(0, 0, 0.98f, 1.0f);
  Hsla border = zoda::hsla(0, 0, 0.898f, 1.0f);
  Hsla input = zoda::hsla(0, 0, 0.898f, 1.0f);
  Hsla ring = zoda::hsla(0, 0, 0.639f, 1.0f);
  Hsla selection = default_selection();

  // The kit's one colour set; a dark look is always supplied by whoever writes the theme.
  static ColorTokens light();
  // #55a0fc at 30 % opacity: `light().selection`, and what a colour set read without a
  // selection gets.
  static Hsla default_selection();

  // Bit for bit (0 and -0 differ, a NaN equals the same NaN).
  friend bool operator==(const ColorTokens&, const ColorTokens&) = default;
};
inline constexpr size_t kColorTokenCount = 18;
static_assert(sizeof(ColorTokens) == kColorTokenCount * sizeof(Hsla));

// Corner radii. `full` is a pill radius, not infinity.
struct RadiusTokens {
  Pixels none{0};
  Pixels sm{3};
  Pixels md{6};
  Pixels lg{8};
  Pixels xl{12};
  Pixels full{9999};
  // Numerically: 0 equals -0.
  friend bool operator==(const RadiusTokens& a, const RadiusTokens& b);
};

struct SpacingTokens {
  Pixels xxs{2};
  Pixels xs{4};
  Pixels sm{8};
  Pixels md{12};
  Pixels lg{16};
  Pixels xl{24};
  Pixels xxl{32};
  // Numerically: 0 equals -0.
  friend bool operator==(const SpacingTokens& a, const SpacingTokens& b);
};

// One step of the type scale; the line height is absolute, not a factor.
struct TextStyleToken {
  Pixels size;
  Pixels line_height;
  FontWeight weight;
  friend bool operator==(const TextStyleToken& a, const TextStyleToken& b);
};

struct TypographyTokens {
  SharedString sans = SharedString::from_static(".SystemUIFont");  // the type scale's family
  SharedString mono = SharedString::from_static("Menlo");          // the family of code
  TextStyleToken xs{Pixels(12), Pixels(16), FontWeight{400}};
  TextStyleToken sm{Pixels(14), Pixels(20), FontWeight{400}};
  TextStyleToken md{Pixels(16), Pixels(24), FontWeight{400}};  // the base text size
  TextStyleToken lg{Pixels(18), Pixels(28), FontWeight{400}};
  TextStyleToken xl{Pixels(20), Pixels(28), FontWeight{400}};
  TextStyleToken mono_md{Pixels(13), Pixels(20), FontWeight{400}};  // the size `mono` is set at
  friend bool operator==(const TypographyTokens&, const TypographyTokens&) = default;
};

// Ordered shadow lists; empty by default, so a token shadow draws nothing until a writer fills it.
struct ShadowTokens {
  std::vector<BoxShadow> sm;
  std::vector<BoxShadow> md;
  std::vector<BoxShadow> lg;
  friend bool operator==(const ShadowTokens&, const ShadowTokens&) = default;
};

struct SemanticThemeTokens {
  ColorTokens colors;  // the light set
  RadiusTokens radius;
  SpacingTokens spacing;
  TypographyTokens typography;
  ShadowTokens shadow;
  // Group by group in this order: colours by their bits, lengths and weights numerically, font
  // names by text, shadows element by element.
  friend bool operator==(const SemanticThemeTokens&, const SemanticThemeTokens&) = default;
};

}  // namespace dedo_rive::theme_tokens
