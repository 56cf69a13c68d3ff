/*
 * Filesystem helpers for the dependency cache: resolving paths, testing containment, and replacing
 * or removing things on disk. Containment compares text only, so its answer is meaningful just for
 * paths already resolved the way `canonical_path` does it.
 */
#include "kit/shell/dependencies/paths.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace rizi_vivuz::dependencies {

Result<std::string> canonical_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  // realpath needs the path to exist, so a missing file or dangling link ends here.
  if (!real) return std::unexpected(support::Error::os(errno));
  std::string out(real);
  ::free(real);
  return out;
}

bool is_inside(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder == "/") return path.size() > 1 && path.front() == '/';
  // The separator check keeps `/a/bc` out of `/a/b`; the folder itself, with or without a trailing
  // slash, is not inside either.
  return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

bool is_directory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

Result<void> replace_file(const std::string& path, std::string_view content) {
  // The folder passed is the target's own, because rename cannot cross filesystems; readers then
  // see the old file or the new one, not a partial one.
  std::string temporary = temporary_path(std::filesystem::path(path).parent_path().string(),
                                         std::filesystem::path(path).filename().string());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(support::Error::os(errno));
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, as close and unlink may overwrite errno.
      int code = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return std::unexpected(support::Error::os(code ? code : EIO));
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    int code = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(support::Error::os(code));
  }
  return {};
}

}  // namespace rizi_vivuz::dependencies
