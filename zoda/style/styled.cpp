// The hand-written methods of the vocabulary: the ellipsis methods (a static "…", so setting it
// allocates nothing), the shadow presets and the font family.
#include "zoda/style/styled.h"

#include "zoda/base/box.h"
#include "zoda/base/error.h"
#include "zoda/style/style.h"
#include "zoda/style/styled_reflection.h"

namespace zoda::styled {

void set_font_family(style::StyleRefinement& style, SharedString family) { style.text.font_family = std::move(family); }

}  // namespace zoda::styled

namespace zoda::styled_ops {

namespace {

using style::BoxShadow;
using style::TextOverflow;

// Assigning the whole optional replaces an earlier cut and its marker together, so the last
// ellipsis method in a chain wins.
void set_ellipsis(StyleRefinement& s, TextOverflow::Kind kind) {
  s.text.text_overflow = TextOverflow{kind, SharedString::from_static("\u2026")};
}

// Lightness 0 makes the shadow black and `alpha` alone sets its strength; it falls straight down,
// as the x offset is fixed at 0.
BoxShadow black_shadow(float alpha, float y, float blur, float spread) {
  return BoxShadow{color::hsla(0, 0, 0, alpha), {px(0), px(y)}, px(blur), px(spread), false};
}

}  // namespace

void text_ellipsis(StyleRefinement& s) { set_ellipsis(s, TextOverflow::Kind::Truncate); }
void text_ellipsis_start(StyleRefinement& s) { set_ellipsis(s, TextOverflow::Kind::TruncateStart); }
void text_ellipsis_middle(StyleRefinement& s) { set_ellipsis(s, TextOverflow::Kind::TruncateMiddle); }

// Sets an empty list rather than leaving the field unset: an unset field would let the shadows of
// an earlier refinement stay.
void shadow_none(StyleRefinement& s) { s.box_shadow.emplace(); }
void shadow_2xs(StyleRefinement& s) { s.box_shadow = std::vector{black_shadow(0.05f, 1, 0, 0)}; }
void shadow_xs(StyleRefinement& s) { s.box_shadow = std::vector{black_shadow(0.05f, 1, 2, 0)}; }
void shadow_sm(StyleRefinement& s) {
  // The assignment replaces the whole list, so presets do not add up: `shadow_sm` after
  // `shadow_lg` leaves two shadows, not four.
  s.box_shadow = std::vector{black_shadow(0.1f, 1, 3, 0), black_shadow(0.1f, 1, 2, -1)};
}
void shadow_md(StyleRefinement& s) {
  s.box_shadow = std::vector{black_shadow(0.1f, 4, 6, -1), black_shadow(0.1f, 2, 4, -2)};
}
void shadow_lg(StyleRefinement& s) {
  s.box_shadow = std::vector{black_shadow(0.1f, 10, 15, -3), black_shadow(0.1f, 4, 6, -4)};
}
void shadow_xl(StyleRefinement& s) {
  s.box_shadow = std::vector{black_shadow(0.1f, 20, 25, -5), black_shadow(0.1f, 8, 10, -6)};
}
void shadow_2xl(StyleRefinement& s) { s.box_shadow = std::vector{black_shadow(0.25f, 25, 50, -12)}; }

}  // namespace zoda::styled_ops

namespace zoda::styled_reflection {

Box FunctionReflection::invoke(Box value) const {
  if (!value.is<style::StyleRefinement>()) {
    // Empties the box before the fatal report, so the rejected value is already released by then.
    value = Box();
    fatal("Type mismatch in reflection wrapper");
  }
  // Moves the refinement out; the old box keeps a moved-from value until it is emptied below,
  // after the result has its own box.
  style::StyleRefinement refinement = std::move(value.downcast<style::StyleRefinement>());
  function(refinement);
  Box result = Box::make<style::StyleRefinement>(std::move(refinement));
  value = Box();
  return result;
}

style::StyleRefinement FunctionReflection::invoke(style::StyleRefinement value) const {
  // The lambda passes a `Box`, which selects the overload above, so this one does not call itself.
  return invoke_reflected<style::StyleRefinement>([this](Box boxed) { return invoke(std::move(boxed)); },
                                                  std::move(value));
}

}  // namespace zoda::styled_reflection
