/*
 * Stands in for real windows by counting frames and primitives instead of showing them. The atlas
 * behind it answers each key with a tile that has an id and a size, so painting can fill a scene
 * as usual, and a scene handed to draw() leaves nothing behind but two numbers.
 */
#include "zoda_linux/offscreen_window.h"

#include <mutex>
#include <unordered_map>

#include "zoda/platform/atlas.h"
#include "zoda/scene/scene.h"

namespace zoda_linux::offscreen_window {

namespace {

// Tiles with their sizes and no pixels: every tile has a slot of its own in texture 0.
class SizesOnlyAtlas final : public zoda::PlatformAtlas {
 public:
  zoda::Result<std::optional<zoda::AtlasTile>> get_or_insert_with(
      const zoda::AtlasKey& key, zoda::FnRef<zoda::platform::atlas::AtlasBuildResult()> build) override {
    // The mutex stays locked while `build` runs, so a builder must not call into this atlas again:
    // std::mutex is not recursive.
    std::lock_guard lock(mutex_);
    if (auto found = tiles_.find(key); found != tiles_.end()) return found->second;
    zoda::platform::atlas::AtlasBuildResult built = build();
    if (!built) return std::unexpected(std::move(built.error()));
    // An empty build result is passed on without being stored, so the next request for the same
    // key runs the builder again.
    if (!*built) return std::nullopt;
    zoda::AtlasTile tile;
    tile.texture_id = {0, zoda::platform::atlas::texture_kind(key)};
    tile.tile_id = ++next_tile_;
    tile.bounds = {{zoda::DevicePixels(0), zoda::DevicePixels(0)}, (*built)->size};
    tiles_.emplace(key, tile);
    return tile;
  }
  void remove(const zoda::AtlasKey& key) override {
    bump_generation();
    std::lock_guard lock(mutex_);
    tiles_.erase(key);
  }
  void remove_svg(std::string_view path) override {
    bump_generation();
    std::lock_guard lock(mutex_);
    std::erase_if(tiles_, [&](const auto& entry) {
      // Keys of other kinds give a null pointer here and keep their tiles.
      const auto* svg = std::get_if<zoda::platform::atlas::SvgKey>(&entry.first);
      return svg && zoda::platform::atlas::path_starts_with(svg->path.view(), path);
    });
  }

 private:
  std::mutex mutex_;
  std::unordered_map<zoda::AtlasKey, zoda::AtlasTile> tiles_;
  uint32_t next_tile_ = 0;
};

}  // namespace

OffscreenWindow::OffscreenWindow(zoda::platform::WindowParams params)
    : bounds_(params.bounds), title_(params.title.value_or("")), atlas_(std::make_shared<SizesOnlyAtlas>()) {}

OffscreenWindow::~OffscreenWindow() = default;

void OffscreenWindow::draw(const zoda::Scene& scene) {
  ++frames_drawn_;
  last_primitives_ = scene.primitive_count();
}

zoda::Result<zoda::RgbaImage> OffscreenWindow::render_to_image(const zoda::Scene&) {
  return zoda::err(zoda::Errc::no_frame_rendered, "an offscreen window rasterises no frames");
}

void OffscreenWindow::resize(Size<Pixels> content_size) {
  bounds_.size = content_size;
  // The scale passed on is the constant that scale_factor() reports.
  if (resized_) resized_(content_size, 1.0f);
}

}  // namespace zoda_linux::offscreen_window
