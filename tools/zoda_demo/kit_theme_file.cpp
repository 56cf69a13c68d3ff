/*
 * Turns a palette's JSON text into SemanticThemeTokens. `read_file` loads the text and hands it to
 * `read_text`, which parses it whole, then walks the top-level members and sends each known one
 * through `read_member` to its group's reader. The first failure ends the reading, so a
 * half-filled result never reaches the caller. `read_file` puts the path before errors in the
 * content, but passes on `read_text_file`'s own message as it is.
 */
#include "tools/zoda_demo/kit_theme_file.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "tools/zoda_demo/text_file.h"

namespace zoda_demo::kit_theme_file {

namespace {

using dedo_rive::theme_tokens::Source;
using dedo_rive::theme_tokens::TokenError;
using support::json::Member;
using support::json::ParseError;
using support::json::Value;
namespace tokens = dedo_rive::theme_tokens;

// The values index both `kGroupNames` and `seen`, so the two lists must keep the same order and
// kGroupCount must stay last.
enum Group : uint8_t { kColors, kRadius, kSpacing, kTypography, kShadow, kGroupCount };
constexpr std::string_view kGroupNames[kGroupCount] = {"colors", "radius", "spacing", "typography", "shadow"};

TokenError placed(ParseError e) { return TokenError{std::move(e.message), e.pos}; }

// Reads one group from its member's value into `out`; its error otherwise.
template <class T>
std::optional<TokenError> read_group(T& out, const Value& v, TokenResult<T> (*read)(const Value&, Source)) {
  TokenResult<T> group = read(v, Source::Text);
  if (!group) return std::move(group.error());
  // Assigned only after a successful read, so a failed group leaves `out` as it was.
  out = std::move(*group);
  return std::nullopt;
}

std::optional<TokenError> read_member(SemanticThemeTokens& out, Group group, const Value& v) {
  switch (group) {
    case kColors: return read_group(out.colors, v, tokens::read_color_tokens);
    case kRadius: return read_group(out.radius, v, tokens::read_radius_tokens);
    case kSpacing: return read_group(out.spacing, v, tokens::read_spacing_tokens);
    case kTypography: return read_group(out.typography, v, tokens::read_typography_tokens);
    case kShadow: return read_group(out.shadow, v, tokens::read_shadow_tokens);
    case kGroupCount: break;
  }
  return std::nullopt;
}

}  // namespace

TokenResult<SemanticThemeTokens> read_text(std::string_view text) {
  TokenResult<Value> file = tokens::parse_token_text(text);
  if (!file) return std::unexpected(std::move(file.error()));
  const Value::Object* members = file->as_object();
  if (!members) return std::unexpected(placed(support::json::invalid_type(*file, "struct Palette")));
  SemanticThemeTokens out;
  bool seen[kGroupCount] = {};
  for (const Member& m : *members) {
    // Ends at the group's index, or at kGroupCount for an unknown key: "spacing" stops at 2, which
    // is kSpacing.
    size_t g = 0;
    while (g < kGroupCount && kGroupNames[g] != m.key) ++g;
    if (g == kGroupCount) continue;
    if (seen[g]) return std::unexpected(placed(support::json::duplicate_field(m)));
    seen[g] = true;
    if (std::optional<TokenError> e = read_member(out, Group(g), m.value)) return std::unexpected(std::move(*e));
  }
  // Checked after the loop because the members may come in any order.
  if (!seen[kColors]) return std::unexpected(placed(support::json::missing_field(*file, kGroupNames[kColors])));
  return out;
}

std::expected<SemanticThemeTokens, std::string> read_file(const std::string& path) {
  std::expected<std::string, std::string> text = read_text_file(path);
  if (!text) return std::unexpected(std::move(text.error()));
  TokenResult<SemanticThemeTokens> read = read_text(*text);
  if (!read) return std::unexpected(path + ": " + read.error().to_string());
  return std::move(*read);
}

}  // namespace zoda_demo::kit_theme_file
