// The renderer's sprite atlas: monochrome tiles (one coverage byte a pixel, stored in all four
// channels of a BGRA texture and read as alpha) and polychrome tiles (BGRA) in lists of textures
// of at least 1024 a side, each texture cut by a bucketed shelf allocator. Tiles stay until their
// key is removed; a texture goes when its last tile does, and its slot is reused.
//
// Any thread may insert and remove tiles: pixels wait in CPU memory until the renderer's next
// frame uploads them (`flush`, with the GL context current), so no GL work happens off the UI
// thread. One mutex guards everything, and a tile's producer runs under it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "zoda/platform/atlas.h"
#include "zoda_gl/shelf_allocator.h"

namespace zoda_gl::device {
class Device;
}

namespace zoda_gl::atlas {

using zoda::AtlasKey;
using zoda::AtlasTextureId;
using zoda::AtlasTextureKind;
using zoda::AtlasTile;

// A texture as the renderer binds it.
struct GlTexture {
  uint32_t name = 0;
  int32_t width = 0;
  int32_t height = 0;
};

inline constexpr int32_t MIN_TEXTURE_SIZE = 1024;
// Colour texels take four bytes: a colour texture starts at a quarter of the area, the same
// megabyte as a coverage texture (the few pictures of an interface need no more).
inline constexpr int32_t MIN_POLYCHROME_TEXTURE_SIZE = 512;

class GlAtlas final : public zoda::PlatformAtlas {
 public:
  // `max_texture_size`: the device's largest texture side.
  explicit GlAtlas(int32_t max_texture_size = 16384);
  ~GlAtlas() override;

  zoda::Result<std::optional<AtlasTile>> get_or_insert_with(const AtlasKey& key,
                                                            zoda::FnRef<zoda::platform::atlas::AtlasBuildResult()> build) override;
  void remove(const AtlasKey& key) override;
  void remove_svg(std::string_view path) override;

  // The texture of a sprite batch, or nothing when its slot is empty, out of range or not yet
  // flushed.
  std::optional<GlTexture> texture(AtlasTextureId id) const;
  // With the device's context current: makes new textures, uploads waiting pixels and deletes
  // the textures of emptied slots. Answers the generation the textures now show: a later change
  // of generation means a tile drawn before may have been replaced.
  uint64_t flush(device::Device* device);

  // Lowers the largest texture side to the device's, for an atlas made before its device.
  void limit_texture_size(int32_t max_texture_size);

  // Copies into `into` the coverage of a monochrome tile still waiting for its upload, one byte a
  // pixel, row by row: what a window draws its text from before its first GL frame. False once
  // the tile is uploaded, and for a tile of another kind.
  bool waiting_coverage(const AtlasTile& tile, std::vector<uint8_t>& into) const;

  // The size of the texture in a slot, flushed or not.
  std::optional<zoda::Size<zoda::DevicePixels>> texture_size(AtlasTextureId id) const;
  size_t tile_count() const;

 private:
  struct Texture {
    AtlasTextureId id;
    uint64_t serial;  // tells a texture from a later one in the same slot
    BucketedShelfAllocator allocator;
    uint32_t live_keys = 0;
    uint32_t gl_name = 0;  // 0 until flushed
  };
  struct TextureList {
    std::vector<std::optional<Texture>> textures;
    std::vector<uint32_t> free_list;  // a stack of emptied slots
  };
  struct Upload {
    AtlasTextureKind kind;
    uint32_t slot;
    uint64_t serial;
    zoda::Bounds<zoda::DevicePixels> rect;
    size_t offset;  // into staging_
  };

  TextureList& list_for(AtlasTextureKind kind);
  const TextureList* list_for(AtlasTextureKind kind) const;
  zoda::Result<AtlasTile> insert(AtlasTextureKind kind, zoda::Size<zoda::DevicePixels> size, const std::vector<uint8_t>& bytes);
  void remove_tile(const AtlasTile& tile);

  mutable std::mutex mutex_;
  int32_t max_texture_size_;
  uint64_t next_serial_ = 1;
  TextureList monochrome_;
  TextureList polychrome_;
  std::unordered_map<AtlasKey, AtlasTile> tiles_;
  std::vector<Upload> uploads_;
  std::vector<uint8_t> staging_;
  std::vector<uint32_t> doomed_;  // GL textures of emptied slots
  device::Device* device_ = nullptr;
};

}  // namespace zoda_gl::atlas

namespace zoda_gl {
using atlas::GlAtlas;
using atlas::GlTexture;
}  // namespace zoda_gl
