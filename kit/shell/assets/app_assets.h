// The application-wide asset source: files and folder listings strictly inside one application
// folder, opened through the confined opener (no ".." step and no link may lead outside it),
// with limits on what one listing and one file may hold. A missing file is no error; it is
// reported once per thread with a hint about how asset paths resolve. Any thread may use it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/assets/assets.h"
#include "zoda/base/shared_string.h"

namespace rizi_vivuz::assets {

inline constexpr size_t list_entry_limit = 10'000;
inline constexpr size_t list_name_byte_limit = 1u << 20;
inline constexpr uint64_t load_byte_limit = 16u << 20;
inline constexpr size_t missing_reports_remembered = 256;

class AppAssets final : public zoda::assets::AssetSource {
 public:
  explicit AppAssets(std::filesystem::path root) : root_(std::move(root)) {}

  // The bytes of the file, nothing when it does not exist, or why it cannot be read.
  zoda::Result<std::optional<std::vector<uint8_t>>> load(const std::string& path) const override;
  // The names in the folder, in byte order ("." names included); a missing folder is empty.
  zoda::Result<std::vector<std::string>> list(const std::string& path) const override;

  // The path's components without root markers and "." ones, joined by "/"; none when it has a
  // ".." component or nothing is left.
  static std::optional<std::string> relative_path(std::string_view path);
  // What a loaded asset is cached under: its relative path, so that every spelling of one file
  // shares a key; a path without one keys as itself.
  static zoda::SharedString cache_key(std::string_view path);

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// The missing asset files already reported on this thread (by the file looked for: the
// application directory and the path in it): the newest 256.
struct MissingAssetReports {
  // True when `location` was not remembered (it is now); false when it was.
  static bool insert(std::string_view location);
};

}  // namespace rizi_vivuz::assets
