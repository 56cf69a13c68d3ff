// Converted kitty images between frames.
#include "src/vt/image_cache.h"

#include "src/vt/vt.h"
#include "support/siphash.h"

namespace mirvo_app::vt {

// The stamp, the image number and the four numbers of the source rectangle go in as fixed-width
// values in a fixed order, so equal keys hash equally.
size_t ImageKeyHash::operator()(const ImageKey& key) const noexcept {
  support::siphash::SipHasher13 hasher;
  hasher.write_u64(key.stamp);
  hasher.write_u32(key.image);
  hasher.write_u32(key.source.x);
  hasher.write_u32(key.source.y);
  hasher.write_u32(key.source.width);
  hasher.write_u32(key.source.height);
  return size_t(hasher.finish());
}

// Runs the conversion only when the other overload misses; the lambda's references stay valid
// because it is called before this returns.
std::shared_ptr<const zoda::RenderImage> ImageCache::use(const Vt& vt, const PlacedImage& placed) {
  return use(placed, [&] { return vt.image_bgra(placed.image, placed.source); });
}

std::shared_ptr<const zoda::RenderImage> ImageCache::use(const PlacedImage& placed,
                                                         const std::function<std::optional<BgraPixels>()>& convert) {
  ImageKey key{placed.stamp, placed.image, placed.source};
  auto found = images_.find(key);
  if (found != images_.end()) {
    found->second.used = true;
    return found->second.image;
  }
  std::optional<BgraPixels> pixels = convert();
  // Nothing is stored on this path or the next, so a later call converts again instead of finding
  // a cached failure.
  if (!pixels) return nullptr;
  size_t needed = 0;
  // A 100 by 50 image needs 20000 bytes; a product that overflows size_t is refused like a short
  // buffer.
  if (__builtin_mul_overflow(size_t(pixels->width), size_t(pixels->height), &needed) ||
      __builtin_mul_overflow(needed, size_t(4), &needed) || pixels->pixels.size() < needed)
    return nullptr;
  zoda::RenderImage::Frames frames;
  frames.push_back(zoda::ImageFrame{std::move(pixels->pixels), pixels->width, pixels->height, 0, 0, {}});
  auto image = std::make_shared<const zoda::RenderImage>(std::move(frames));
  images_.emplace(key, Entry{image, true});
  return image;
}

// Erasing comes before the flags are reset: the other way round, every entry would look unused and
// be dropped.
void ImageCache::end_frame() {
  std::erase_if(images_, [](const auto& entry) { return !entry.second.used; });
  for (auto& [key, entry] : images_) entry.used = false;
}

zoda::Bounds<zoda::Pixels> placed_bounds(const PlacedImage& placed, zoda::Point<zoda::Pixels> origin,
                                         zoda::Size<zoda::Pixels> cell, float scale_factor) {
  using zoda::Pixels;
  Pixels x = origin.x + cell.width * float(placed.cell.column);
  Pixels y = origin.y + cell.height * float(placed.cell.row);
  if (!placed.virtual_cell) {
    // A scale factor of zero, below zero or NaN counts as 1; at 2, an image 200 device pixels wide
    // covers 100 logical ones.
    float scale = scale_factor > 0 ? scale_factor : 1;
    return {{x, y}, {Pixels(float(placed.size.width) / scale), Pixels(float(placed.size.height) / scale)}};
  }
  // Placeholder images were laid out in the terminal's pixels; scale them to the painted cells.
  float fx = cell.width.value / float(placed.virtual_cell->width);
  // With painted cells 9 wide and a virtual cell width of 10, fx is 0.9, so an image 50 wide is
  // drawn 45 wide.
  float fy = cell.height.value / float(placed.virtual_cell->height);
  return {{x + Pixels(fx * float(placed.offset.x)), y + Pixels(fy * float(placed.offset.y))},
          {Pixels(fx * float(placed.size.width)), Pixels(fy * float(placed.size.height))}};
}

}  // namespace mirvo_app::vt
