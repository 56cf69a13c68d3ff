/*
 * Resolves a style against theme tokens by filling a copy, so the caller's style keeps its unset
 * colours and can be resolved again with another theme.
 */
#include "kit/base/input/editor/editor_style.h"

#include "kit/base/theme/theme_tokens.h"

namespace dedo_rive::input {

namespace {

void editor_style_fill(zoda::Hsla& color, const zoda::Hsla& fallback) {
  if (InputEditorStyle::is_unset(color)) color = fallback;
}

}  // namespace

std::shared_ptr<const HighlightStyleResolver> shared_no_highlight_styles() {
  static const std::shared_ptr<const HighlightStyleResolver> none = std::make_shared<NoHighlightStyles>();
  return none;
}

InputEditorStyle InputEditorStyle::resolved(const theme_tokens::ColorTokens& theme) const {
  InputEditorStyle out = *this;
  editor_style_fill(out.foreground, theme.foreground);
  editor_style_fill(out.muted_color, theme.muted_foreground);
  editor_style_fill(out.gutter_background, theme.surface);
  editor_style_fill(out.indent_guide_color, theme.border);
  zoda::Hsla selection = theme.accent;
  selection.a = 0.4f;
  editor_style_fill(out.selection_color, selection);
  // Runs after foreground is filled and reads the copy, so an unset cursor takes the final text
  // colour; taken from the original, it could stay at alpha 0.
  editor_style_fill(out.cursor_color, out.foreground);
  return out;
}

}  // namespace dedo_rive::input
