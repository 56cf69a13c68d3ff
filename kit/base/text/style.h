// The resolved look of a rich text view: colours from the theme's tokens, refinements for code
// blocks and tables, the inline code highlight, a per-level heading refinement, the gap between
// blocks and whether the theme is dark. Compared every frame; only a changed style re-measures.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "kit/base/text/shared_fn.h"
#include "zoda/base/color.h"
#include "zoda/style/style.h"

namespace dedo_rive::theme {
struct Theme;
}
namespace dedo_rive::theme_tokens {
struct ColorTokens;
}

namespace dedo_rive::text::style {

using zoda::Hsla;
using zoda::HighlightStyle;
using zoda::StyleRefinement;

using HeadingRefinement = SharedFnPtr<StyleRefinement(uint8_t level)>;

struct TextViewStyle {
  float block_gap = 0.75f;  // rems below every block but the last
  Hsla foreground;
  Hsla muted_foreground;
  Hsla primary;
  Hsla selection;
  Hsla accent;
  Hsla border;
  HeadingRefinement heading;  // shared by copies; never null
  StyleRefinement code_block;
  StyleRefinement table;
  StyleRefinement table_header;
  StyleRefinement table_cell;
  HighlightStyle inline_code;
  std::optional<Hsla> surface_fill;  // the theme's surface colour when absent
  bool dark = false;

  // The style of the light colour tokens.
  TextViewStyle();
  static TextViewStyle from_colors(const theme_tokens::ColorTokens& colors, bool dark);
  static TextViewStyle from_theme(const theme::Theme& theme);

  // This style under a text colour inherited from the surroundings: the foreground becomes it;
  // a far lighter or darker one also replaces the palette and flips `dark`.
  TextViewStyle on_text_color(Hsla text_color) const;
  // The heading's refinement for a level (empty without a callback).
  StyleRefinement heading_refinement(uint8_t level) const;

  struct Blank {};
  explicit TextViewStyle(Blank) {}

  // Field by field in declaration order; colours bit for bit; headings by what they give for
  // levels 1 to 6.
  friend bool operator==(const TextViewStyle& a, const TextViewStyle& b);
};

// The OKLab lightness of a colour, from its linearised sRGB channels.
float oklab_lightness(Hsla color);

}  // namespace dedo_rive::text::style

namespace dedo_rive::text {
using style::TextViewStyle;
}  // namespace dedo_rive::text
