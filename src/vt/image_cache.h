// Converted kitty images kept between frames: an image is converted to BGRA once per
// transmission and source rectangle, and dropped after a frame that did not use it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "src/vt/placement.h"
#include "zoda/assets/assets.h"
#include "zoda/base/geometry.h"

namespace mirvo_app::vt {

class Vt;

struct ImageKey {
  uint64_t stamp = 0;
  uint32_t image = 0;
  ImageRect source;
  friend constexpr bool operator==(const ImageKey&, const ImageKey&) = default;
};
struct ImageKeyHash {
  size_t operator()(const ImageKey& key) const noexcept;
};

class ImageCache {
 public:
  // The converted image of `placed`, converting it on first use; null while its pixels are
  // missing or shorter than declared (asked again next frame). Marks the key used this frame.
  std::shared_ptr<const zoda::RenderImage> use(const Vt& vt, const PlacedImage& placed);
  // The same with the conversion given: what Vt::image_bgra answers for the placed image.
  std::shared_ptr<const zoda::RenderImage> use(const PlacedImage& placed,
                                               const std::function<std::optional<BgraPixels>()>& convert);
  // Drops every image not used since the previous call.
  void end_frame();
  size_t size() const { return images_.size(); }

 private:
  struct Entry {
    std::shared_ptr<const zoda::RenderImage> image;
    bool used = false;
  };
  std::unordered_map<ImageKey, Entry, ImageKeyHash> images_;
};

// Where `placed` is drawn, in logical pixels, for a grid at `origin` whose cells measure `cell`
// logical pixels, in a window of `scale_factor` device pixels per logical pixel.
zoda::Bounds<zoda::Pixels> placed_bounds(const PlacedImage& placed, zoda::Point<zoda::Pixels> origin,
                                         zoda::Size<zoda::Pixels> cell, float scale_factor);

}  // namespace mirvo_app::vt
