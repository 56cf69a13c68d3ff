// Blocking pipe input and output for the connection's threads, each wait cut short by a time
// limit or by a cancel descriptor (an eventfd that becomes readable when the connection ends),
// so no thread can hang on a peer that stopped talking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "src/mrc/wire.h"

namespace mirvo_app::mrc {

enum class IoStatus : uint8_t { Ok, End, Failed, TimedOut, Cancelled, TooLong };

// A buffered reader over a pipe it owns (closed with it). The descriptor is switched to
// non-blocking mode; waiting is done in poll.
class FdReader {
 public:
  static constexpr size_t buffer_size = 8192;

  FdReader(int fd, int cancel_fd);
  ~FdReader();
  FdReader(FdReader&& other) noexcept;
  FdReader& operator=(FdReader&&) = delete;
  FdReader(const FdReader&) = delete;

  // Appends bytes to `line` up to and including the first line feed, or up to the end of input
  // (End, with whatever came). More than `max` bytes without a line feed is TooLong.
  // `deadline_ns` is on the monotonic clock; negative means none.
  IoStatus read_line(std::string& line, size_t max, int64_t deadline_ns);

  // Exactly `size` bytes into `out`; End when the input ends first.
  IoStatus read_exact(char* out, size_t size);

  // The errno of the last Failed.
  int error() const { return error_; }

 private:
  IoStatus fill(int64_t deadline_ns);
  IoStatus read_some(char* out, size_t size, size_t& got, int64_t deadline_ns);

  int fd_;
  int cancel_fd_;
  int error_ = 0;
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

// Reads one frame: nothing when the input ends or fails (also inside a frame, whose partial
// bytes are dropped), when the reader is cancelled, or when the header announces a payload
// longer than wire::max_payload.
std::optional<wire::Frame> read_frame(FdReader& reader);

// Writes all of `bytes` to a non-blocking or blocking descriptor, waiting in poll; 0 when done,
// else the errno (ECANCELED when `cancel_fd` became readable first).
int write_all(int fd, std::string_view bytes, int cancel_fd = -1);

// Makes `fd` non-blocking; false on failure.
bool set_nonblocking(int fd);

// While alive, SIGPIPE is blocked on this thread and one raised by a write to a closed pipe is
// taken away again, so such a write just fails with EPIPE.
class SigpipeGuard {
 public:
  SigpipeGuard();
  ~SigpipeGuard();
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  bool was_pending_;
  bool was_blocked_;
};

}  // namespace mirvo_app::mrc
