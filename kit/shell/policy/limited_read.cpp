/*
 * Reads a bounded file through an already open descriptor and reports each refusal as a
 * LimitedReadError; is_regular_file is a separate check by path.
 */
#include "kit/shell/policy/limited_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace rizi_vivuz::capability {

bool is_regular_file(const char* path) {
  struct stat st{};
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

std::expected<std::vector<uint8_t>, LimitedReadError> read_regular_file(int fd, uint64_t limit) {
  using Kind = LimitedReadError::Kind;
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::unexpected(LimitedReadError{Kind::io, errno, 0});
  // Checked on the descriptor, so the file judged is the one read below.
  if (!S_ISREG(st.st_mode)) return std::unexpected(LimitedReadError{Kind::not_regular, 0, 0});
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > limit) return std::unexpected(LimitedReadError{Kind::too_large, 0, size});
  // One byte past the limit tells a file that grew while it was read.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min(size, limit) + 1));
  size_t filled = 0;
  for (;;) {
    // With limit 10 and a reported size of 4, the buffer goes 5, 10, 11 bytes if data keeps
    // coming; filling the 11th means the file grew.
    if (filled == bytes.size()) {
      if (filled > limit) return std::unexpected(LimitedReadError{Kind::grew, 0, 0});
      bytes.resize(static_cast<size_t>(std::min<uint64_t>(limit + 1, bytes.size() * 2)));
    }
    ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    // A signal interrupted the read before any byte arrived, so it is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(LimitedReadError{Kind::io, errno, 0});
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  if (filled > limit) return std::unexpected(LimitedReadError{Kind::grew, 0, 0});
  bytes.resize(filled);
  return bytes;
}

}  // namespace rizi_vivuz::capability
