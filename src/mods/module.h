// The application's own script module, `mirvo`, built once for every loaded copy of a mod: the
// copy's readers of the window's world, its commands, overlays and notifications, programs, files,
// shared values and sounds. Each copy's functions capture only that copy's state (its read
// record, its command queue, its props), so no copy reaches another's.
//
// The module reads what the window publishes through the UI thread's module host: the world the
// window keeps and the hooks of the subsystems around it. Without one (the checker, tests), the
// readers answer what they answer before the window's first publish.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/host_modules/host_modules.h"
#include "src/mods/instance.h"
#include "src/mods/world.h"
#include "support/json.h"
#include "zoda/async/executor.h"

namespace mirvo_app::mods {

// What the module reaches outside the mods, given by the window that shows them.
struct ModuleHost {
  std::shared_ptr<World> world;
  // The update status and the usage-report status as scripts read them; none: nothing known yet.
  std::function<support::json::Value()> update_status;
  std::function<support::json::Value()> usage_status;
  // Records release-note versions as presented (presentUpdateNotes); none: nothing records them.
  std::function<void(const std::vector<std::string>& versions)> present_update_notes;
  // The names of the layouts that can be shown.
  std::function<std::vector<std::string>()> layouts;
  // The window's monotonic clock, in milliseconds (the final clean-up's deadline is on it).
  std::function<int64_t()> now_ms;
  // Where async functions run when no host call names an application (tests).
  std::shared_ptr<zoda::ForegroundExecutor> foreground;
};
void set_module_host(ModuleHost host);
const ModuleHost& module_host();
// Back to no host, as at start. For tests.
void forget_module_host();

// The module of one copy: `copy` is its copy number (0 for the default policy's module).
rizi_vivuz::host_modules::HostModule module(Instance instance, uint64_t copy);

// JSON values into script values and back. Whole numbers below 9e15 in magnitude come back as
// integers, NaN and the infinities as null, and of a key given twice the later value stays in
// the earlier place.
rizi_vivuz::host_modules::HostValue to_host(const support::json::Value& value);
support::json::Value from_host(const rizi_vivuz::host_modules::HostValue& value);
// Whether the value takes at most `limit` bytes as the window holds it: its texts and keys, and
// a few bytes for every other value. Stops counting at the limit.
bool host_within(const rizi_vivuz::host_modules::HostValue& value, size_t limit);

// Forgets which folders watchFolder was asked for last, as at start. For tests.
void forget_watch_order();

// The status of updates when nothing is known of them: this version, nothing waiting, no check.
support::json::Value unknown_update_status();

}  // namespace mirvo_app::mods
