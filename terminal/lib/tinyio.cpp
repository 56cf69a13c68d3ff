/*
 * Wraps Linux system calls behind the `TinyIo` methods and turns errno values into the library's
 * `Error` codes. Calls that take a path first copy it into a NUL-terminated buffer, and vectored
 * reads first pack their buffers into an iovec array. `dir_open_file` yields a descriptor that the
 * caller owns and passes to the read, seek and stat calls until `file_close` or `dir_close`. The
 * methods keep no state of their own, so a file's position lives in the kernel, where `read` and
 * the seeks move it.
 */
#include "terminal/lib/tinyio.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace terminal::lib {
namespace {

// A path as the kernel wants it: NUL-terminated, without NUL bytes inside.
struct TinyioPath {
  char bytes[PATH_MAX];
};

Result<void> tinyio_copy_path(std::string_view path, TinyioPath& out) {
  // The kernel stops at the first NUL, so a path with one inside would name a different file than
  // the caller's text.
  if (path.find('\0') != std::string_view::npos) return std::unexpected(Error::BadPathName);
  // PATH_MAX counts the terminator: with 4,096 bytes, a path of 4,095 passes and one of 4,096 is
  // refused.
  if (path.size() >= sizeof out.bytes) return std::unexpected(Error::NameTooLong);
  std::memcpy(out.bytes, path.data(), path.size());
  out.bytes[path.size()] = '\0';
  return {};
}

Error tinyio_read_error(int err) {
  switch (err) {
    case EIO: return Error::InputOutput;
    case EBADF: return Error::NotOpenForReading;
    case ENOMEM:
    case ENOBUFS: return Error::SystemResources;
    case EISDIR: return Error::IsDir;
    case EAGAIN: return Error::WouldBlock;
    case ECONNRESET: return Error::ConnectionResetByPeer;
    case ENOTCONN: return Error::SocketUnconnected;
    default: return Error::Unexpected;
  }
}

// Serves `openat`, `unlinkat` and `realpath` failures alike.
Error tinyio_open_error(int err) {
  switch (err) {
    case ENOENT: return Error::FileNotFound;
    case EACCES: return Error::AccessDenied;
    case EPERM: return Error::PermissionDenied;
    case ELOOP: return Error::SymLinkLoop;
    case ENAMETOOLONG: return Error::NameTooLong;
    case ENOTDIR: return Error::NotDir;
    case EISDIR: return Error::IsDir;
    // Running out of descriptors, in the process or system-wide, is reported like running out of
    // memory.
    case EMFILE:
    case ENFILE:
    case ENOMEM: return Error::SystemResources;
    case EWOULDBLOCK: return Error::WouldBlock;
    default: return Error::Unexpected;
  }
}

Error tinyio_seek_error(int err) {
  switch (err) {
    case ESPIPE:
    case EINVAL:
    case EOVERFLOW:
    case ENXIO: return Error::Unseekable;
    default: return Error::Unexpected;
  }
}

// The non-empty buffers among the first ones, at most `max_read_buffers` of them.
size_t tinyio_gather(std::span<const std::span<std::byte>> buffers, iovec (&iov)[max_read_buffers]) {
  size_t n = 0;
  for (const auto& b : buffers) {
    // Empty buffers are skipped before the limit is checked, so they use up no slot: ten buffers
    // with two empty ones still fill all eight entries.
    if (b.empty()) continue;
    if (n == max_read_buffers) break;
    iov[n].iov_base = b.data();
    iov[n].iov_len = b.size();
    ++n;
  }
  return n;
}

FileKind tinyio_kind(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG: return FileKind::file;
    case S_IFDIR: return FileKind::directory;
    case S_IFLNK: return FileKind::sym_link;
    case S_IFIFO: return FileKind::named_pipe;
    case S_IFSOCK: return FileKind::unix_socket;
    case S_IFBLK: return FileKind::block_device;
    case S_IFCHR: return FileKind::character_device;
    default: return FileKind::unknown;
  }
}

// Times before 1970 work too, as the nanoseconds count forward: -1 s and 500,000,000 ns give
// -500,000,000.
int64_t tinyio_ns(const timespec& ts) { return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec; }

// The cast only satisfies the call's signature; waiting and waking do not write the futex word.
// Failure is -1 with the reason in errno.
long tinyio_futex(const std::atomic<uint32_t>* address, int op, uint32_t value, const timespec* timeout) {
  return ::syscall(SYS_futex, const_cast<std::atomic<uint32_t>*>(address), op, value, timeout, nullptr, 0);
}

}  // namespace

std::optional<uint32_t> futex_timeout_us(Timeout timeout) {
  switch (timeout.kind) {
    case Timeout::Kind::none: return std::nullopt;
    // The deadline's own time is not looked at: the waiter returns after 10 ms at the latest and
    // has to check the clock itself.
    case Timeout::Kind::deadline: return 10'000;
    case Timeout::Kind::duration: break;
  }
  // Rounds down, then clamps: 1,500 ns gives 1 µs, 999 ns gives 0 and is raised to 1, and 5,000 s
  // is cut to about 4,295 s.
  int64_t us = timeout.ns < 0 ? 0 : timeout.ns / 1000;
  if (us < 1) us = 1;
  if (us > int64_t{UINT32_MAX}) us = UINT32_MAX;
  return static_cast<uint32_t>(us);
}

void TinyIo::random_secure(std::span<std::byte> buffer) const {
  if (!buffer.empty()) ::arc4random_buf(buffer.data(), buffer.size());
}

void TinyIo::futex_wait(const std::atomic<uint32_t>* address, uint32_t expected, Timeout timeout) const {
  std::optional<uint32_t> us = futex_timeout_us(timeout);
  timespec ts{};
  if (us) {
    // Splits the wait so that `tv_nsec` stays below one second, as the kernel demands: 2,500,000
    // µs becomes 2 s and 500,000,000 ns.
    ts.tv_sec = static_cast<time_t>(*us / 1'000'000);
    ts.tv_nsec = static_cast<long>(*us % 1'000'000) * 1000;
  }
  // A changed value (EAGAIN), a time-out or an interruption all return to the caller, who
  // checks its condition again.
  (void)tinyio_futex(address, FUTEX_WAIT_PRIVATE, expected, us ? &ts : nullptr);
}

void TinyIo::futex_wait_uncancelable(const std::atomic<uint32_t>* address, uint32_t expected) const {
  futex_wait(address, expected, Timeout::none());
}

void TinyIo::futex_wake(const std::atomic<uint32_t>* address, uint32_t count) const {
  // A count of 0 still wakes one waiter, and 2 already wakes them all. The private operation
  // matches the one in `futex_wait`; both work only between threads of this process.
  uint32_t waiters = count <= 1 ? 1 : INT_MAX;
  while (tinyio_futex(address, FUTEX_WAKE_PRIVATE, waiters, nullptr) < 0 && errno == EINTR) {
  }
}

Result<size_t> TinyIo::read(Fd fd, std::span<const std::span<std::byte>> buffers) const {
  iovec iov[max_read_buffers];
  size_t n = tinyio_gather(buffers, iov);
  // Without this, a request for no bytes would come back from `readv` as 0 and be mistaken for the
  // end of the stream.
  if (n == 0) return 0;
  for (;;) {
    ssize_t got = ::readv(fd, iov, static_cast<int>(n));
    // May be fewer bytes than the buffers hold; the caller loops if it needs them all.
    if (got > 0) return static_cast<size_t>(got);
    if (got == 0) return std::unexpected(Error::EndOfStream);
    if (errno == EINTR || errno == ETIMEDOUT) continue;
    return std::unexpected(tinyio_read_error(errno));
  }
}

Result<Fd> TinyIo::dir_open_file(Fd dir, std::string_view path, OpenOptions options) const {
  TinyioPath p;
  if (auto ok = tinyio_copy_path(path, p); !ok) return std::unexpected(ok.error());
  // Refused before opening, so there is no descriptor to clean up.
  if (options.lock) return std::unexpected(Error::FileLocksUnsupported);
  int fd;
  do {
    // O_NONBLOCK keeps a named pipe without a writer from hanging the open, O_NOFOLLOW makes a
    // final symbolic link fail with ELOOP, and O_NOCTTY keeps a terminal device from becoming the
    // controlling one.
    fd = ::openat(dir, p.bytes, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(tinyio_open_error(errno));

  // Checks the descriptor rather than the path, so the answer concerns the very file that was
  // opened even if the name is replaced meanwhile.
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Saved first because `close` may overwrite errno.
    int err = errno;
    ::close(fd);
    return std::unexpected(err == ENOMEM ? Error::SystemResources : Error::Unexpected);
  }
  Error refused = Error::Unexpected;
  bool ok = false;
  if (S_ISDIR(st.st_mode)) {
    ok = options.allow_directory;
    refused = Error::IsDir;
  } else if (S_ISREG(st.st_mode)) {
    // The limit itself is allowed: by default 320,000,000 bytes pass and 320,000,001 are
    // `FileTooBig`. Directories have no size check.
    ok = static_cast<uint64_t>(st.st_size) <= options.max_bytes;
    refused = Error::FileTooBig;
  } else {
    refused = Error::NotRegularFile;
  }
  if (!ok) {
    ::close(fd);
    return std::unexpected(refused);
  }
  return fd;
}

void TinyIo::dir_close(std::span<const Fd> dirs) const {
  for (Fd fd : dirs) ::close(fd);
}

void TinyIo::file_close(std::span<const Fd> files) const {
  for (Fd fd : files) ::close(fd);
}

Result<void> TinyIo::dir_delete_file(Fd dir, std::string_view path) const {
  TinyioPath p;
  if (auto ok = tinyio_copy_path(path, p); !ok) return ok;
  for (;;) {
    // Flags of 0 remove names of non-directories only; a symbolic link is removed itself, not its
    // target.
    if (::unlinkat(dir, p.bytes, 0) == 0) return {};
    switch (errno) {
      case EINTR: continue;
      case EISDIR: return std::unexpected(Error::IsDir);
      // Some file systems answer EPERM for a directory, where Linux usually says EISDIR, so a
      // second look tells that case from a real lack of permission.
      case EPERM: {
        struct stat st;
        bool is_dir = ::fstatat(dir, p.bytes, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        return std::unexpected(is_dir ? Error::IsDir : Error::PermissionDenied);
      }
      default: return std::unexpected(tinyio_open_error(errno));
    }
  }
}

Result<size_t> TinyIo::dir_real_path_file(Fd dir, std::string_view path, std::span<char> buffer) const {
  TinyioPath p;
  if (auto ok = tinyio_copy_path(path, p); !ok) return std::unexpected(ok.error());
  // `realpath` resolves against the current directory and follows links, the last one included.
  // Any other directory goes through `dir_open_file`, which refuses a final link and special
  // files.
  if (dir == cwd_fd) {
    char resolved[PATH_MAX];
    if (!::realpath(p.bytes, resolved)) return std::unexpected(tinyio_open_error(errno));
    size_t len = std::strlen(resolved);
    // No terminator is written, so a path exactly as long as the buffer fits.
    if (len > buffer.size()) return std::unexpected(Error::NameTooLong);
    std::memcpy(buffer.data(), resolved, len);
    return len;
  }
  // Nothing is read from the file, so directories are accepted and the size cap is lifted.
  auto fd = dir_open_file(dir, path, OpenOptions{.allow_directory = true, .max_bytes = UINT64_MAX});
  if (!fd) return std::unexpected(fd.error());
  auto len = file_real_path(*fd, buffer);
  ::close(*fd);
  return len;
}

Result<size_t> TinyIo::file_real_path(Fd fd, std::span<char> buffer) const {
  char link[64];
  // The kernel shows each open descriptor as a link to its path here; a closed one has no entry
  // and ends up as `FileNotFound`.
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char resolved[PATH_MAX];
  ssize_t len = ::readlink(link, resolved, sizeof resolved);
  if (len < 0) {
    switch (errno) {
      case ENOENT:
      case EBADF: return std::unexpected(Error::FileNotFound);
      case EACCES: return std::unexpected(Error::AccessDenied);
      case ENOMEM: return std::unexpected(Error::SystemResources);
      case ENAMETOOLONG:
      case ERANGE: return std::unexpected(Error::NameTooLong);
      default: return std::unexpected(Error::Unexpected);
    }
  }
  // `readlink` cuts long paths without an error, so a completely filled buffer counts as too long.
  if (static_cast<size_t>(len) >= sizeof resolved || static_cast<size_t>(len) > buffer.size()) {
    return std::unexpected(Error::NameTooLong);
  }
  std::memcpy(buffer.data(), resolved, static_cast<size_t>(len));
  return static_cast<size_t>(len);
}

Result<FileStat> TinyIo::file_stat(Fd fd) const {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    switch (errno) {
      case ENOMEM: return std::unexpected(Error::SystemResources);
      case EACCES: return std::unexpected(Error::AccessDenied);
      default: return std::unexpected(Error::Unexpected);
    }
  }
  // The permissions keep the set-user-ID, set-group-ID and sticky bits besides the nine access
  // bits.
  return FileStat{
      .size = static_cast<uint64_t>(st.st_size),
      .kind = tinyio_kind(st.st_mode),
      .permissions = static_cast<uint32_t>(st.st_mode & 07777),
      .atime_ns = tinyio_ns(st.st_atim),
      .mtime_ns = tinyio_ns(st.st_mtim),
      .ctime_ns = tinyio_ns(st.st_ctim),
      .inode = static_cast<uint64_t>(st.st_ino),
  };
}

Result<uint64_t> TinyIo::file_length(Fd fd) const {
  auto st = file_stat(fd);
  if (!st) return std::unexpected(st.error());
  return st->size;
}

// Leaves the file position alone. Unlike `read`, it reports the end of the file as 0 bytes, not as
// an error.
Result<size_t> TinyIo::file_read_positional(Fd fd, std::span<const std::span<std::byte>> buffers,
                                            uint64_t offset) const {
  iovec iov[max_read_buffers];
  size_t n = tinyio_gather(buffers, iov);
  if (n == 0) return 0;
  for (;;) {
    ssize_t got = ::preadv(fd, iov, static_cast<int>(n), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR || errno == ETIMEDOUT) continue;
    if (errno == ESPIPE) return std::unexpected(Error::Unseekable);
    return std::unexpected(tinyio_read_error(errno));
  }
}

Result<void> TinyIo::file_seek_to(Fd fd, uint64_t offset) const {
  // `off_t` is signed; a larger offset would turn negative in the cast.
  if (offset > uint64_t{INT64_MAX}) return std::unexpected(Error::Unseekable);
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return std::unexpected(tinyio_seek_error(errno));
  return {};
}

Result<void> TinyIo::file_seek_by(Fd fd, int64_t delta) const {
  // From position 100, a delta of -40 leads to 60, while -101 is `Unseekable` and leaves the
  // position at 100.
  if (::lseek(fd, static_cast<off_t>(delta), SEEK_CUR) < 0) return std::unexpected(tinyio_seek_error(errno));
  return {};
}

}  // namespace terminal::lib
