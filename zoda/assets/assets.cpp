/*
 * Numbers decoded images from one atomic counter and answers per-frame queries, where an index
 * past the last frame yields a fallback value instead of an out-of-range read.
 */
#include "zoda/assets/assets.h"

#include <atomic>

namespace zoda::assets {

namespace {
std::atomic<uint64_t> g_next_image_id{0};
}

RenderImage::RenderImage(Frames frames, float scale_factor)
    : id_(g_next_image_id.fetch_add(1, std::memory_order_seq_cst)), scale_factor_(scale_factor), frames_(std::move(frames)) {}

Size<DevicePixels> RenderImage::size(size_t index) const {
  if (index >= frames_.size()) return {};
  const ImageFrame& frame = frames_[index];
  return {DevicePixels{int32_t(frame.width)}, DevicePixels{int32_t(frame.height)}};
}

Size<Pixels> RenderImage::render_size(size_t index) const {
  if (index >= frames_.size()) return {};
  const ImageFrame& frame = frames_[index];
  // At scale factor 2, a 300 x 200 frame measures 150 x 100 logical pixels.
  return {Pixels{float(frame.width) / scale_factor_}, Pixels{float(frame.height) / scale_factor_}};
}

FrameDelay RenderImage::delay(size_t index) const {
  if (index >= frames_.size()) return {100, 1};
  return frames_[index].delay;
}

std::optional<std::span<const uint8_t>> RenderImage::as_bytes(size_t index) const {
  if (index >= frames_.size()) return std::nullopt;
  // The span points into this image's own storage, so it must not outlive the image.
  return std::span<const uint8_t>(frames_[index].pixels);
}

}  // namespace zoda::assets
