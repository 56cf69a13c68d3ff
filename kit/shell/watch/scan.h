// One look at an application's script sources: how many `.js` and `.mjs` files there are, their
// total size and the newest modification time. Hidden entries, "target" and "node_modules" are
// skipped, links are neither followed nor counted, folders are read eight levels deep, and more
// than 4,096 sources is an error. Only folder entries and metadata are read, never contents.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <utility>

#include "support/error.h"

namespace rizi_vivuz::watch {

inline constexpr uint64_t source_file_limit = 4096;
inline constexpr uint32_t scan_depth_limit = 8;

struct SourceSnapshot {
  uint64_t files = 0;
  uint64_t bytes = 0;  // saturating
  std::optional<std::pair<int64_t, int64_t>> newest;  // seconds, nanoseconds
  friend bool operator==(const SourceSnapshot&, const SourceSnapshot&) = default;
};

std::expected<SourceSnapshot, support::Error> scan(const std::filesystem::path& folder);

}  // namespace rizi_vivuz::watch
