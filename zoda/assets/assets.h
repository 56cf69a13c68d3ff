// Assets: the application's source of embedded files, and decoded images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zoda/base/error.h"
#include "zoda/base/geometry.h"
#include "zoda/base/small_vec.h"

namespace zoda::assets {

// The application's embedded files. Shared; usable from any thread.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The file's bytes, nothing when there is no such file, or an error.
  virtual Result<std::optional<std::vector<uint8_t>>> load(const std::string& path) const = 0;
  // The entries under `path`.
  virtual Result<std::vector<std::string>> list(const std::string& path) const = 0;
};

// The source until the application installs its own: no files at all.
class EmptyAssetSource final : public AssetSource {
 public:
  Result<std::optional<std::vector<uint8_t>>> load(const std::string&) const override { return std::nullopt; }
  Result<std::vector<std::string>> list(const std::string&) const override { return std::vector<std::string>{}; }
};

// How long a frame stays on screen: a rational number of milliseconds.
struct FrameDelay {
  uint32_t numerator = 0;
  uint32_t denominator = 1;
  double milliseconds() const { return denominator ? double(numerator) / denominator : 0.0; }
  friend constexpr bool operator==(const FrameDelay&, const FrameDelay&) = default;
};

// One decoded frame: width x height pixels of blue, green, red and straight alpha, rows top to
// bottom without padding, placed at (left, top) on the image's canvas.
struct ImageFrame {
  std::vector<uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t left = 0;
  uint32_t top = 0;
  FrameDelay delay;
};

// A decoded image, ready for the sprite atlas: its frames (one for still images, kept inline)
// and an id no other image of the process shares, even one decoded from the same bytes. Never
// changed once made; shared between threads through shared pointers.
class RenderImage {
 public:
  using Frames = small_vec::SmallVec<ImageFrame, 1>;

  // Takes the next id of the process-wide counter. `scale_factor` is the number of image pixels
  // per logical pixel.
  explicit RenderImage(Frames frames, float scale_factor = 1.0f);

  uint64_t id() const { return id_; }
  float scale_factor() const { return scale_factor_; }
  size_t frame_count() const { return frames_.size(); }
  const Frames& frames() const { return frames_; }

  // Frame `index`'s size in device pixels; (0, 0) past the last frame.
  Size<DevicePixels> size(size_t index) const;
  // The size divided by the scale factor, in logical pixels; (0, 0) past the last frame.
  Size<Pixels> render_size(size_t index) const;
  // How long the frame shows; 100 ms past the last frame.
  FrameDelay delay(size_t index) const;
  // The frame's BGRA bytes; nothing past the last frame.
  std::optional<std::span<const uint8_t>> as_bytes(size_t index) const;

 private:
  uint64_t id_;
  float scale_factor_;
  Frames frames_;
};

}  // namespace zoda::assets

namespace zoda {
using assets::AssetSource;
using assets::FrameDelay;
using assets::ImageFrame;
using assets::RenderImage;
}  // namespace zoda
