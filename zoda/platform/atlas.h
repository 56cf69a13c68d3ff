// The sprite atlas as painting code sees it: tiles of rasterised glyphs, SVG masks and image
// frames, cached under an `AtlasKey`, placed in a few large textures of the renderer. Sprites in
// the scene carry their `AtlasTile`; the renderer asks the atlas for the texture of each sprite
// batch. Implementations guard their own state: the atlas may be used from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "zoda/base/callback.h"
#include "zoda/base/error.h"
#include "zoda/base/geometry.h"
#include "zoda/platform/atlas_tile.h"
#include "zoda/platform/text_system.h"
#include "zoda/base/shared_string.h"

namespace zoda::platform::atlas {

using GlyphKey = text_system::GlyphRenderParams;

// An SVG rasterised at a size in device pixels.
struct SvgKey {
  SharedString path;
  Size<DevicePixels> size;
  friend bool operator==(const SvgKey&, const SvgKey&) = default;
};

// One frame of a decoded image.
struct ImageKey {
  uint64_t image_id = 0;
  uint64_t frame_index = 0;
  friend constexpr bool operator==(const ImageKey&, const ImageKey&) = default;
};

using AtlasKey = std::variant<GlyphKey, SvgKey, ImageKey>;

// The texture kind a key's tile lives in: emoji glyphs and images in colour, subpixel glyphs in
// the subpixel kind, everything else in coverage.
AtlasTextureKind texture_kind(const AtlasKey& key);

// What a tile's producer answers: the size in device pixels and the pixels, rows top to bottom
// without padding, 1 byte a pixel for Monochrome and 4 (B, G, R, A) for Polychrome.
struct AtlasPixels {
  Size<DevicePixels> size;
  std::vector<uint8_t> bytes;
};

// An error, nothing (the key has no pixels) or the pixels.
using AtlasBuildResult = Result<std::optional<AtlasPixels>>;

class PlatformAtlas {
 public:
  virtual ~PlatformAtlas() = default;

  // The key's tile; `build` runs only when the key has none yet. An error or nothing from
  // `build` is answered as is and nothing is stored, so the next request builds again.
  virtual Result<std::optional<AtlasTile>> get_or_insert_with(const AtlasKey& key, FnRef<AtlasBuildResult()> build) = 0;
  // Forgets the key's tile and frees its space.
  virtual void remove(const AtlasKey& key) = 0;
  // Forgets every SVG tile, at every size, whose path begins with `path` component by component
  // ("icons/a" covers "icons/a" and "icons/a/b.svg", not "icons/ab.svg").
  virtual void remove_svg(std::string_view path) = 0;

  // Changes whenever a tile may have been freed: a tile remembered outside the atlas is valid
  // while the generation it was got under is still current.
  uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

 protected:
  // Implementations call this before freeing any tile.
  void bump_generation() { generation_.fetch_add(1, std::memory_order_acq_rel); }

 private:
  std::atomic<uint64_t> generation_{0};
};

// Whether `path` begins with `prefix`, whole components at a time.
bool path_starts_with(std::string_view path, std::string_view prefix);

}  // namespace zoda::platform::atlas

template <>
struct std::hash<zoda::platform::atlas::AtlasKey> {
  size_t operator()(const zoda::platform::atlas::AtlasKey& key) const;
};

namespace zoda {
using platform::atlas::AtlasKey;
using platform::atlas::AtlasPixels;
using platform::atlas::PlatformAtlas;
}  // namespace zoda
