/*
 * Answers each highlight name by linear search, first through the overrides the constructor
 * gathered, then through a constant palette. No method changes the overrides after construction,
 * so `style` keeps no state between calls. A name found in neither place gets no style at all, not
 * a default one.
 */
#include "kit/shell/syntax/syntax_styles.h"

#include <cstdint>

namespace rizi_vivuz::syntax {

namespace {

struct BuiltIn {
  std::string_view segment;
  uint32_t rgb;
};

constexpr BuiltIn kBuiltIn[] = {
    {"type", 0xE5C07B},     {"string", 0x98C379},   {"number", 0xD19A66},
    {"comment", 0x7F848E},  {"keyword", 0xC678DD}, {"boolean", 0xE5C07B},
    {"constant", 0xE5C07B}, {"function", 0x61AFEF}, {"operator", 0x56B6C2},
};

// Without a dot, `find` gives npos and the whole name is kept. The result views the caller's
// characters.
std::string_view first_segment(std::string_view name) { return name.substr(0, name.find('.')); }

}  // namespace

SyntaxStyles::SyntaxStyles(std::vector<std::pair<std::string, zoda::Hsla>> overrides) {
  for (auto& [name, colour] : overrides) {
    bool replaced = false;
    for (auto& kept : overrides_)
      if (kept.first == name) {
        kept.second = colour;
        replaced = true;
      }
    // Names stay unique in `overrides_`, so a lookup may stop at its first match.
    if (!replaced) overrides_.emplace_back(std::move(name), colour);
  }
}

std::optional<zoda::Hsla> SyntaxStyles::built_in(std::string_view name) {
  const std::string_view segment = first_segment(name);
  for (const BuiltIn& b : kBuiltIn)
    if (b.segment == segment) return zoda::color::rgb(b.rgb).to_hsla();
  return std::nullopt;
}

std::optional<zoda::Hsla> SyntaxStyles::override_for(std::string_view name) const {
  for (const auto& [key, colour] : overrides_)
    if (key == name) return colour;
  // The whole-name pass must finish first: with "string" listed before "string.escape", one merged
  // loop would give "string.escape" the colour of "string".
  const std::string_view segment = first_segment(name);
  for (const auto& [key, colour] : overrides_)
    if (key == segment) return colour;
  return std::nullopt;
}

std::optional<zoda::style::HighlightStyle> SyntaxStyles::style(std::string_view name) const {
  std::optional<zoda::Hsla> colour = overrides_.empty() ? std::nullopt : override_for(name);
  if (!colour) colour = built_in(name);
  if (!colour) return std::nullopt;
  zoda::style::HighlightStyle s;
  s.color = *colour;
  return s;
}

}  // namespace rizi_vivuz::syntax
