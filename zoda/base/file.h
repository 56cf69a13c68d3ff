// Reading a whole file, for loaders that take bytes (images, SVG files).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zoda/base/error.h"

namespace zoda {

// The file's bytes, or an io error naming the path and the reason.
Result<std::vector<uint8_t>> read_file_bytes(const std::string& path);

}  // namespace zoda
