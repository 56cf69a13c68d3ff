// Converted kitty images between frames.
#include "src/vt/image_cache.h"

#include "src/vt/vt.h"

namespace mirvo_app::vt {

size_t ImageKeyHash::operator()(const ImageKey& key) const noexcept {
  return std::hash<uint64_t>()(key.stamp ^ (uint64_t(key.image) << 32) ^ key.source.x ^ (uint64_t(key.source.y) << 16));
}

std::shared_ptr<const zoda::RenderImage> ImageCache::use(const Vt&, const PlacedImage&) { return nullptr; }

void ImageCache::end_frame() { images_.clear(); }

zoda::Bounds<zoda::Pixels> placed_bounds(const PlacedImage&, zoda::Point<zoda::Pixels>, zoda::Size<zoda::Pixels>,
                                         float) {
  return {};
}

}  // namespace mirvo_app::vt
