// Unix-socket plumbing shared by the control socket's server and client.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mirvo_app::control::io {

// An owned file descriptor, closed when dropped.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

// A connected stream socket, or the errno of the failure.
std::expected<Fd, int> connect_unix(const std::string& path);

// The user id of the process at the other end of a connected Unix socket.
std::optional<uid_t> peer_uid(int fd);

// Why a read or write gave up.
enum class IoFailure {
  Failed,     // an error of the socket, including a reset connection
  TooLong,    // no line feed within the limit
  TimedOut,   // the deadline passed first
  Cancelled,  // `cancel_fd` became readable first
};

// One line: the bytes up to and including the first line feed, or up to the end of the stream
// (an empty string when the peer sent nothing). Reads through an 8 KiB buffer; anything the peer
// sent after the line is dropped. `timeout_ms` bounds the whole read; a readable `cancel_fd` (when
// not -1) ends it.
std::expected<std::string, IoFailure> read_line(int fd, size_t max_bytes, int timeout_ms, int cancel_fd = -1);

// Writes everything; false on any failure (a closed peer raises no signal).
bool write_all(int fd, std::string_view bytes);

// Writes everything unless the peer stops taking it: gives up when the whole write takes longer
// than `timeout_ms`, or `cancel_fd` becomes readable, so that a peer that does not read holds
// nobody. Never blocks in the write itself.
std::expected<void, IoFailure> write_within(int fd, std::string_view bytes, int timeout_ms, int cancel_fd);


// strerror, thread-safe.
std::string error_text(int errnum);

}  // namespace mirvo_app::control::io
