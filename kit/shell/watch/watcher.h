// Hot reload. A watcher polls the application folder every 250 ms (the scan runs on a worker),
// and once the sources have stopped changing for 200 ms it evaluates the application again into
// the same view; a failed reload keeps the old view running under the "Reload failed" toast,
// which the next good reload removes. The task holds the runtime and the view weakly: watching
// ends with either, with the window, with a failed scan, or when its task handle is dropped.
#pragma once

#include <filesystem>
#include <string>

#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "zoda/app/entity_map.h"
#include "zoda/async/task.h"
#include "zoda/async/time.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::root {
class ShellRoot;
}
namespace rizi_vivuz::view {
class ScriptView;
}

namespace rizi_vivuz::watch {

using engine::quickjs::Result;
using engine::quickjs::ShellRuntime;

inline constexpr zoda::Duration poll_interval = zoda::Duration::milliseconds(250);
inline constexpr zoda::Duration quiet_period = zoda::Duration::milliseconds(200);
inline constexpr const char* no_application_text = "this ShellRoot does not contain a loaded script application";
inline constexpr const char* other_runtime_root_text = "this ShellRoot belongs to a different rizi-vivuz runtime";
inline constexpr const char* other_runtime_view_text = "this ScriptView belongs to a different rizi-vivuz runtime";

struct Watcher {
  // Scans once here (its error is returned and nothing starts), then polls.
  static Result<zoda::Task<void>> start(ShellRuntime& runtime, const zoda::Entity<view::ScriptView>& view,
                                        std::filesystem::path folder, std::string entry, zoda::Window& window,
                                        zoda::App& app);
};

// Evaluates the application again and gives `view` a new instance; on failure nothing of the view
// changes. Refused from a render or layout pass.
Result<void> reload(ShellRuntime& runtime, const std::filesystem::path& folder, const std::string& entry,
                    const zoda::Entity<view::ScriptView>& view, zoda::Window& window, zoda::App& app);

// Watches the application `root` mounts.
Result<zoda::Task<void>> watch(ShellRuntime& runtime, const zoda::Entity<root::ShellRoot>& root, zoda::Window& window,
                               zoda::App& app);
// Reloads the application `root` mounts at once.
Result<void> reload_now(ShellRuntime& runtime, const zoda::Entity<root::ShellRoot>& root, zoda::Window& window,
                        zoda::App& app);
// Renders the mounted application's view afresh, without evaluating anything again.
Result<void> refresh(ShellRuntime& runtime, const zoda::Entity<root::ShellRoot>& root, zoda::App& app);

}  // namespace rizi_vivuz::watch
