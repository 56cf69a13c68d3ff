/*
 * Reads and writes stream sockets under one deadline per call, with a second descriptor that can
 * end the wait early. read_line() and write_within() fix their deadline at the start and pass it
 * to every io_wait(), so partial progress does not reset it. write_all() has no deadline and stays
 * in send() as long as a blocking socket does. Fd owns the descriptor that connect_unix() opens;
 * the other functions borrow theirs.
 */
#include "src/control/socket_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <simdutf.h>

namespace mirvo_app::control::io {

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this check a self-move would close the descriptor and leave -1.
  if (this != &other) {
    reset();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::expected<Fd, int> connect_unix(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // On Linux sun_path has 108 bytes: 107 fit, leaving a zero from addr's initialiser as the
  // terminator.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return std::unexpected(ENAMETOOLONG);
  std::memcpy(addr.sun_path, path.data(), path.size());
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(errno);
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(errno);
  return fd;
}

std::optional<uid_t> peer_uid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return std::nullopt;
  return cred.uid;
}

namespace {

using IoClock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events`, the deadline passes or `cancel_fd` is readable.
std::expected<void, IoFailure> io_wait(int fd, short events, IoClock::time_point deadline, int cancel_fd) {
  for (;;) {
    // Worked out anew after each EINTR, so signals do not stretch the wait. Less than a whole
    // millisecond rounds to 0 and counts as timed out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - IoClock::now()).count();
    if (left <= 0) return std::unexpected(IoFailure::TimedOut);
    pollfd p[2] = {{fd, events, 0}, {cancel_fd, POLLIN, 0}};
    int ready = ::poll(p, cancel_fd >= 0 ? 2 : 1, static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoFailure::Failed);
    }
    if (ready == 0) return std::unexpected(IoFailure::TimedOut);
    // Cancellation wins when both are ready. An error or hang-up on fd counts as ready too, and
    // the recv or send that follows reports it.
    if (cancel_fd >= 0 && p[1].revents) return std::unexpected(IoFailure::Cancelled);
    return {};
  }
}

}  // namespace

std::expected<std::string, IoFailure> read_line(int fd, size_t max_bytes, int timeout_ms, int cancel_fd) {
  const auto deadline = IoClock::now() + std::chrono::milliseconds(timeout_ms);
  std::string line;
  char buffer[8192];
  for (;;) {
    if (auto ready = io_wait(fd, POLLIN, deadline, cancel_fd); !ready) return std::unexpected(ready.error());
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::unexpected(IoFailure::Failed);
    }
    if (n == 0) return line;  // end of stream
    std::string_view got(buffer, static_cast<size_t>(n));
    size_t newline = got.find('\n');
    // Cut before the limit is checked, so bytes after the line do not count, but the line feed
    // does: with max_bytes 5, four letters and a line feed fit, five letters and a line feed are
    // TooLong.
    if (newline != std::string_view::npos) got = got.substr(0, newline + 1);
    if (line.size() + got.size() > max_bytes) return std::unexpected(IoFailure::TooLong);
    line.append(got);
    if (newline != std::string_view::npos) return line;
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}
std::expected<void, IoFailure> write_within(int fd, std::string_view bytes, int timeout_ms, int cancel_fd) {
  const auto deadline = IoClock::now() + std::chrono::milliseconds(timeout_ms);
  while (!bytes.empty()) {
    // Sends before waiting, so bytes the socket takes at once go out even with timeout_ms 0 or a
    // readable cancel_fd.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(IoFailure::Failed);
      if (auto ready = io_wait(fd, POLLOUT, deadline, cancel_fd); !ready) return std::unexpected(ready.error());
      continue;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::string error_text(int errnum) {
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not live in the buffer.
  return ::strerror_r(errnum, buffer, sizeof buffer);
}

}  // namespace mirvo_app::control::io
