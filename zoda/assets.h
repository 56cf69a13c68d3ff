// Assets: the application's source of embedded files, and decoded images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zoda/error.h"
#include "zoda/geometry.h"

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

// One frame of a decoded image: its size and its pixels, B, G, R, A, rows top to bottom.
struct RenderImageFrame {
  Size<DevicePixels> size;
  std::vector<uint8_t> bytes;
};

// A decoded image: its process-wide id and its frames (one, or several when animated).
class RenderImage {
 public:
  explicit RenderImage(std::vector<RenderImageFrame> frames);
  uint64_t id() const { return id_; }
  size_t frame_count() const { return frames_.size(); }
  const RenderImageFrame& frame(size_t index) const { return frames_[index]; }

 private:
  uint64_t id_;
  std::vector<RenderImageFrame> frames_;
};

// Rasterises SVG icons for the window's icon painting.
class SvgRenderer {
 public:
  virtual ~SvgRenderer() = default;
  // An alpha mask of the icon at `size` (one byte a pixel): from `bytes` when given, else read
  // from the asset source by `path`. Nothing when the source has no such icon; a zero width or
  // height fails with "can't render at a zero size".
  virtual Result<std::optional<std::pair<Size<DevicePixels>, std::vector<uint8_t>>>> render_alpha_mask(
      std::string_view path, Size<DevicePixels> size, std::optional<std::span<const uint8_t>> bytes) const = 0;
};

}  // namespace zoda::assets

namespace zoda {
using assets::SvgRenderer;
using assets::AssetSource;
using assets::RenderImage;
}  // namespace zoda
