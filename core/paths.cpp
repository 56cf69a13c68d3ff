#include "core/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "src/control/socket_io.h"
#include "src/mods/app_dir.h"

namespace mirvo_core::paths {

namespace {

// An environment variable that names an absolute folder; relative values are ignored, as the
// XDG rules ask.
const char* paths_absolute_env(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? value : nullptr;
}

std::string paths_trim_slashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string runtime_dir() {
  if (const char* runtime = paths_absolute_env("XDG_RUNTIME_DIR")) return paths_trim_slashes(runtime) + "/mirvo-core";
  const char* tmp = paths_absolute_env("TMPDIR");
  return paths_trim_slashes(tmp ? tmp : "/tmp") + "/mirvo-core-" + std::to_string(::getuid());
}

std::string socket_path() { return runtime_dir() + "/core.sock"; }
std::string lock_path() { return runtime_dir() + "/server.lock"; }

std::string state_dir() {
  if (const char* state = paths_absolute_env("XDG_STATE_HOME")) return paths_trim_slashes(state) + "/mirvo-core";
  return paths_trim_slashes(mirvo_app::mods::home_dir()) + "/.local/state/mirvo-core";
}

std::expected<void, std::string> make_private(const std::string& folder) {
  namespace io = mirvo_app::control::io;
  // Each missing level is made 0700; existing parents are left as they are.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string level = folder.substr(0, slash);
    if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected("cannot make " + level + ": " + io::error_text(errno));
    if (slash == std::string::npos) break;
  }
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(folder + ": " + io::error_text(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(folder + " is not a folder");
  if (st.st_uid != ::getuid()) return std::unexpected(folder + " belongs to another user");
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return std::unexpected("cannot make " + folder + " private: " + io::error_text(errno));
  return {};
}

std::string self_exe() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return "mirvo-core";
  path.resize(static_cast<size_t>(n));
  return path;
}

}  // namespace mirvo_core::paths
