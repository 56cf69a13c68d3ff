/*
 * Builds the style of a text view from colour tokens and adapts it to a text colour given from
 * outside. The default constructor and from_theme both go through from_colors, which fills in a
 * Blank style. on_text_color works on a copy and uses oklab_lightness to choose between changing
 * the foreground alone and replacing the palette with shades of the new colour. Equality goes by
 * values, not by the identity of the heading callback.
 */
#include "kit/base/text/style.h"

#include <algorithm>
#include <cmath>

#include "kit/base/theme/theme.h"
#include "kit/base/theme/theme_tokens.h"

namespace dedo_rive::text::style {

namespace {

// from_colors stores this so that heading is set even when no callback is supplied.
HeadingRefinement empty_heading() {
  return make_shared_fn<StyleRefinement(uint8_t)>([](uint8_t) { return StyleRefinement(); });
}

Hsla with_alpha_factor(Hsla color, float factor) {
  color.a *= std::clamp(factor, 0.0f, 1.0f);
  return color;
}

float linearise(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

}  // namespace

TextViewStyle::TextViewStyle() : TextViewStyle(from_colors(theme_tokens::ColorTokens::light(), false)) {}

// Starts from Blank because the default constructor delegates here and would otherwise recurse
// without end.
TextViewStyle TextViewStyle::from_colors(const theme_tokens::ColorTokens& colors, bool dark) {
  TextViewStyle s = TextViewStyle(TextViewStyle::Blank{});
  s.foreground = colors.foreground;
  s.muted_foreground = colors.muted_foreground;
  s.primary = colors.primary;
  s.selection = colors.selection;
  s.accent = colors.accent;
  s.border = colors.border;
  s.heading = empty_heading();
  s.inline_code.background_color = colors.accent;
  s.dark = dark;
  return s;
}

TextViewStyle TextViewStyle::from_theme(const theme::Theme& theme) {
  return from_colors(theme.tokens.colors, theme.appearance == theme::ThemeAppearance::Dark);
}

StyleRefinement TextViewStyle::heading_refinement(uint8_t level) const {
  return heading ? (*heading)(level) : StyleRefinement();
}

TextViewStyle TextViewStyle::on_text_color(Hsla text_color) const {
  TextViewStyle s = *this;
  s.foreground = text_color;
  // Measured against this style's own foreground, since s already holds the new one. Black to
  // white differs by about 1 and passes; black to a grey of lightness 0.5 does not.
  if (std::fabs(oklab_lightness(text_color) - oklab_lightness(foreground)) > 0.6f) {
    s.muted_foreground = with_alpha_factor(text_color, 0.7f);
    s.primary = text_color;
    s.selection = with_alpha_factor(text_color, 0.25f);
    s.accent = with_alpha_factor(text_color, 0.12f);
    s.border = with_alpha_factor(text_color, 0.2f);
    s.inline_code.background_color = with_alpha_factor(text_color, 0.12f);
    s.table_header.text.color = text_color;
    s.table_header.background = zoda::style::Fill{zoda::Background::from(with_alpha_factor(text_color, 0.12f))};
    s.dark = !dark;
    // Fully transparent, so a table's frame lets the surroundings show through instead of painting
    // the theme's surface.
    s.surface_fill = Hsla{0, 0, 0, 0};
  }
  return s;
}

bool operator==(const TextViewStyle& a, const TextViewStyle& b) {
  if (!(a.block_gap == b.block_gap && a.foreground == b.foreground && a.muted_foreground == b.muted_foreground &&
        a.primary == b.primary && a.selection == b.selection && a.accent == b.accent && a.border == b.border)) {
    return false;
  }
  // Separately built styles hold different callbacks, so a mismatch here is settled by what they
  // return.
  if (a.heading != b.heading) {
    for (uint8_t level = 1; level <= 6; ++level) {
      if (!(a.heading_refinement(level) == b.heading_refinement(level))) return false;
    }
  }
  return a.code_block == b.code_block && a.table == b.table && a.table_header == b.table_header &&
         a.table_cell == b.table_cell && a.inline_code == b.inline_code && a.surface_fill == b.surface_fill &&
         a.dark == b.dark;
}

float oklab_lightness(Hsla color) {
  // The weights below apply to linear light, so the sRGB channels are linearised first.
  zoda::Rgba rgb = color.to_rgb();
  float r = linearise(rgb.r), g = linearise(rgb.g), b = linearise(rgb.b);
  float l = 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b;
  float m = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
  float s = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
  float l_ = std::cbrt(l), m_ = std::cbrt(m), s_ = std::cbrt(s);
  return 0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_;
}

}  // namespace dedo_rive::text::style
