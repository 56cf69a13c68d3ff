#pragma once
// The library's minimal input/output interface: secure random bytes, futex wait and wake,
// and the few file calls its image loader needs. Nothing else is offered.
//
// Files are named by terminal output, so opening one never blocks and never escapes:
// the last path component may not be a symbolic link, only regular files (or directories,
// when asked for) are accepted, and files above a size cap are refused.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "terminal/error.h"

namespace terminal::lib {

using Fd = int;
// The process's current working directory, for the `dir_*` calls.
inline constexpr Fd cwd_fd = -100;  // AT_FDCWD

// How long a futex wait may last.
struct Timeout {
  enum class Kind : uint8_t { none, duration, deadline };
  Kind kind = Kind::none;
  int64_t ns = 0;

  static Timeout none() { return {Kind::none, 0}; }
  static Timeout duration(int64_t ns) { return {Kind::duration, ns}; }
  static Timeout deadline(int64_t ns) { return {Kind::deadline, ns}; }
};

// The wait in microseconds a timeout stands for, none for an unlimited wait: at least 1 µs,
// at most 4,294,967,295 µs, negative durations count as 0; a deadline waits 10 ms.
std::optional<uint32_t> futex_timeout_us(Timeout timeout);

enum class FileKind : uint8_t { file, directory, sym_link, named_pipe, unix_socket, block_device, character_device, unknown };

struct FileStat {
  uint64_t size = 0;
  FileKind kind = FileKind::unknown;
  uint32_t permissions = 0;
  int64_t atime_ns = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  uint64_t inode = 0;
};

// Files above this size are refused when opened: no image the library loads can be larger
// than the image storage's own byte limit.
inline constexpr uint64_t max_file_bytes = 320'000'000;

struct OpenOptions {
  bool allow_directory = false;
  bool lock = false;
  uint64_t max_bytes = max_file_bytes;
};

// At most this many buffers take part in one vectored read.
inline constexpr size_t max_read_buffers = 8;

struct TinyIo {
  // Cryptographically secure random bytes; never fails.
  void random_secure(std::span<std::byte> buffer) const;

  // Waits while `*address == expected`; wake-ups, spurious or not, and time-outs return.
  void futex_wait(const std::atomic<uint32_t>* address, uint32_t expected, Timeout timeout) const;
  void futex_wait_uncancelable(const std::atomic<uint32_t>* address, uint32_t expected) const;
  // Wakes one waiter (`count` <= 1) or all of them.
  void futex_wake(const std::atomic<uint32_t>* address, uint32_t count) const;

  // The library's tasks are never cancelled.
  bool check_cancel() const { return false; }
  bool swap_cancel_protection() const { return true; }

  // A vectored read into the first `max_read_buffers` non-empty buffers. Reading nothing
  // when bytes were asked for is `EndOfStream`.
  Result<size_t> read(Fd fd, std::span<const std::span<std::byte>> buffers) const;

  Result<Fd> dir_open_file(Fd dir, std::string_view path, OpenOptions options = {}) const;
  void dir_close(std::span<const Fd> dirs) const;
  void file_close(std::span<const Fd> files) const;
  Result<void> dir_delete_file(Fd dir, std::string_view path) const;

  // The full path of a file named relative to `dir`, written into `buffer`; its length.
  Result<size_t> dir_real_path_file(Fd dir, std::string_view path, std::span<char> buffer) const;
  // The full path of an open file, written into `buffer`; its length.
  Result<size_t> file_real_path(Fd fd, std::span<char> buffer) const;

  Result<FileStat> file_stat(Fd fd) const;
  Result<uint64_t> file_length(Fd fd) const;
  Result<size_t> file_read_positional(Fd fd, std::span<const std::span<std::byte>> buffers, uint64_t offset) const;
  Result<void> file_seek_to(Fd fd, uint64_t offset) const;
  Result<void> file_seek_by(Fd fd, int64_t delta) const;
};

}  // namespace terminal::lib
