// Assets: the application's source of embedded files, and decoded images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zoda/error.h"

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

// A decoded image: its process-wide id and its frames (one, or several when animated). The
// pixels come with the image decoders.
class RenderImage {
 public:
  explicit RenderImage(size_t frame_count);
  uint64_t id() const { return id_; }
  size_t frame_count() const { return frame_count_; }

 private:
  uint64_t id_;
  size_t frame_count_;
};

}  // namespace zoda::assets

namespace zoda {
using assets::AssetSource;
using assets::RenderImage;
}  // namespace zoda
