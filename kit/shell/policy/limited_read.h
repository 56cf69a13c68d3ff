// Reading a whole file that someone else controls: only a regular file (a FIFO or a device would
// block its reader or never end), at most `limit` bytes by its size, and never more than `limit`
// bytes however much it grows while it is read.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

namespace rizi_vivuz::capability {

struct LimitedReadError {
  enum class Kind : uint8_t { io, not_regular, too_large, grew };
  Kind kind = Kind::io;
  int error = 0;      // io: the errno
  uint64_t size = 0;  // too_large: the file's size
};

// Whether `path` names a regular file, a link to one included.
bool is_regular_file(const char* path);

// The bytes of the open file `fd`, which may have been opened non-blocking.
std::expected<std::vector<uint8_t>, LimitedReadError> read_regular_file(int fd, uint64_t limit);

}  // namespace rizi_vivuz::capability
