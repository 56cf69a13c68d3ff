// Putting a staged release in place and starting it: at quit when a check of this process staged
// it, when the person asks (app.update), or at the next start. The staged release is renamed into
// versions/ and `current` is switched by renaming a new link over it, one atomic step: a failure
// before it leaves the running version in place. A small shell script then waits for this
// process to end and starts the new one.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "src/update/install_root.h"

namespace mirvo_app::update {

class Checker;

// The process's: puts the release in place when a pass of this process staged it (the version
// the checker has ready), it is still the staged one and it is newer than the running version.
bool apply();
bool apply_to(const InstallRoot& root, Checker& checker, const std::string& home);

// Moves staged/ to versions/<version>, switches `current` to it, points `previous` at the release
// it replaced, removes staged.json and writes the `.updated` marker into `home`. False (logged)
// when it could not.
bool swap(const InstallRoot& root, std::string_view version, const std::string& home);

// Removes the release `previous` names (never the one `current` names) and the link.
void remove_previous(const InstallRoot& root);

// At start-up, before settings are read: true when a staged release was put in place and its
// relaunch started, so that this process must end now. A process relaunched after an update
// (MIRVO_APP_UPDATE_EXPECTED, removed here) never applies one at start.
bool apply_on_startup();

// Starts `sh` with the relaunch script: it waits for process `pid` to end and runs
// <root>/current/bin/mirvo-app, with MIRVO_APP_UPDATE_EXPECTED set when a version is expected.
// Standard streams on /dev/null, a process group of its own, not waited for: the script's pid,
// or none when it could not start.
std::optional<pid_t> relaunch(const InstallRoot& root, pid_t pid, const std::optional<std::string>& expected);
// The same for this process and its install root (none: false).
bool relaunch_expected(const std::optional<std::string>& expected);

}  // namespace mirvo_app::update
