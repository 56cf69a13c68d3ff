/*
 * Picks the texture kind for an atlas key, tests path prefixes by whole components and hashes
 * keys. The kind and the hash both branch on which alternative the variant holds, so a new
 * alternative has to be handled in both.
 */
#include "zoda/platform/atlas.h"

#include <functional>

namespace zoda::platform::atlas {

AtlasTextureKind texture_kind(const AtlasKey& key) {
  if (const GlyphKey* glyph = std::get_if<GlyphKey>(&key)) {
    if (glyph->is_emoji) return AtlasTextureKind::Polychrome;
    if (glyph->subpixel_rendering) return AtlasTextureKind::Subpixel;
    return AtlasTextureKind::Monochrome;
  }
  if (std::holds_alternative<SvgKey>(key)) return AtlasTextureKind::Monochrome;
  return AtlasTextureKind::Polychrome;
}

bool path_starts_with(std::string_view path, std::string_view prefix) {
  while (prefix.size() > 1 && prefix.back() == '/') prefix.remove_suffix(1);
  if (prefix.empty()) return true;
  if (!path.starts_with(prefix)) return false;
  // With the prefix icons/a, index 7 of icons/ab.svg is b, so it fails. The last test serves the
  // prefix /, which the loop leaves whole.
  return path.size() == prefix.size() || path[prefix.size()] == '/' || prefix.back() == '/';
}

}  // namespace zoda::platform::atlas

size_t std::hash<zoda::platform::atlas::AtlasKey>::operator()(const zoda::platform::atlas::AtlasKey& key) const {
  using namespace zoda::platform::atlas;
  size_t h = key.index() * 0x9e3779b97f4a7c15ull;
  if (const GlyphKey* glyph = std::get_if<GlyphKey>(&key)) return h ^ std::hash<GlyphKey>()(*glyph);
  if (const SvgKey* svg = std::get_if<SvgKey>(&key)) {
    // Width fills the high half, so 16 by 32 and 32 by 16 differ.
    size_t size = uint64_t(uint32_t(svg->size.width.value)) << 32 | uint32_t(svg->size.height.value);
    return h ^ std::hash<zoda::SharedString>()(svg->path) ^ (size * 0xff51afd7ed558ccdull);
  }
  const ImageKey& image = std::get<ImageKey>(key);
  return h ^ (image.image_id * 0xc4ceb9fe1a85ec53ull) ^ (image.frame_index + 0x632be59bd9b4e019ull);
}
