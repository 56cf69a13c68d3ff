// The sprite atlas as painting code sees it: tiles of rasterised glyphs, SVG masks and image
// frames, cached under an `AtlasKey`, placed in a few large textures of the renderer. Sprites in
// the scene carry their `AtlasTile`; the renderer asks the atlas for the texture of each sprite
// batch. Implementations guard their own state: the atlas may be used from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "zoda/callback.h"
#include "zoda/error.h"
#include "zoda/geometry.h"
#include "zoda/platform/text_system.h"
#include "zoda/shared_string.h"

namespace zoda::platform::atlas {

// Monochrome: one 8-bit coverage channel. Polychrome: 8-bit BGRA. Subpixel is declared for the
// record layout only; no atlas of this system provides it.
enum class AtlasTextureKind : uint32_t { Monochrome = 0, Polychrome = 1, Subpixel = 2 };

// A texture's slot in its kind's list. Slots are reused, so an id may later name another texture.
struct AtlasTextureId {
  uint32_t index = 0;
  AtlasTextureKind kind = AtlasTextureKind::Monochrome;
  friend constexpr bool operator==(AtlasTextureId, AtlasTextureId) = default;
};

// Where a sprite's pixels lie: the texture, the allocation inside it and the rectangle in device
// pixels (the allocation's top-left corner and the requested size). 32 bytes, as the GPU reads it.
struct AtlasTile {
  AtlasTextureId texture_id;
  uint32_t tile_id = 0;
  uint32_t padding = 0;
  Bounds<DevicePixels> bounds;
  friend constexpr bool operator==(const AtlasTile&, const AtlasTile&) = default;
};

static_assert(sizeof(AtlasTile) == 32);
static_assert(offsetof(AtlasTile, tile_id) == 8);
static_assert(offsetof(AtlasTile, bounds) == 16);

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
using platform::atlas::AtlasTextureId;
using platform::atlas::AtlasTextureKind;
using platform::atlas::AtlasTile;
using platform::atlas::PlatformAtlas;
}  // namespace zoda
