// Unpacking a downloaded release: a gzip-compressed tar archive, extracted into one folder and
// nowhere else. Absolute names, "..", links leading out of the folder, hard links to anything but
// a file of the same archive, a name given twice, devices, pipes and sockets are refused, and so is
// an archive that unpacks to more than its limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace mirvo_app::update {

// Names are at most this long and this many folders deep.
inline constexpr size_t max_name_bytes = 1024;
inline constexpr size_t max_name_depth = 32;

struct UnpackLimits {
  uint64_t bytes = uint64_t(2) << 30;  // of file contents, all entries together
  uint64_t entries = 65'536;
};

// Extracts the archive into `folder` (which exists). On failure what was extracted stays, for the
// caller to remove with the folder; the error is one sentence ("the archive holds ...").
std::expected<void, std::string> unpack_archive(const std::string& archive, const std::string& folder,
                                                UnpackLimits limits = {});

}  // namespace mirvo_app::update
