/*
 * Decides whether the running program sits in a folder it can update. root() resolves the
 * program's real path once and hands it to find_root, which peels off the path's components from
 * the end, compares them with the expected layout and then checks the marker and the write
 * permission on disk.
 */
#include "src/update/install_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "src/build_info/build_info.h"
#include "src/update/signature.h"

namespace mirvo_app::update {

namespace {

// The folder holding `path`, and the last component.
std::pair<std::string_view, std::string_view> split_last(std::string_view path) {
  // "/a/b" gives "/a" and "b"; "/a" gives an empty folder and "a".
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::optional<std::string> canonical_exe() {
  char resolved[PATH_MAX];
  if (!::realpath("/proc/self/exe", resolved)) return std::nullopt;
  return std::string(resolved);
}

}  // namespace

std::optional<InstallRoot> find_root(std::string_view exe) {
  if (!exe.starts_with('/')) return std::nullopt;
  // For "/opt/m/versions/0.1.13/bin/mirvo-app" the four splits give "mirvo-app", "bin", "0.1.13"
  // and "versions", leaving "/opt/m" as the folder. A layout directly under "/" leaves an empty
  // folder and is refused.
  auto [bin, program] = split_last(exe);
  auto [release, bin_name] = split_last(bin);
  auto [versions, version] = split_last(release);
  auto [folder, versions_name] = split_last(versions);
  if (program != "mirvo-app" || bin_name != "bin" || version.empty() || version == "." || version == ".." ||
      versions_name != "versions" || folder.empty())
    return std::nullopt;
  InstallRoot found{std::string(folder)};
  struct stat st{};
  // lstat does not follow links, so a symbolic link named like the marker does not count.
  if (::lstat(found.marker().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (::access(found.path.c_str(), W_OK) != 0) return std::nullopt;
  return found;
}

std::optional<InstallRoot> root() {
  // The answer is kept for the whole process, even when it is none: a key set or a marker created
  // after the first call changes nothing.
  static const std::optional<InstallRoot> found = []() -> std::optional<InstallRoot> {
    if (release_key().empty()) return std::nullopt;
    std::optional<std::string> exe = canonical_exe();
    return exe ? find_root(*exe) : std::nullopt;
  }();
  return found;
}

std::string platform_key() { return "linux-" + std::string(build_info::arch()); }

}  // namespace mirvo_app::update
