#include "src/persist/persist.h"

#include "support/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

namespace mirvo_app::persist {

namespace {

IoError os_error(int code) { return IoError{code, std::strerror(code)}; }

// How the readers word a system failure: "No such file or directory (os error 2)".
std::string os_error_text(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

constexpr int link_budget = 40;

std::atomic<uint64_t> g_write_sequence{0};
std::atomic<WriteObserver> g_write_observer{nullptr};
std::atomic<int> g_write_fault{0};

// The paths write_atomic could not write for want of room; the count lets a write that lands
// skip the lock while there are none.
std::mutex g_no_room_mutex;
std::set<std::string, std::less<>>& no_room_paths() {
  static auto* paths = new std::set<std::string, std::less<>>();  // never destroyed: written from any thread
  return *paths;
}
std::atomic<size_t> g_no_room_size{0};

void landed(std::string_view path) {
  if (g_no_room_size.load() == 0) return;
  std::lock_guard lock(g_no_room_mutex);
  if (auto at = no_room_paths().find(path); at != no_room_paths().end()) no_room_paths().erase(at);
  g_no_room_size = no_room_paths().size();
}

// The process id of a temporary name "<target>.tmp.<pid>.<n>", or 0 when the name is not one.
pid_t temporary_owner(std::string_view name) {
  auto digits_ending_at = [&](size_t end) {
    size_t start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    return start;
  };
  const size_t sequence = digits_ending_at(name.size());
  if (sequence == name.size() || sequence == 0 || name[sequence - 1] != '.') return 0;
  const size_t pid_end = sequence - 1;
  const size_t pid = digits_ending_at(pid_end);
  constexpr std::string_view marker = ".tmp.";
  // A process id has at most 7 digits here (9 still fit a pid_t); the target's own name comes
  // before the marker.
  if (pid == pid_end || pid_end - pid > 9 || pid <= marker.size() || !name.substr(0, pid).ends_with(marker)) return 0;
  pid_t value = 0;
  for (char c : name.substr(pid, pid_end - pid)) value = value * 10 + (c - '0');
  return value;
}

// The process's file-creation mask, read without changing it (umask() would, for a moment, for
// every thread). Read once: nothing in this program changes it.
mode_t creation_mask() {
  static const mode_t mask = [] {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
      char line[256];
      unsigned value = 0;
      bool found = false;
      while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &value) == 1;
      std::fclose(status);
      if (found) return static_cast<mode_t>(value);
    }
    return static_cast<mode_t>(022);
  }();
  return mask;
}

// The mode a replaced file keeps, or a new file's.
mode_t final_mode(const std::string& target) {
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
  return 0666 & ~creation_mask();
}

std::string_view folder_of(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string_view file_name_of(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string join(std::string_view folder, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  if (out.back() != '/') out.push_back('/');
  out += name;
  return out;
}

bool write_all(int fd, const char* data, size_t size, int& error) {
  if (int fault = g_write_fault.load(); fault != 0) {
    error = fault;
    return false;
  }
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Makes the rename itself durable; a failure here changes nothing about the result.
void sync_folder(std::string_view target) {
  std::string_view parent = folder_of(target);
  const std::string folder(parent.empty() ? std::string_view(".") : parent);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::expected<std::string, IoError> resolve_target(std::string_view path) {
  std::string current(path);
  int budget = link_budget;
  for (;;) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;
      return std::unexpected(os_error(errno));
    }
    if (!S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256), '\0');
    for (;;) {
      ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
      if (n < 0) return std::unexpected(os_error(errno));
      if (static_cast<size_t>(n) < target.size()) {
        target.resize(static_cast<size_t>(n));
        break;
      }
      target.resize(target.size() * 2);  // the link changed under us and grew
    }
    current = join(folder_of(current), target);
    if (--budget == 0) return std::unexpected(IoError{0, "Too many symlinks"});
  }
}

std::expected<void, IoError> write_atomic(std::string_view path, std::span<const uint8_t> contents,
                                          Durability durability) {
  return write_atomic(path, std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()),
                      durability);
}

namespace {

enum class Placing : uint8_t { replace, create };

// Fills a fresh temporary file beside `target` with `contents` and puts it in `target`'s place:
// over whatever is there, or (`create`) only where nothing is. `path` is the name the caller
// gave, by which a failure for want of room is noted.
std::expected<void, IoError> write_through_temporary(std::string_view path, const std::string& target,
                                                     std::string_view contents, Durability durability,
                                                     Placing placing) {
  const uint64_t sequence = g_write_sequence.fetch_add(1);
  const std::string temporary = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(sequence);

  auto fail = [&](int code) -> std::expected<void, IoError> {
    ::unlink(temporary.c_str());
    IoError failure = os_error(code);
    if (no_room(failure)) note_no_room(path);
    return std::unexpected(std::move(failure));
  };

  // Private while it fills: whatever the target's final mode, no other user can read the new
  // content before it is complete. Never through a link someone put in the temporary's place.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno);
  int error = 0;
  bool ok = write_all(fd, contents.data(), contents.size(), error);
  if (WriteObserver observe = g_write_observer.load(); ok && observe) observe(temporary);
  // The data must be on disk before the rename makes it the target: a crash in between must
  // leave the old file, never an empty or half-written new one.
  if (ok && durability == Durability::synced && ::fsync(fd) != 0) {
    error = errno;
    ok = false;
  }
  // Only now the final mode: the replaced file's, or 0666 less the file-creation mask.
  if (ok && ::fchmod(fd, final_mode(target)) != 0) {
    error = errno;
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (!ok) return fail(error);
  if (placing == Placing::replace) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  } else if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // A file system that cannot rename without replacing still makes a second name only where
    // none is.
    if (errno != EINVAL && errno != ENOSYS) return fail(errno);
    if (::link(temporary.c_str(), target.c_str()) != 0) return fail(errno);
    ::unlink(temporary.c_str());
  }
  if (durability == Durability::synced) sync_folder(target);
  landed(path);
  return {};
}

}  // namespace

std::expected<void, IoError> write_atomic(std::string_view path, std::string_view contents, Durability durability) {
  auto resolved = resolve_target(path);
  if (!resolved) return std::unexpected(resolved.error());
  const std::string& target = *resolved;
  // A pipe, device or socket is never replaced by a file (a folder fails at the rename).
  if (struct stat existing {}; ::lstat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
                               !S_ISDIR(existing.st_mode))
    return std::unexpected(IoError{EINVAL, target + " is not a regular file"});
  return write_through_temporary(path, target, contents, durability, Placing::replace);
}

std::expected<void, IoError> create_atomic(std::string_view path, std::string_view contents) {
  const std::string target(path);
  if (struct stat existing {}; ::lstat(target.c_str(), &existing) == 0) return std::unexpected(os_error(EEXIST));
  return write_through_temporary(path, target, contents, Durability::synced, Placing::create);
}

std::expected<void, IoError> create_atomic(std::string_view path, std::span<const uint8_t> contents) {
  return create_atomic(path, std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
}

bool no_room(const IoError& error) { return error.code == ENOSPC || error.code == EDQUOT; }

bool cut_short(std::string_view found, std::string_view whole) {
  return found.size() < whole.size() && found.size() % write_block == 0 && whole.starts_with(found);
}

void note_no_room(std::string_view path) {
  std::lock_guard lock(g_no_room_mutex);
  no_room_paths().emplace(path);
  g_no_room_size = no_room_paths().size();
}

size_t no_room_count(std::string_view folder) {
  if (g_no_room_size.load() == 0) return 0;
  std::string prefix(folder);
  if (!prefix.ends_with('/')) prefix.push_back('/');
  std::lock_guard lock(g_no_room_mutex);
  size_t count = 0;
  for (auto at = no_room_paths().lower_bound(prefix); at != no_room_paths().end() && at->starts_with(prefix); ++at)
    ++count;
  return count;
}

void forget_no_room() {
  std::lock_guard lock(g_no_room_mutex);
  no_room_paths().clear();
  g_no_room_size = 0;
}

size_t remove_stale_temporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  const pid_t self = ::getpid();
  size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = temporary_owner(entry->d_name);
    // A process that is there (kill answers, or refuses for want of rights) may be writing it.
    if (owner <= 0 || owner == self || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

void set_write_observer(WriteObserver observer) { g_write_observer = observer; }

void set_write_fault(int code) { g_write_fault = code; }

std::expected<std::string, FileError> read_file(const std::string& path, size_t limit) {
  // Non-blocking, so that opening a pipe does not wait for a writer; regular files ignore it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(FileError{os_error_text(errno)});
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int code = errno;
    ::close(fd);
    return std::unexpected(FileError{os_error_text(code)});
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::unexpected(FileError{os_error_text(EISDIR)});
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(FileError{path + " is not a regular file", true});
  }
  auto too_big = [&] {
    ::close(fd);
    return std::unexpected(FileError{path + " is larger than " + size_text(limit), true});
  };
  if (static_cast<uint64_t>(st.st_size) > limit) return too_big();
  std::string text;
  text.reserve(static_cast<size_t>(st.st_size));
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      ::close(fd);
      return std::unexpected(FileError{os_error_text(code)});
    }
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > limit) return too_big();  // it grew while read
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

std::string size_text(size_t bytes) {
  if (bytes >= (size_t(1) << 20) && bytes % (size_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::expected<std::string, FileError> read_text_file(const std::string& path) {
  auto text = read_file(path);
  if (text && !support::text::is_utf8(*text)) return std::unexpected(FileError{"stream did not contain valid UTF-8"});
  return text;
}

std::string aside_at(std::string_view path, std::string_view word, int64_t unix_seconds) {
  std::string_view name = file_name_of(path);
  if (name.empty() || !support::text::is_utf8(name)) name = "file";
  std::string base = join(folder_of(path), std::string(name) + "." + std::string(word) + "-" + std::to_string(unix_seconds));
  std::string candidate = base;
  struct stat st {};
  for (int n = 2; ::lstat(candidate.c_str(), &st) == 0; ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

std::string aside(std::string_view path, std::string_view word) {
  return aside_at(path, word, static_cast<int64_t>(::time(nullptr)));
}

}  // namespace mirvo_app::persist
