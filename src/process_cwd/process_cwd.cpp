#include "src/process_cwd/process_cwd.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace mirvo_app::process_cwd {

std::optional<std::string> read(uint64_t pid) {
  if (pid == 0 || pid > 2'147'483'647) return std::nullopt;
  std::string link = "/proc/" + std::to_string(pid) + "/cwd";
  char buffer[PATH_MAX];
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  // A path that fills the whole buffer may have been cut short.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::nullopt;
  std::string path(buffer, static_cast<size_t>(n));
  // The kernel marks a removed folder by appending " (deleted)". A folder really named so is
  // still the process's folder when the path leads to the same inode; otherwise it is gone.
  constexpr std::string_view removed = " (deleted)";
  if (path.ends_with(removed)) {
    struct stat there{}, named{};
    if (::stat(link.c_str(), &there) != 0 || ::stat(path.c_str(), &named) != 0 || there.st_dev != named.st_dev ||
        there.st_ino != named.st_ino)
      return std::nullopt;
  }
  return path;
}

}  // namespace mirvo_app::process_cwd
