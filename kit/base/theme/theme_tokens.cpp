/*
 * Supplies the light colours, the translucent selection colour and the equality of the length
 * groups, where a NaN length makes a group unequal even to itself.
 */
#include "kit/base/theme/theme_tokens.h"

namespace dedo_rive::theme_tokens {

namespace {

// Lengths of the scales compare as plain floats, unlike `Pixels`' own total order.
bool same_token_length(Pixels a, Pixels b) { return a.value == b.value; }

}  // namespace

ColorTokens ColorTokens::light() { return ColorTokens{}; }

// The default initialiser of `ColorTokens::selection` calls this, so it must not make a
// ColorTokens itself: that would recurse without end.
Hsla ColorTokens::default_selection() {
  Hsla selection = zoda::color::rgb(0x55a0fc).to_hsla();
  selection.a = 0.3f;  // the alpha replaced, as `alpha(0.3)` would
  return selection;
}

bool operator==(const RadiusTokens& a, const RadiusTokens& b) {
  return same_token_length(a.none, b.none) && same_token_length(a.sm, b.sm) && same_token_length(a.md, b.md) &&
         same_token_length(a.lg, b.lg) && same_token_length(a.xl, b.xl) && same_token_length(a.full, b.full);
}

bool operator==(const SpacingTokens& a, const SpacingTokens& b) {
  return same_token_length(a.xxs, b.xxs) && same_token_length(a.xs, b.xs) && same_token_length(a.sm, b.sm) &&
         same_token_length(a.md, b.md) && same_token_length(a.lg, b.lg) && same_token_length(a.xl, b.xl) &&
         same_token_length(a.xxl, b.xxl);
}

// The weight compares by FontWeight's own operator, outside the plain float rule that the two
// lengths follow.
bool operator==(const TextStyleToken& a, const TextStyleToken& b) {
  return same_token_length(a.size, b.size) && same_token_length(a.line_height, b.line_height) && a.weight == b.weight;
}

}  // namespace dedo_rive::theme_tokens
