/*
 * Waits for an exclusive flock on a lock file by polling, and gives it up when the owning value is
 * destroyed and closes the descriptor.
 */
#include "kit/shell/dependencies/cache_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cerrno>

#include "support/channel.h"

namespace rizi_vivuz::dependencies {

Result<CacheLock> CacheLock::acquire(const std::string& path, std::string_view name, const Limits& limits) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(support::Error::os(errno).context(fmt::format("opening Git dependency cache lock {}", path)));
  // Owning the descriptor before the first attempt means the failure returns below close it too.
  CacheLock lock(fd);
  const int64_t started = support::monotonic_ns();
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK)
      return std::unexpected(support::Error::os(errno).context("locking Git dependency cache"));
    // The clock is read only after a refused attempt, so a wait limit of 0 still tries once.
    if ((support::monotonic_ns() - started) / 1'000'000 >= limits.lock_wait_ms)
      return std::unexpected(
          support::Error(fmt::format("timed out waiting for another process to finish Git dependency `{}`", name)));
    ::poll(nullptr, 0, static_cast<int>(limits.lock_poll_ms));
  }
}

CacheLock::~CacheLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace rizi_vivuz::dependencies
