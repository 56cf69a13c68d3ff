/*
 * Builds fonts that carry a family and default attributes, and hashes a `Font` so that it can key
 * a hash container. The hash starts from the family and folds in the remaining fields one after
 * another, so their order counts.
 */
#include "zoda/text_system/font.h"

#include <bit>
#include <functional>
#include <string_view>

namespace zoda::text_system {

Font Font::default_font() { return font(SharedString::from_static(".SystemUIFont")); }

Font font(SharedString family) {
  Font f;
  f.family = std::move(family);
  return f;
}

}  // namespace zoda::text_system

namespace {
inline void mix(size_t& h, size_t v) { h = (h ^ v) * 0x100000001b3ull + (h >> 29); }
}  // namespace

size_t std::hash<zoda::text_system::Font>::operator()(const zoda::text_system::Font& font) const {
  size_t h = std::hash<std::string_view>()(font.family.view());
  mix(h, font.features.size());
  for (const auto& feature : font.features) {
    mix(h, std::hash<std::string_view>()(feature.tag.view()));
    mix(h, feature.value);
  }
  // No fallbacks and an empty fallback list compare unequal, so presence is mixed in besides the
  // size.
  mix(h, font.fallbacks.has_value());
  if (font.fallbacks) {
    mix(h, font.fallbacks->size());
    for (const auto& name : *font.fallbacks) mix(h, std::hash<std::string_view>()(name.view()));
  }
  mix(h, std::bit_cast<uint32_t>(font.weight.value));
  mix(h, static_cast<size_t>(font.style));
  return h;
}
