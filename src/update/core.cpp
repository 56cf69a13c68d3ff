/*
 * Keeps what the process knows about the core in one locked cell, and looks for and installs core
 * releases. check_core only marks a newer release as ready; installing is done by
 * core_bin::update_to, started through spawn_detached either on request (update_core) or after the
 * application was updated (after_update). Fetching and installing run without the lock, which is
 * taken afterwards to publish the outcome, so core() can answer meanwhile. The `updating` flag
 * shows that an installation is under way.
 */
#include "src/update/core.h"

#include <unistd.h>

#include <mutex>

#include "src/core_bin/core_bin.h"
#include "src/mods/app_dir.h"
#include "src/update/apply.h"
#include "src/update/fetch.h"
#include "src/update/spawn.h"
#include "src/update/usage.h"
#include "src/update/version.h"
#include "support/log.h"

namespace mirvo_app::update {

namespace {

namespace json = support::json;

constexpr const char* core_log = "mirvo_app::update";

struct CoreCell {
  std::mutex lock;
  CoreInfo info;
};

// Never freed, so detached work that is still running while the process ends finds the cell
// intact.
CoreCell& core_cell() {
  static CoreCell* cell = new CoreCell;
  return *cell;
}

json::Value text_or_null(const std::optional<std::string>& text) { return text ? json::Value(*text) : json::Value(); }

}  // namespace

// Sets all five keys on each call, with absent texts going through text_or_null, so a reader need
// not handle a missing key.
json::Value to_json(const CoreInfo& info) {
  json::Value out = json::Value::object();
  out.set("version", text_or_null(info.version));
  out.set("managed", text_or_null(info.managed));
  out.set("ready", text_or_null(info.ready));
  out.set("updating", info.updating);
  out.set("error", text_or_null(info.error));
  return out;
}

std::expected<CoreRelease, std::string> read_core_release(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::unexpected("core/latest.json: " + parsed.error().to_string());
  if (!parsed->is_object()) return std::unexpected(std::string("core/latest.json: invalid type: expected an object"));
  const json::Value* version = parsed->find("version");
  if (!version) return std::unexpected(std::string("core/latest.json: missing field `version`"));
  if (!version->is_string()) return std::unexpected(std::string("core/latest.json: invalid type: expected a string for `version`"));
  CoreRelease release{*version->as_string(), std::nullopt};
  // A missing or null generation is accepted and stays none, while any other value that is not an
  // unsigned integer rejects the whole text.
  if (const json::Value* generation = parsed->find("generation"); generation && !generation->is_null()) {
    if (!generation->as_u64())
      return std::unexpected(std::string("core/latest.json: invalid type: expected u64 for `generation`"));
    release.generation = *generation->as_u64();
  }
  return release;
}

// Strips the prefix as often as it is repeated: "mrc 1.2.0" and "mrc mrc 1.2.0" both give "1.2.0",
// and text without it is unchanged.
std::string core_version_text(std::string_view reported) {
  while (reported.starts_with("mrc ")) reported.remove_prefix(4);
  return std::string(reported);
}

// Returns a copy made under the lock, so the caller may keep it while the cell changes.
CoreInfo core() {
  CoreCell& cell = core_cell();
  std::lock_guard hold(cell.lock);
  return cell.info;
}

void restore_core(CoreInfo info) {
  CoreCell& cell = core_cell();
  std::lock_guard hold(cell.lock);
  cell.info = std::move(info);
}

void set_core(std::optional<std::string> version, std::optional<std::string> managed) {
  CoreCell& cell = core_cell();
  std::lock_guard hold(cell.lock);
  // An offer ends once the installed version has caught up: with 1.4.0 ready, a core at 1.4.0
  // clears it and one at 1.3.0 keeps it. The comparison has to come before `version` is moved
  // from.
  if (version && cell.info.ready && !newer(*cell.info.ready, *version)) cell.info.ready.reset();
  cell.info.version = std::move(version);
  cell.info.managed = std::move(managed);
}

std::expected<CoreRelease, std::string> latest_core() {
  auto text = fetch_text(releases() + "/core/latest.json", metadata_limit);
  if (!text) return std::unexpected(std::move(text.error()));
  return read_core_release(*text);
}

// None means no failure, which includes the skipped cases: the core's version is not known, or the
// core is managed.
std::optional<std::string> check_core() {
  const CoreInfo now = core();
  if (!now.version || now.managed) return std::nullopt;
  auto release = latest_core();
  if (!release) return std::move(release.error());
  // A release without a generation compares unequal to 1 and is not offered.
  const bool ready = release->generation == 1u && newer(release->version, *now.version);
  CoreCell& cell = core_cell();
  std::lock_guard hold(cell.lock);
  // An offer from an earlier pass is withdrawn when the latest release no longer qualifies.
  if (ready) cell.info.ready = release->version;
  else cell.info.ready.reset();
  return std::nullopt;
}

void update_core() {
  {
    CoreCell& cell = core_cell();
    std::lock_guard hold(cell.lock);
    // Test and set happen under one lock, so of two requests at the same time only one starts an
    // installation. run_core_update clears the flag on success and on failure.
    if (cell.info.updating) return;
    cell.info.updating = true;
    cell.info.error.reset();
  }
  spawn_detached(run_core_update);
}

void run_core_update() {
  auto installed = core_bin::update_to(std::nullopt);
  CoreCell& cell = core_cell();
  std::lock_guard hold(cell.lock);
  cell.info.updating = false;
  // A failure leaves `ready` as it was, so the release is still on offer beside the error.
  if (!installed) {
    cell.info.error = installed.error();
    count_usage("core_update_failed");
  } else {
    cell.info.version = core_version_text(*installed);
    cell.info.ready.reset();
    count_usage("core_update_ok");
  }
}

// Removing the marker is also the test for it: of several callers only one gets true, and the work
// after an update starts once per marker.
bool take_update_marker(const std::string& home) { return ::unlink((home + "/.updated").c_str()) == 0; }

void after_update() {
  if (!take_update_marker(mods::app_dir())) return;
  spawn_detached([] { run_core_update_after_app_update(root()); });
}

void run_core_update_after_app_update(const std::optional<InstallRoot>& root) {
  const std::string current = core_version_text(core_bin::version(core_bin::path()).value_or(""));
  {
    CoreCell& cell = core_cell();
    std::lock_guard hold(cell.lock);
    // While this is set, update_core returns without starting a second installation.
    cell.info.updating = true;
  }
  auto release = latest_core();
  // A failed fetch does not end the work: unless the core is too old, the choice below falls back
  // to minimum_core.
  if (!release) MIRVO_WARN(core_log, "core release check after app update: {}", release.error());
  std::optional<std::string> choice;
  const bool too_old = newer(oldest_updatable_core, current);
  // A core older than oldest_updatable_core leaves `choice` empty, even when the release was read.
  // Otherwise a newer release of generation 1 is chosen, and minimum_core in the remaining cases,
  // including a core that is already at the latest release.
  if (!release || too_old) {
    if (!too_old) choice = std::string(minimum_core);
  } else if (release->generation == 1u && newer(release->version, current)) {
    choice = release->version;
  } else {
    choice = std::string(minimum_core);
  }
  auto installed = core_bin::update_to(choice);
  CoreCell& cell = core_cell();
  std::lock_guard hold(cell.lock);
  cell.info.updating = false;
  if (!installed) {
    MIRVO_WARN(core_log, "mirvo-core update: {}", installed.error());
    cell.info.error = installed.error();
    return;
  }
  // Reached only when the core was installed; after a failure the return above keeps the previous
  // application release on disk.
  if (root) remove_previous(*root);
  MIRVO_INFO(core_log, "mirvo-core is {}", *installed);
  cell.info.version = core_version_text(*installed);
  cell.info.error.reset();
}

}  // namespace mirvo_app::update
