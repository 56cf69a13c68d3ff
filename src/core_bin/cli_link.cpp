/*
 * Keeps a symbolic link to the running program in the user's .local/bin. install_cli_link starts a
 * detached thread that reads the program's own path and hands it, with the home folder, to ensure,
 * which creates the link, repoints it or leaves the place as it is. Paths are compared as text,
 * component by component, so ".." and links inside a path are not resolved. Having nothing to do
 * counts as success.
 */
#include "src/core_bin/cli_link.h"

#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "support/log.h"

namespace mirvo_app::core_bin {

namespace {

constexpr const char* cli_link_log = "mirvo_app::core_bin";

// A path's components: a leading "/" of its own, then the names, without empty and "." parts,
// so that "a//b/" and "a/./b" compare equal to "a/b".
std::vector<std::string_view> cli_link_components(std::string_view path) {
  // The parts are views into the caller's text, which must outlive them.
  std::vector<std::string_view> out;
  if (path.starts_with('/')) out.push_back("/");
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") out.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Whole components have to match: "/opt/mylib/mirvo-app/mirvo-app" is turned down because "mylib"
// is not "lib". The size test comes first, as a shorter path would put the start of the comparison
// before its first part.
bool cli_link_ends_with_app(std::string_view path) {
  auto parts = cli_link_components(path);
  auto suffix = cli_link_components(cli_link::app_suffix);
  return parts.size() >= suffix.size() && std::equal(suffix.begin(), suffix.end(), parts.end() - suffix.size());
}

bool cli_link_starts_with(std::string_view path, std::string_view root) {
  auto parts = cli_link_components(path);
  auto prefix = cli_link_components(root);
  return parts.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), parts.begin());
}

// Copies that must not be linked: removable media, and build outputs.
bool cli_link_skipped(std::string_view exe) {
  for (std::string_view root : {"/media", "/run/media", "/Volumes"})
    if (cli_link_starts_with(exe, root)) return true;
  for (std::string_view part : cli_link_components(exe))
    if (part == "AppTranslocation" || part == "target" || part == "build") return true;
  return false;
}

std::string cli_link_failure(std::string_view what, std::string_view path) {
  // errno is read before any string is built, since an allocation may change it.
  int reason = errno;
  return std::string(what) + " " + std::string(path) + ": " + std::error_code(reason, std::generic_category()).message();
}

// Expects nothing at `link`: symlink fails on an existing entry instead of replacing it. A folder
// that exists already is no error.
std::expected<void, std::string> cli_link_create(const std::string& folder, const std::string& link,
                                                 std::string_view exe) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return std::unexpected("cannot create " + folder + ": " + made.message());
  if (::symlink(std::string(exe).c_str(), link.c_str()) != 0)
    return std::unexpected(cli_link_failure("cannot create", link));
  return {};
}

std::string cli_link_home() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::expected<std::string, std::string> cli_link_exe() {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n < 0) return std::unexpected(cli_link_failure("cannot read", "/proc/self/exe"));
  // readlink cuts a long path without saying so, so a completely filled buffer is taken as too
  // long even though the path might just fit.
  if (static_cast<size_t>(n) >= buffer.size()) return std::unexpected(std::string("the program's path is too long"));
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

}  // namespace

std::expected<void, std::string> cli_link::ensure(std::string_view home, std::string_view exe) {
  if (!exe.starts_with('/') || !cli_link_ends_with_app(exe) || cli_link_skipped(exe)) return {};
  std::string folder(home);
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  folder += ".local/bin";
  const std::string link = folder + "/mirvo-app";

  struct stat st{};
  // lstat looks at the link itself; stat would follow it and report a link whose target has gone
  // as missing.
  if (::lstat(link.c_str(), &st) != 0) {
    if (errno != ENOENT) return std::unexpected(cli_link_failure("cannot read", link));
    return cli_link_create(folder, link, exe);
  }
  if (!S_ISLNK(st.st_mode)) return {};  // the person's own file

  // The size may be given as 0 on some file systems, hence the 4096. The text comes without a
  // terminator, so the count from readlink sets the final length.
  std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
  ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  if (n < 0) return std::unexpected(cli_link_failure("cannot read", link));
  target.resize(static_cast<size_t>(n));
  if (cli_link_components(target) == cli_link_components(exe)) return {};

  // A relative target counts from the link's folder: "../lib/mirvo-app/mirvo-app" becomes
  // "<home>/.local/bin/../lib/mirvo-app/mirvo-app", which ends like an installed copy and is
  // replaced by the absolute path.
  std::string resolved = target.starts_with('/') ? target : folder + "/" + target;
  if (!cli_link_ends_with_app(resolved)) return {};  // a link to something else: the person's
  if (::unlink(link.c_str()) != 0) return std::unexpected(cli_link_failure("cannot remove", link));
  return cli_link_create(folder, link, exe);
}

void install_cli_link() {
  // Captures nothing, because the detached thread can outlive this call.
  auto work = [] {
    ::pthread_setname_np(::pthread_self(), "cli-link");
    auto exe = cli_link_exe();
    std::expected<void, std::string> done;
    if (exe) done = cli_link::ensure(cli_link_home(), *exe);
    else done = std::unexpected(exe.error());
    if (!done) MIRVO_WARN(cli_link_log, "cannot install mirvo-app CLI link: {}", done.error());
  };
  try {
    std::thread(work).detach();
  } catch (const std::system_error& e) {
    MIRVO_WARN(cli_link_log, "cannot start mirvo-app CLI setup: {}", e.what());
  }
}

}  // namespace mirvo_app::core_bin
