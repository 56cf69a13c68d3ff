#include "terminal/screen/kitty/media.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "terminal/lib/log.h"

namespace terminal::kitty {
namespace {

// Real paths longer than this are refused.
constexpr size_t media_path_max = 1024;

void media_log(const std::string& message) {
  if (lib::log::enabled()) lib::log::write(lib::log::Level::warn, "kitty_gfx", message);
}

// Closes a descriptor on every path out.
struct MediaFd {
  int fd = -1;
  ~MediaFd() {
    if (fd >= 0) ::close(fd);
  }
};

bool media_starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Whether `path` lies inside the folder `dir`: it starts with the folder's text and either ends
// there, or the folder ends with "/", or "/" follows (so /tmpx is not inside /tmp).
bool media_inside(std::string_view path, std::string_view dir) {
  if (dir.empty() || !media_starts_with(path, dir)) return false;
  return path.size() == dir.size() || dir.back() == '/' || path[dir.size()] == '/';
}

// The real path of `dir`, within the same length limit; empty when it cannot be resolved.
std::string media_real_dir(const std::string& dir) {
  char buf[PATH_MAX];
  if (!::realpath(dir.c_str(), buf)) return {};
  const size_t len = std::strlen(buf);
  return len < media_path_max ? std::string(buf, len) : std::string{};
}

bool media_in_temp_dir(std::string_view real, const std::optional<std::string>& configured) {
  for (std::string_view dir : {std::string_view("/tmp"), std::string_view("/dev/shm"), std::string_view("/private/tmp")}) {
    if (media_inside(real, dir)) return true;
  }
  if (!configured) return false;
  if (media_inside(real, *configured)) return true;
  const std::string resolved = media_real_dir(*configured);
  return media_inside(real, resolved);
}

const char* media_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "directory";
  if (S_ISFIFO(mode)) return "named_pipe";
  if (S_ISCHR(mode)) return "character_device";
  if (S_ISBLK(mode)) return "block_device";
  if (S_ISSOCK(mode)) return "unix_domain_socket";
  if (S_ISLNK(mode)) return "sym_link";
  return "unknown";
}

// Reads up to `len` bytes at the descriptor's position into `out` (appended); how many, or
// -1 on a read error.
ssize_t media_read_into(int fd, ByteBuffer& out, size_t len) {
  size_t done = 0;
  const size_t base = out.size();
  if (!out.resize(base + len, base + len)) return -2;
  while (done < len) {
    const ssize_t n = ::read(fd, out.data() + base + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.resize(base + done);
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(base + done);
  return static_cast<ssize_t>(done);
}

LoadResult<void> media_read_open_file(LoadingImage& li, const Transmission& t, int fd, const struct stat& st) {
  if (t.offset > 0 && ::lseek(fd, static_cast<off_t>(t.offset), SEEK_SET) < 0) {
    media_log(std::string("failed to seek to offset ") + std::to_string(t.offset) + ": " + std::strerror(errno));
    return Unexpected(LoadError::invalid_data);
  }
  // How much to read: exactly S, or the whole rest.
  uint64_t want = t.size;
  if (want == 0) want = st.st_size > static_cast<off_t>(t.offset) ? uint64_t(st.st_size) - t.offset : 0;
  if (want > max_data) return Unexpected(LoadError::invalid_data);
  if (want > li.screen_limit) return Unexpected(LoadError::out_of_memory);

  li.data.clear();
  const ssize_t got = media_read_into(fd, li.data, static_cast<size_t>(want));
  if (got == -2) {
    media_log("failed to read image file: OutOfMemory");
    return Unexpected(t.size > 0 ? LoadError::out_of_memory : LoadError::invalid_data);
  }
  if (got < 0) {
    media_log(std::string("failed to read image file: ") + std::strerror(errno));
    return Unexpected(LoadError::invalid_data);
  }
  if (t.size > 0 && uint64_t(got) < t.size) return Unexpected(LoadError::invalid_data);
  return {};
}

}  // namespace

LoadResult<void> media_read_file(LoadingImage& li, const Transmission& t, std::string_view path, bool temporary) {
  const std::string given(path);
  // Opening never waits (a FIFO or a device would block before any check could run) and
  // never makes a terminal our controlling one; the kind is checked once it is open.
  MediaFd file;
  file.fd = ::open(given.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) {
    media_log(std::string("failed to open image file: ") + std::strerror(errno));
    return Unexpected(LoadError::invalid_data);
  }
  char real_buf[media_path_max];
  const std::string link = "/proc/self/fd/" + std::to_string(file.fd);
  const ssize_t real_len = ::readlink(link.c_str(), real_buf, sizeof(real_buf));
  if (real_len <= 0 || size_t(real_len) >= sizeof(real_buf)) {
    media_log(std::string("failed to validate image file path: ") + (real_len < 0 ? std::strerror(errno) : "NameTooLong"));
    return Unexpected(LoadError::invalid_data);
  }
  const std::string real(real_buf, size_t(real_len));
  if (media_starts_with(real, "/proc/") || media_starts_with(real, "/sys/") ||
      (media_starts_with(real, "/dev/") && !media_starts_with(real, "/dev/shm/"))) {
    return Unexpected(LoadError::invalid_data);
  }
  if (temporary) {
    if (!media_in_temp_dir(real, li.temp_dir)) return Unexpected(LoadError::temp_file_not_in_temp_dir);
    if (real.find("tty-graphics-protocol") == std::string::npos) {
      return Unexpected(LoadError::temp_file_not_named_correctly);
    }
  }

  LoadResult<void> result = [&]() -> LoadResult<void> {
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
      media_log(std::string("failed to stat file: ") + std::strerror(errno));
      return Unexpected(LoadError::invalid_data);
    }
    if (!S_ISREG(st.st_mode)) {
      media_log(std::string("file is not a regular file kind=") + media_kind(st.st_mode));
      return Unexpected(LoadError::invalid_data);
    }
    return media_read_open_file(li, t, file.fd, st);
  }();
  // An accepted temporary file is the program's hand-over: it goes, read or not. The path
  // removed is the one that was checked.
  if (temporary && ::unlink(real.c_str()) != 0) {
    media_log(std::string("failed to delete temporary file: ") + std::strerror(errno));
  }
  return result;
}

LoadResult<void> media_read_shared_memory(LoadingImage& li, const Transmission& t, std::string_view name) {
  if (name.size() < 2 || name.size() > 255 || name[0] != '/' || name.find('/', 1) != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    media_log("invalid shared memory name");
    return Unexpected(LoadError::invalid_data);
  }
  const std::string object(name);
  MediaFd shm;
  shm.fd = ::shm_open(object.c_str(), O_RDONLY, 0);
  if (shm.fd < 0) {
    media_log("unable to open shared memory " + object + ": " + strerrorname_np(errno));
    return Unexpected(LoadError::invalid_data);
  }

  LoadResult<void> result = [&]() -> LoadResult<void> {
    struct stat st {};
    if (::fstat(shm.fd, &st) != 0) {
      media_log("unable to fstat shared memory " + object + ": " + std::strerror(errno));
      return Unexpected(LoadError::invalid_data);
    }
    const uint64_t size = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    if (size == 0) return Unexpected(LoadError::invalid_data);

    uint64_t expected = 0;
    if (const uint32_t bpp = bytes_per_pixel(t.format)) {
      if (t.width > max_dimension || t.height > max_dimension) return Unexpected(LoadError::dimensions_too_large);
      expected = uint64_t{t.width} * t.height * bpp;
    }
    if (t.offset > size) return Unexpected(LoadError::invalid_data);
    const uint64_t rest = size - t.offset;
    const uint64_t len = t.size > 0 ? t.size : t.compressed ? rest : expected ? expected : rest;
    if (len > max_data || len > rest) return Unexpected(LoadError::invalid_data);
    if (len > li.screen_limit) return Unexpected(LoadError::out_of_memory);

    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, shm.fd, 0);
    if (map == MAP_FAILED) {
      media_log("unable to mmap shared memory " + object + ": " + std::strerror(errno));
      return Unexpected(LoadError::invalid_data);
    }
    li.data.clear();
    const bool copied = li.data.append({static_cast<const uint8_t*>(map) + t.offset, static_cast<size_t>(len)});
    ::munmap(map, size);
    if (!copied) return Unexpected(LoadError::out_of_memory);
    return {};
  }();
  // The object was handed over: it goes after every attempt that opened it.
  ::shm_unlink(object.c_str());
  return result;
}

}  // namespace terminal::kitty
