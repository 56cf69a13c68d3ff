/*
 * Answers from memory while a file's stamp matches a fresh stat, otherwise reads the file again; a
 * failure also drops the entry, so no old text outlives its file.
 */
#include "src/files/text_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace mirvo_app::files {

namespace {

int64_t text_cache_ns(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The whole file behind `fd`; none when a read fails.
std::optional<std::string> text_cache_slurp(int fd) {
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return text;
    text.append(buffer, size_t(n));
  }
}

}  // namespace

TextCache::Stamp TextCache::stamp_of(const struct stat& st) {
  return {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size), text_cache_ns(st.st_mtim),
          text_cache_ns(st.st_ctim)};
}

std::optional<std::string> TextCache::read(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    entries_.erase(path);
    return std::nullopt;
  }
  auto known = entries_.find(path);
  if (known != entries_.end() && known->second.stamp == stamp_of(st)) return known->second.text;

  ++reads_;
  // What is kept is stamped with the file that was read, which may have replaced the one above.
  std::optional<std::string> text;
  // If a FIFO has taken the path since the stat, O_NONBLOCK keeps the open from waiting for a
  // writer, and fstat then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // The stamp data is taken before the bytes, so a write during the read leaves newer times than
  // the stamp and the next call reads again.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(text = text_cache_slurp(fd))) {
    if (fd >= 0) ::close(fd);
    entries_.erase(path);
    return std::nullopt;
  }
  ::close(fd);
  const Stamp stamp = stamp_of(st);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // With the default of one second, a file changed 0.4 s ago is returned but not kept. A time in
  // the future gives a negative age and is not kept either.
  if (text_cache_ns(now) - std::max(stamp.modified_ns, stamp.changed_ns) >= settle_ns_) entries_[path] = Entry{stamp, text};
  else entries_.erase(path);
  return text;
}

}  // namespace mirvo_app::files
