// The JSON form of the theme tokens: every token group, a shadow, the appearance and the partial
// text style a script may give per type step.
//
// A group is an object whose keys are matched exactly (unknown keys are skipped with their whole
// value, a known key given twice is refused), or an array of its values in declaration order.
// Colours are "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" texts, numbers become the nearest 32-bit
// float, font names are kept as given. A read gives the whole group or its first error, never a
// part of it.
//
// Values are read either as they stood in a JSON text (`Source::Text`: errors carry the line and
// column where reading stopped, and an array with too many values is "trailing characters", as
// the text reader words it) or as a value made in memory (`Source::Value`: no position, and typed
// wording throughout). The containers around the groups (a palette file, a script's theme) belong
// to their readers, which read each group from their parsed text with `Source::Text`.
//
//   auto colors = theme_tokens::from_text(text, theme_tokens::read_color_tokens);
//   if (!colors) log(colors.error().to_string());  // "missing field `ring` at line 3 column 1"
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/theme/theme.h"
#include "kit/base/theme/theme_tokens.h"
#include "support/json.h"

namespace dedo_rive::theme_tokens {

enum class Source : uint8_t { Text, Value };

struct TokenError {
  std::string message;
  std::optional<support::json::Pos> pos;  // where reading stopped in the text; none for values
  // The message, then " at line L column C" when there is a position.
  std::string to_string() const;
  friend bool operator==(const TokenError&, const TokenError&) = default;
};

template <class T>
using TokenResult = std::expected<T, TokenError>;

// A script's override of one type step: each part optional; absent or null leaves it unset.
struct TextStyleOverride {
  std::optional<Pixels> size;
  std::optional<Pixels> line_height;
  std::optional<FontWeight> weight;
  friend bool operator==(const TextStyleOverride&, const TextStyleOverride&) = default;
};

// A colour set may stop after `ring`; `selection` then takes `ColorTokens::default_selection`.
[[nodiscard]] TokenResult<ColorTokens> read_color_tokens(const support::json::Value& v, Source from);
[[nodiscard]] TokenResult<RadiusTokens> read_radius_tokens(const support::json::Value& v, Source from);
[[nodiscard]] TokenResult<SpacingTokens> read_spacing_tokens(const support::json::Value& v, Source from);
[[nodiscard]] TokenResult<TextStyleToken> read_text_style_token(const support::json::Value& v, Source from);
[[nodiscard]] TokenResult<TypographyTokens> read_typography_tokens(const support::json::Value& v, Source from);
[[nodiscard]] TokenResult<ShadowTokens> read_shadow_tokens(const support::json::Value& v, Source from);
// color, offset ({x, y} or [x, y]), blur_radius, spread_radius, inset.
[[nodiscard]] TokenResult<BoxShadow> read_box_shadow(const support::json::Value& v, Source from);
// "light" or "dark", or an object whose one key is either name with null as its value.
[[nodiscard]] TokenResult<theme::ThemeAppearance> read_appearance(const support::json::Value& v, Source from);
// An object only; unknown keys are skipped, a repeated key is refused.
[[nodiscard]] TokenResult<TextStyleOverride> read_text_style_override(const support::json::Value& v, Source from);

// `text` holding one JSON value (white space around it allowed), parsed and read as text.
[[nodiscard]] TokenResult<support::json::Value> parse_token_text(std::string_view text);
template <class T>
[[nodiscard]] TokenResult<T> from_text(std::string_view text, TokenResult<T> (*read)(const support::json::Value&, Source)) {
  TokenResult<support::json::Value> value = parse_token_text(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return read(*value, Source::Text);
}

}  // namespace dedo_rive::theme_tokens
