/*
 * Puts a staged release in place by renaming its folder under versions and then switching the
 * `current` link, with the replaced release kept under `previous`. A running app goes through
 * apply, which also needs the checker to hold the same version as ready. A starting app goes
 * through apply_on_startup, which swaps and then relaunches; an environment variable tells the new
 * process not to do so again.
 */
#include "src/update/apply.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "src/mods/app_dir.h"
#include "src/update/check.h"
#include "src/update/checker.h"
#include "src/update/version.h"
#include "support/error.h"
#include "support/log.h"
#include "support/process.h"
#include "support/text.h"

namespace mirvo_app::update {

namespace {

namespace fs = std::filesystem;

constexpr const char* apply_log = "mirvo_app::update";

std::string os_error(int code) { return support::Error::os(code).message(); }

// A link's target, or none.
std::optional<std::string> link_target(const std::string& link) {
  std::error_code failed;
  fs::path target = fs::read_symlink(link, failed);
  if (failed) return std::nullopt;
  return target.string();
}

// The release a link names as "versions/<v>", or none.
std::optional<std::string> linked_version(const std::string& link) {
  std::optional<std::string> target = link_target(link);
  if (!target || !target->starts_with("versions/")) return std::nullopt;
  // 9 is the length of "versions/". The rest must pass plain_version because remove_previous
  // builds the path of the folder it deletes from it.
  std::string version = target->substr(9);
  if (!plain_version(version)) return std::nullopt;
  return version;
}

// Points `link` at `target` by renaming a new link over it: readers see the old or the new one.
bool replace_link(const std::string& link, const std::string& target, int& error) {
  // A leftover of this name is unlinked first, since symlink fails when the name exists.
  const std::string fresh = link + ".new";
  ::unlink(fresh.c_str());
  if (::symlink(target.c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), link.c_str()) != 0) {
    // Saved before the unlink below can overwrite errno.
    error = errno;
    ::unlink(fresh.c_str());
    return false;
  }
  return true;
}

}  // namespace

void remove_previous(const InstallRoot& root) {
  const std::optional<std::string> previous = linked_version(root.previous());
  // Both links may name the same release; its folder then stays and only the `previous` link goes.
  if (previous && previous != linked_version(root.current())) {
    std::error_code ignored;
    fs::remove_all(root.version_folder(*previous), ignored);
  }
  ::unlink(root.previous().c_str());
}

// With `current` at 1.4 and `previous` at 1.3, a swap to 1.5 deletes 1.3, moves the staged folder
// to 1.5, then points `current` at 1.5 and `previous` at 1.4. The result is true once `current`
// has moved; later failures do not undo it.
bool swap(const InstallRoot& root, std::string_view version, const std::string& home) {
  remove_previous(root);
  const std::optional<std::string> replaced = linked_version(root.current());
  const std::string folder = root.version_folder(version);
  // Must come before the remove_all below, which would otherwise delete the folder `current`
  // points to.
  if (replaced == version) {
    MIRVO_WARN(apply_log, "update: {} is in place already", version);
    return false;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);  // a copy left by an attempt that failed
  fs::create_directories(root.versions(), ignored);
  if (::rename(root.staged().c_str(), folder.c_str()) != 0) {
    MIRVO_WARN(apply_log, "update: cannot move {} to {}: {}", root.staged(), folder, os_error(errno));
    return false;
  }
  // The folder is already under its final name, so `current` never switches to a release that is
  // still being moved. If the switch fails, the folder goes back to the staged path.
  if (int error = 0; !replace_link(root.current(), "versions/" + std::string(version), error)) {
    MIRVO_WARN(apply_log, "update: cannot put the new version in place: {}", os_error(error));
    if (::rename(folder.c_str(), root.staged().c_str()) != 0)
      MIRVO_ERROR(apply_log, "update: cannot restore the staged version: {}", os_error(errno));
    return false;
  }
  if (int error = 0; replaced && !replace_link(root.previous(), "versions/" + *replaced, error))
    MIRVO_WARN(apply_log, "update: cannot keep a link to the previous version: {}", os_error(error));
  ::unlink(root.manifest().c_str());
  fs::create_directories(home, ignored);
  if (const int fd = ::open((home + "/.updated").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); fd >= 0)
    ::close(fd);
  return true;
}

bool apply_to(const InstallRoot& root, Checker& checker, const std::string& home) {
  const std::optional<std::string> staged = staged_version(root);
  const std::optional<std::string> ready = checker.ready();
  // An empty `ready` differs from a set `staged`, so it refuses too. The ready mark is cleared
  // only after a successful swap.
  if (!staged || staged != ready || !newer(*staged, current_version())) return false;
  if (!swap(root, *staged, home)) return false;
  checker.clear_ready();
  return true;
}

bool apply() {
  const std::optional<InstallRoot> found = root();
  return found && apply_to(*found, checker(), mods::app_dir());
}

// True means a shell is waiting for this process to exit before it opens the new version, so the
// caller has to end the process. False can also follow a completed swap, when that shell could not
// be started.
bool apply_on_startup() {
  if (const char* expected = std::getenv("MIRVO_APP_UPDATE_EXPECTED"); expected && support::text::is_utf8(expected)) {
    const std::string value(expected);
    ::unsetenv("MIRVO_APP_UPDATE_EXPECTED");
    if (value != current_version())
      MIRVO_WARN(apply_log, "update: relaunched as {}, expected {}; not retrying", current_version(), value);
    // Returns even when the versions match: a relaunched process never swaps again, which rules
    // out a restart loop.
    return false;
  }
  const std::optional<InstallRoot> found = root();
  if (!found) return false;
  const std::optional<std::string> staged = staged_version(*found);
  if (!staged || !newer(*staged, current_version()) || !swap(*found, *staged, mods::app_dir())) return false;
  return relaunch_expected(staged);
}

std::optional<pid_t> relaunch(const InstallRoot& root, pid_t pid, const std::optional<std::string>& expected) {
  // `kill -0` sends no signal and only tests whether the process exists. The pid and the root path
  // arrive as $0 and $1, so the shell does not parse the path as script text.
  static constexpr const char* script =
      "while kill -0 \"$0\" 2>/dev/null; do sleep 0.1; done; exec \"$1/current/bin/mirvo-app\"";
  support::process::Options options;
  options.in = support::process::Stdio::Null;
  options.out = support::process::Stdio::Null;
  options.err = support::process::Stdio::Null;
  options.own_group = true;
  if (expected) options.env.emplace_back("MIRVO_APP_UPDATE_EXPECTED", *expected);
  auto started = support::process::spawn({"sh", "-c", script, std::to_string(pid), root.path}, options);
  if (!started) {
    MIRVO_WARN(apply_log, "update: cannot reopen the app: {}", started.error().message());
    return std::nullopt;
  }
  // The shell's pid, which becomes the app's own after `exec`.
  return started->pid;
}

bool relaunch_expected(const std::optional<std::string>& expected) {
  const std::optional<InstallRoot> found = root();
  return found && relaunch(*found, ::getpid(), expected).has_value();
}

}  // namespace mirvo_app::update
