/*
 * Replaces files by way of a temporary neighbour and a rename, and makes random numbers from the
 * clock and a key held per thread. System errors come back to the caller as a code with its text.
 */
#include "src/telemetry/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "src/mods/app_dir.h"
#include "support/siphash.h"

namespace mirvo_app::telemetry {

namespace {

persist::IoError files_error(int code) { return persist::IoError{code, std::strerror(code)}; }

struct FilesKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

// The system's random source; a source that cannot answer leaves the clock's bits to the hash.
FilesKey files_fresh_key() {
  FilesKey key;
  uint64_t words[2] = {};
  size_t got = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so the loop continues from
  // where it stopped.
  while (got < sizeof words) {
    ssize_t n = ::getrandom(reinterpret_cast<char*>(words) + got, sizeof words - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  key.k0 = words[0];
  key.k1 = words[1];
  return key;
}

}  // namespace

std::string dir() { return (std::filesystem::path(mods::app_dir()) / "telemetry").string(); }

std::expected<void, persist::IoError> write_atomic(const std::string& path, std::string_view bytes) {
  const std::string temporary = std::filesystem::path(path).replace_extension("tmp").string();
  // O_TRUNC clears what an interrupted run left under this name, and O_NOFOLLOW makes the open
  // fail if the name is a symbolic link.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(files_error(errno));
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before close and unlink, which may change errno. A write of zero bytes sets no
      // errno, so it is reported as EIO.
      const int code = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temporary.c_str());
      return std::unexpected(files_error(code));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // Close is tested first, so an error it reports stops the rename and the old file stays in
  // place.
  if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(files_error(code));
  }
  return {};
}

uint64_t random_u64() {
  thread_local FilesKey key = files_fresh_key();
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t ns = now.tv_sec < 0 ? 0 : static_cast<uint64_t>(now.tv_sec) * 1'000'000'000 + static_cast<uint64_t>(now.tv_nsec);
  support::siphash::SipHasher13 hasher(key.k0, key.k1);
  hasher.write_u64(ns);
  hasher.write_u64(0);  // the high half of the 128-bit count
  // Two calls within the same clock reading still hash under different keys.
  ++key.k0;
  return hasher.finish();
}

}  // namespace mirvo_app::telemetry
