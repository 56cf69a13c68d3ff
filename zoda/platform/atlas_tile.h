// The atlas's tile values: the texture kinds and ids and the tile a sprite carries. Apart from
// the atlas interface (zoda/platform/atlas.h) so that the scene's records name them without it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zoda/base/geometry.h"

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

}  // namespace zoda::platform::atlas

namespace zoda {
using platform::atlas::AtlasTextureId;
using platform::atlas::AtlasTextureKind;
using platform::atlas::AtlasTile;
}  // namespace zoda
