#include "src/mods/home_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "src/mods/content_hash.h"

namespace mirvo_app::mods {

namespace fs = std::filesystem;

persist::IoError io_failure(int code, std::string_view path) {
  return persist::IoError{code, std::string(path) + ": " + std::strerror(code)};
}

persist::IoError at_path(persist::IoError failure, std::string_view path) {
  if (failure.message.find(path) == std::string::npos) failure.message = std::string(path) + ": " + failure.message;
  return failure;
}

std::expected<void, persist::IoError> create_folders(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return std::unexpected(io_failure(ec.value(), path));
  return {};
}

std::expected<void, persist::IoError> remove_tree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(io_failure(ec.value(), path));
  return {};
}

int write_all(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

std::expected<void, persist::IoError> write_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(io_failure(errno, path));
  if (const int code = write_all(fd, bytes); code != 0) {
    ::close(fd);
    return std::unexpected(io_failure(code, path));
  }
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(io_failure(errno, path));
  return {};
}

namespace {

// Opens the regular file at `path` itself for reading; -1 for anything else. `size` gets its size.
int home_open_own(const std::string& path, size_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  size = static_cast<size_t>(st.st_size);
  return fd;
}

// Reads the file in pieces into `piece` until its end: false when a read fails.
template <class F>
bool home_read_pieces(int fd, F&& piece) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!piece(std::string_view(buffer, static_cast<size_t>(n)))) return true;
  }
}

}  // namespace

std::optional<std::string> hash_own_file(const std::string& path) {
  size_t size = 0;
  const int fd = home_open_own(path, size);
  if (fd < 0) return std::nullopt;
  uint64_t hash = fnv1a64_basis;
  const bool read = home_read_pieces(fd, [&](std::string_view bytes) {
    hash = fnv1a64(bytes, hash);
    return true;
  });
  ::close(fd);
  if (!read) return std::nullopt;
  return hash_hex(hash);
}

bool own_file_equals(const std::string& path, std::string_view bytes) {
  size_t size = 0;
  const int fd = home_open_own(path, size);
  if (fd < 0) return false;
  bool same = size == bytes.size();
  size_t at = 0;
  if (same)
    same = home_read_pieces(fd, [&](std::string_view piece) {
      same = piece.size() <= bytes.size() - at && piece == bytes.substr(at, piece.size());
      at += piece.size();
      return same;
    }) && same && at == bytes.size();
  ::close(fd);
  return same;
}

bool entry_exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

bool single_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace mirvo_app::mods
