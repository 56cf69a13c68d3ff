#include "src/process_cwd/process_cwd.h"

#include <limits.h>
#include <unistd.h>

namespace mirvo_app::process_cwd {

std::optional<std::string> read(uint64_t pid) {
  if (pid == 0 || pid > 2'147'483'647) return std::nullopt;
  std::string link = "/proc/" + std::to_string(pid) + "/cwd";
  char buffer[PATH_MAX];
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  // A path that fills the whole buffer may have been cut short.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace mirvo_app::process_cwd
