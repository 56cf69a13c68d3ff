// What the application knows of mirvo-core's version and its updates, in one record for the
// window, mods and the usage report, and the three ways the core is updated: a ready release
// found by the hourly check and installed when the person asks (app.update_core), and an update
// right after the application itself was updated. The installing is the core's own updater
// (core_bin::update_to); this decides when and to which version.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/update/install_root.h"
#include "support/json.h"

namespace mirvo_app::update {

struct CoreInfo {
  std::optional<std::string> version;  // the running core's, without "mrc "
  std::optional<std::string> managed;  // the package manager that installed it: never updated here
  std::optional<std::string> ready;    // a newer release found and not installed yet
  bool updating = false;
  std::optional<std::string> error;  // why the last update failed
  friend bool operator==(const CoreInfo&, const CoreInfo&) = default;
};

// {"version","managed","ready","updating","error"}, absent texts as null.
support::json::Value to_json(const CoreInfo& info);

// core/latest.json.
struct CoreRelease {
  std::string version;
  std::optional<uint64_t> generation;  // the protocol generation; only 1 is accepted
};
std::expected<CoreRelease, std::string> read_core_release(std::string_view text);

// The core versions this application needs at least, and below which the core's updater is run
// without naming a version.
inline constexpr std::string_view minimum_core = "0.1.11";
inline constexpr std::string_view oldest_updatable_core = "0.1.5";

// A copy of the record.
CoreInfo core();
// For tests: puts a record back as it was.
void restore_core(CoreInfo info);

// What the core said about itself: a version at least as new as a ready release clears it.
void set_core(std::optional<std::string> version, std::optional<std::string> managed);

// Fetches and reads core/latest.json ("core/latest.json: <parser message>").
std::expected<CoreRelease, std::string> latest_core();

// One pass of the hourly check: marks a newer release of generation 1 ready (or clears `ready`);
// nothing for a core not reported yet or installed by a package manager. The error of the fetch.
std::optional<std::string> check_core();

// Starts an update of the core to the newest release on a thread of its own, unless one runs.
void update_core();
// The update itself, on the calling thread: the record and the usage counts are kept.
void run_core_update();

// At start-up with a ready core: when the application was just updated (the home folder's
// .updated marker, removed here), starts the core check after an application update.
void after_update();
// Removes `home`/.updated; whether there was one to remove.
bool take_update_marker(const std::string& home);
// That check on the calling thread: the core is updated to the release the new application can
// use; success also removes the release `root` kept from before the update.
void run_core_update_after_app_update(const std::optional<InstallRoot>& root);

// Strips every leading "mrc ".
std::string core_version_text(std::string_view reported);

}  // namespace mirvo_app::update
