/*
 * Reads and writes descriptors by trying the system call first and sleeping in poll only when it
 * reports EAGAIN. FdReader keeps one buffer that read_line() and read_exact() share, so they can
 * take turns on the same input without losing bytes, and read_frame() builds on read_exact(). The
 * cancel descriptor is watched in the same poll as the data. SigpipeGuard changes the signal mask
 * of the calling thread, so it must be destroyed on the thread that created it.
 */
#include "src/mrc/io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/channel.h"
#include "support/log.h"

namespace mirvo_app::mrc {

namespace {

// Waits until `fd` is ready for `events`, the cancel descriptor fires or the deadline passes.
IoStatus io_wait(int fd, short events, int cancel_fd, int64_t deadline_ns, int& error) {
  for (;;) {
    int timeout_ms = -1;
    if (deadline_ns >= 0) {
      const int64_t left = deadline_ns - support::monotonic_ns();
      if (left <= 0) return IoStatus::TimedOut;
      // Rounded up, since a timeout of 0 would make the loop spin: 300000 ns left becomes 1 ms.
      // The cap keeps the value within int; a longer wait simply goes round the loop again.
      timeout_ms = static_cast<int>(std::min<int64_t>((left + 999'999) / 1'000'000, 60'000));
    }
    pollfd polls[2] = {{fd, events, 0}, {cancel_fd, POLLIN, 0}};
    const int n = ::poll(polls, cancel_fd >= 0 ? 2 : 1, timeout_ms);
    if (n < 0) {
      // The time left is computed anew on each pass, so signals do not prolong the wait.
      if (errno == EINTR) continue;
      error = errno;
      return IoStatus::Failed;
    }
    // Looked at first, so cancelling wins when both descriptors are ready.
    if (cancel_fd >= 0 && polls[1].revents != 0) return IoStatus::Cancelled;
    // Hang-ups and errors are left to the next read or write to report.
    if (polls[0].revents != 0) return IoStatus::Ok;
  }
}

}  // namespace

bool set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

FdReader::FdReader(int fd, int cancel_fd)
    : fd_(fd), cancel_fd_(cancel_fd), buffer_(std::make_unique<char[]>(buffer_size)) {
  set_nonblocking(fd_);
}

FdReader::FdReader(FdReader&& other) noexcept
    : fd_(other.fd_),
      cancel_fd_(other.cancel_fd_),
      error_(other.error_),
      buffer_(std::move(other.buffer_)),
      begin_(other.begin_),
      end_(other.end_) {
  // Leaves a single owner to close the descriptor. The moved-from reader has no buffer either and
  // can only be destroyed.
  other.fd_ = -1;
}

FdReader::~FdReader() {
  if (fd_ >= 0) ::close(fd_);
}

// `got` is written only on Ok. `size` must not be 0, because read() would then return 0 and pass
// for the end of input.
IoStatus FdReader::read_some(char* out, size_t size, size_t& got, int64_t deadline_ns) {
  for (;;) {
    const ssize_t n = ::read(fd_, out, size);
    if (n > 0) {
      got = static_cast<size_t>(n);
      return IoStatus::Ok;
    }
    if (n == 0) return IoStatus::End;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      error_ = errno;
      return IoStatus::Failed;
    }
    // Cancelling and the deadline are noticed only here, so bytes that are already readable are
    // returned even after the deadline.
    const IoStatus ready = io_wait(fd_, POLLIN, cancel_fd_, deadline_ns, error_);
    if (ready != IoStatus::Ok) return ready;
  }
}

IoStatus FdReader::fill(int64_t deadline_ns) {
  // Discards whatever the buffer holds, so callers come here only once it is used up. After a
  // failure both positions are 0 and the buffer counts as empty.
  begin_ = end_ = 0;
  size_t got = 0;
  const IoStatus status = read_some(buffer_.get(), buffer_size, got, deadline_ns);
  end_ = got;
  return status;
}

IoStatus FdReader::read_line(std::string& line, size_t max, int64_t deadline_ns) {
  size_t taken = 0;
  for (;;) {
    if (begin_ == end_) {
      const IoStatus status = fill(deadline_ns);
      if (status != IoStatus::Ok) return status;
    }
    const char* start = buffer_.get() + begin_;
    const size_t available = end_ - begin_;
    const void* feed = std::memchr(start, '\n', available);
    const size_t n = feed ? static_cast<size_t>(static_cast<const char*>(feed) - start) + 1 : available;
    // The line feed counts towards max: "hello" plus its feed needs 6. On TooLong this piece stays
    // in the buffer, while earlier pieces are already in `line`.
    if (taken + n > max) return IoStatus::TooLong;
    line.append(start, n);
    taken += n;
    begin_ += n;
    if (feed) return IoStatus::Ok;
  }
}

IoStatus FdReader::read_exact(char* out, size_t size) {
  while (size > 0) {
    if (begin_ < end_) {
      const size_t n = std::min(size, end_ - begin_);
      std::memcpy(out, buffer_.get() + begin_, n);
      begin_ += n;
      out += n;
      size -= n;
      continue;
    }
    // The buffer is empty at this point, so bypassing it keeps the byte order. Of 20000 bytes,
    // direct reads continue until fewer than 8192 are missing; the rest goes through the buffer,
    // which may then also hold the start of what follows.
    if (size >= buffer_size) {
      // Large payloads go straight to their destination.
      size_t got = 0;
      const IoStatus status = read_some(out, size, got, -1);
      if (status != IoStatus::Ok) return status;
      out += got;
      size -= got;
      continue;
    }
    const IoStatus status = fill(-1);
    if (status != IoStatus::Ok) return status;
  }
  return IoStatus::Ok;
}

std::optional<wire::Frame> read_frame(FdReader& reader) {
  char head[wire::header_size];
  if (reader.read_exact(head, sizeof head) != IoStatus::Ok) return std::nullopt;
  const wire::Header header = wire::decode_header(head);
  // Checked before the payload is allocated, so a bad length cannot request a huge block.
  if (header.length > wire::max_payload) {
    MIRVO_WARN("mirvo_app::mrc", "core announced a frame of {} bytes on channel {}, over the limit of {}",
               header.length, header.channel, wire::max_payload);
    return std::nullopt;
  }
  wire::Frame frame{header.channel, header.kind, {}};
  IoStatus status = IoStatus::Ok;
  // libstdc++ 12 hands the operation the new capacity rather than the size asked for (30 for
  // 16 to 29 bytes): read exactly the announced length.
  frame.payload.resize_and_overwrite(header.length, [&](char* data, size_t) {
    status = reader.read_exact(data, header.length);
    // The full length is returned even after a failed read; the status check below then discards
    // the frame.
    return static_cast<size_t>(header.length);
  });
  if (status != IoStatus::Ok) return std::nullopt;
  return frame;
}

int write_all(int fd, std::string_view bytes, int cancel_fd) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) {
      // A write may take only part: 5 of 12 bytes leaves 7 for the next pass. If a later pass
      // fails, the earlier bytes have already gone out.
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return errno;
    int error = 0;
    const IoStatus ready = io_wait(fd, POLLOUT, cancel_fd, -1, error);
    if (ready == IoStatus::Cancelled) return ECANCELED;
    if (ready == IoStatus::Failed) return error;
  }
  return 0;
}

SigpipeGuard::SigpipeGuard() {
  sigset_t pipe_signal, old, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // Blocked before the pending set is read, so no SIGPIPE can be delivered in between.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  was_blocked_ = sigismember(&old, SIGPIPE) == 1;
  sigpending(&pending);
  was_pending_ = sigismember(&pending, SIGPIPE) == 1;
}

SigpipeGuard::~SigpipeGuard() {
  sigset_t pipe_signal, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigpending(&pending);
  // A signal that was pending before the guard existed is not ours to take. The zero timeout makes
  // sigtimedwait return at once if there is nothing to collect.
  if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
    const timespec zero{};
    while (sigtimedwait(&pipe_signal, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  // Must come last: unblocking with the signal still pending would deliver it. An outer guard's
  // block is left in place.
  if (!was_blocked_) pthread_sigmask(SIG_UNBLOCK, &pipe_signal, nullptr);
}

}  // namespace mirvo_app::mrc
