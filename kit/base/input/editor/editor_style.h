// The colours of a text field and its highlight-style resolver. A colour whose alpha is exactly
// 0 counts as unset; `resolved` fills the unset ones from the kit theme's colour tokens.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "kit/base/input/editor/highlighter.h"
#include "zoda/base/callback.h"
#include "zoda/base/color.h"

namespace zoda::element::any_element {
class AnyElement;
}

namespace dedo_rive::theme_tokens {
struct ColorTokens;
}

namespace dedo_rive::input {

// The one shared `NoHighlightStyles`.
std::shared_ptr<const HighlightStyleResolver> shared_no_highlight_styles();

// Builds the fold marker of a buffer line in the gutter (folded or not).
using FoldIconBuilder = zoda::Callback<zoda::element::any_element::AnyElement(size_t buffer_line, bool folded) const>;

struct InputEditorStyle {
  // Diagnostics of severity 1, 2, 3 and above, and without severity.
  zoda::Hsla error_color;
  zoda::Hsla warning_color;
  zoda::Hsla info_color;
  zoda::Hsla diagnostic_color;
  zoda::Hsla foreground;           // theme foreground
  zoda::Hsla muted_color;          // theme muted_foreground
  zoda::Hsla gutter_background;    // theme surface
  zoda::Hsla indent_guide_color;   // theme border
  zoda::Hsla selection_color;      // theme accent at alpha 0.4
  zoda::Hsla cursor_color;         // the resolved foreground
  std::shared_ptr<const FoldIconBuilder> fold_icon;  // UI thread only
  std::shared_ptr<const HighlightStyleResolver> highlight_styles = shared_no_highlight_styles();
  std::optional<zoda::Hsla> whitespace_color;  // none: the text element uses `muted_color`
  std::optional<zoda::Hsla> active_line_background;
  std::optional<zoda::Hsla> gutter_background_override;

  // Alpha exactly 0.
  static bool is_unset(const zoda::Hsla& color) { return color.a == 0.0f; }

  // A copy with every unset colour that has a theme fallback filled from `theme`; set colours,
  // the resolver and the fold icon are kept as they are.
  InputEditorStyle resolved(const theme_tokens::ColorTokens& theme) const;
};

}  // namespace dedo_rive::input
