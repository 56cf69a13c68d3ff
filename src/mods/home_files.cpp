#include "src/mods/home_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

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

std::expected<void, persist::IoError> write_shipped_file(const std::string& path, std::string_view bytes) {
  if (auto made = create_folders(path.substr(0, path.rfind('/'))); !made) {
    if (persist::no_room(made.error())) persist::note_no_room(path);
    return made;
  }
  // Written again whenever missing or different, so not worth a wait for the disk each.
  if (auto written = persist::write_atomic(path, bytes, persist::Durability::unsynced); !written)
    return std::unexpected(at_path(written.error(), path));
  return {};
}

bool ends_writing(const persist::IoError& failure) { return !persist::no_room(failure); }

std::optional<std::string> home_full(const std::string& home) {
  const size_t missing = persist::no_room_count(home);
  if (missing == 0) return std::nullopt;
  return "the home folder is full: " + std::to_string(missing) + (missing == 1 ? " file" : " files") + " not written";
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

namespace {

// Whether the regular file at `path` itself holds `bytes`, or (`cut`) what a write of them that
// was cut short leaves (persist::cut_short).
bool home_file_holds(const std::string& path, std::string_view bytes, bool cut) {
  size_t size = 0;
  const int fd = home_open_own(path, size);
  if (fd < 0) return false;
  bool same = size == bytes.size() || (cut && size < bytes.size() && size % persist::write_block == 0);
  size_t at = 0;
  if (same)
    same = home_read_pieces(fd, [&](std::string_view piece) {
      same = piece.size() <= bytes.size() - at && piece == bytes.substr(at, piece.size());
      at += piece.size();
      return same;
    }) && same && at == size;
  ::close(fd);
  return same;
}

// The names of the folders in `folder` (links are not followed); names beginning with a dot are
// left out when `skip_hidden`.
std::vector<std::string> home_subfolders(const std::string& folder, bool skip_hidden) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || (skip_hidden && name.starts_with('.'))) continue;
    struct stat st{};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes stale temporary files in `folder` and in the folders below it, `depth` levels down
// (no end when negative); hidden folders (the person's own, such as a .git kept in a mod) are
// passed over when `skip_hidden`.
void home_remove_stale_below(const std::string& folder, int depth, bool skip_hidden) {
  persist::remove_stale_temporaries(folder);
  if (depth == 0) return;
  for (const std::string& name : home_subfolders(folder, skip_hidden))
    home_remove_stale_below(folder + "/" + name, depth - 1, skip_hidden);
}

}  // namespace

bool own_file_equals(const std::string& path, std::string_view bytes) { return home_file_holds(path, bytes, false); }

bool own_file_or_cut(const std::string& path, std::string_view bytes) { return home_file_holds(path, bytes, true); }

void remove_stale_temporaries(const std::string& home, std::span<const std::string_view> mods) {
  // Every file the application keeps lies at most two folders down (layouts/.state/,
  // telemetry/queue/, data/<mod>/); mods/ holds the person's mods and frame/ is written afresh.
  persist::remove_stale_temporaries(home);
  for (const std::string& name : home_subfolders(home, false))
    if (name != "mods" && name != "frame") home_remove_stale_below(home + "/" + name, 1, false);
  persist::remove_stale_temporaries(home + "/mods");
  for (std::string_view mod : mods)
    if (single_name(mod)) home_remove_stale_below(home + "/mods/" + std::string(mod), -1, true);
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
