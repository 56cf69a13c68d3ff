/*
 * Does file work inside a granted folder so that neither ".." nor a link can lead out of it. Paths
 * are opened through open_beneath, where the kernel itself enforces the limit during the walk,
 * leaving no gap between a check and its use. Calls that act on a name, such as making or
 * removing, first open the parent that way and then use an *at call on the last component alone.
 * Failures come back as support::Error values, and descriptors are held by OwnedFd, so early
 * returns close them.
 */
#include "kit/shell/policy/confined.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "kit/shell/policy/capabilities.h"

namespace rizi_vivuz::capability {

namespace {

// Renames elsewhere on the system make the kernel give up a confined walk with EAGAIN; it is
// safe to try again, but not for ever.
constexpr int confined_open_attempts = 64;

// Gives the errors that confinement causes a text of their own; other codes keep the system's
// wording.
support::Error confined_error(int code, std::string_view relative) {
  switch (code) {
    case ENOSYS:
      return support::Error(
          "file access needs the openat2 system call (Linux 5.6 or later), which this kernel lacks");
    case EXDEV:
      return support::Error("`" + std::string(relative) + "` leads outside its granted folder");
    case ELOOP:
      return support::Error("`" + std::string(relative) + "` passes through too many or forbidden links");
    default:
      return support::Error::os(code);
  }
}

// The kernel refuses an empty path with ENOENT, so the folder itself has to be spelled ".".
std::string_view or_dot(std::string_view relative) { return relative.empty() ? std::string_view(".") : relative; }

// Returns a descriptor the caller must close, or -1 with the reason in `errno`.
int raw_open_beneath(int folder, const std::string& path, int flags, uint32_t mode) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  // RESOLVE_BENEATH fails the walk with EXDEV when "..", an absolute path or a link would leave
  // `folder`. Magic links, such as those in /proc, are refused because they jump without walking a
  // path.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0; attempt < confined_open_attempts; ++attempt) {
    long fd = syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != EAGAIN && errno != EINTR) return -1;
  }
  // The caller builds its message from `errno`, so it is set even if the last attempt was
  // interrupted.
  errno = EAGAIN;
  return -1;
}

// The parent folder of `relative` opened beneath `folder`, and the last component, which the
// *at call then names. "." and ".." are refused as last components: an *at call would take
// them literally, and ".." of the granted folder lies outside it.
struct ParentAndName {
  OwnedFd parent;
  std::string name;
};

struct PathSplit {
  std::string_view parent;
  std::string_view name;
};

// "a/b/" gives "a" and "b", "b" gives "." and "b", and "/b" gives an empty parent, which
// open_parent refuses as leading outside.
PathSplit split_last(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

bool names_no_entry(std::string_view name) { return name.empty() || name == "." || name == ".."; }

FileResult<ParentAndName> open_parent(int folder, std::string_view relative) {
  auto [parent, name] = split_last(relative);
  if (names_no_entry(name))
    return std::unexpected(support::Error("`" + std::string(relative) + "` names no entry of a folder"));
  if (parent.empty()) return std::unexpected(confined_error(EXDEV, relative));  // "/name"
  // O_PATH is enough for a base of *at calls and needs no read permission on the folder. An error
  // from here quotes the parent only: "a/b" for "a/b/c".
  auto opened = open_beneath(folder, parent, O_PATH | O_DIRECTORY);
  if (!opened) return std::unexpected(std::move(opened.error()));
  return ParentAndName{std::move(*opened), std::string(name)};
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::file;
  if (S_ISDIR(mode)) return FileKind::folder;
  if (S_ISLNK(mode)) return FileKind::link;
  return FileKind::other;
}

FileInfo info_of(const struct stat& st) {
  // Times are whole nanoseconds since the epoch: 2 s and 5 ns give 2000000005. The mask keeps the
  // permission, set-id and sticky bits and drops the file type.
  return FileInfo{kind_of(st.st_mode), static_cast<uint64_t>(st.st_size),
                  static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                  static_cast<uint32_t>(st.st_mode & 07777)};
}

}  // namespace

// A negative number means nothing is held. The old descriptor is closed first, so `fd` must not be
// the one already held.
void OwnedFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

FileResult<OwnedFd> open_beneath(int folder, std::string_view relative, int flags, uint32_t mode) {
  // The kernel reads the path up to the first NUL, so "a\0b" would otherwise open "a".
  if (relative.find('\0') != std::string_view::npos)
    return std::unexpected(support::Error("a path may not contain a NUL byte"));
  std::string path(or_dot(relative));
  int fd = raw_open_beneath(folder, path, flags, mode);
  if (fd < 0) return std::unexpected(confined_error(errno, relative));
  return OwnedFd(fd);
}

FileResult<void> make_folder_beneath(int folder, std::string_view relative, uint32_t mode) {
  auto target = open_parent(folder, relative);
  if (!target) return std::unexpected(std::move(target.error()));
  // The process umask still removes bits from `mode`. An existing entry is an error, and missing
  // parents are not created.
  if (::mkdirat(target->parent.get(), target->name.c_str(), mode) != 0)
    return std::unexpected(support::Error::os(errno));
  return {};
}

FileResult<void> remove_beneath(int folder, std::string_view relative, bool is_folder) {
  auto target = open_parent(folder, relative);
  if (!target) return std::unexpected(std::move(target.error()));
  // A link is removed itself, not its target, and AT_REMOVEDIR takes only empty folders.
  if (::unlinkat(target->parent.get(), target->name.c_str(), is_folder ? AT_REMOVEDIR : 0) != 0)
    return std::unexpected(support::Error::os(errno));
  return {};
}

FileResult<std::vector<FolderEntry>> list_beneath(int folder, std::string_view relative) {
  auto opened = open_beneath(folder, relative, O_RDONLY | O_DIRECTORY);
  if (!opened) return std::unexpected(std::move(opened.error()));
  DIR* dir = ::fdopendir(opened->get());
  if (!dir) return std::unexpected(support::Error::os(errno));
  // Without this both the stream and `opened` would close the same descriptor. If fdopendir fails,
  // `opened` still owns it.
  opened->release();  // the stream owns the descriptor now
  std::vector<FolderEntry> entries;
  // readdir returns null both at the end and on failure, and only `errno` tells them apart. It is
  // cleared again after each entry because the calls in the loop may set it.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    FileKind kind = FileKind::other;
    struct stat st{};
    // Links are reported as links, not as what they point to. An entry that cannot be queried,
    // perhaps just deleted, stays in the list as `other`.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) kind = kind_of(st.st_mode);
    entries.push_back({std::string(name), kind});
    errno = 0;
  }
  // Saved before closedir, which may overwrite `errno`.
  int read_error = errno;
  ::closedir(dir);
  if (read_error != 0) return std::unexpected(support::Error::os(read_error));
  // readdir promises no order, so sorting by name gives a repeatable list.
  std::ranges::sort(entries, {}, &FolderEntry::name);
  return entries;
}

FileResult<FileInfo> query_beneath(int folder, std::string_view relative, bool follow_link) {
  struct stat st{};
  std::string_view path = or_dot(relative);
  // "." and ".." are folders, never links: what they name is opened and asked directly.
  if (follow_link || names_no_entry(split_last(path).name)) {
    // Opening follows a final link, but only while its target stays beneath `folder`.
    auto opened = open_beneath(folder, path, O_PATH);
    if (!opened) return std::unexpected(std::move(opened.error()));
    if (::fstat(opened->get(), &st) != 0) return std::unexpected(support::Error::os(errno));
    return info_of(st);
  }
  // Asks about the last component itself, so a link that is broken or points outside can still be
  // described.
  auto target = open_parent(folder, path);
  if (!target) return std::unexpected(std::move(target.error()));
  if (::fstatat(target->parent.get(), target->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(support::Error::os(errno));
  return info_of(st);
}

// The new descriptor is independent of the grant and stays usable after the grant is gone.
FileResult<OwnedFd> open_granted(const Grant& grant, int flags, uint32_t mode) {
  return open_beneath(grant.root.get(), grant.relative_path, flags, mode);
}

}  // namespace rizi_vivuz::capability
