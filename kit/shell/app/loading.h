// Turning an application folder into a live window root, and checking an application without
// showing it. A load reads the manifest (only `entry` is used here; the rest is validated),
// resolves the root, gives the application a duplicate of the thread's default policy, evaluates
// its modules in a task frame and makes its root view inside a new `ShellRoot`. A failed load
// leaves no view, root or task behind; the window is untouched.
#pragma once

#include <filesystem>
#include <string>

#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "zoda/app/entity_map.h"
#include "zoda/base/rc.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::root {
class ShellRoot;
}
namespace rizi_vivuz::view {
class ScriptView;
}
namespace rizi_vivuz::policy {
class Policy;
}

namespace rizi_vivuz::engine::quickjs {

inline constexpr const char* check_not_rendered_text = "check view was not rendered";

// `path` is the application folder, or a file in it.
Result<zoda::Entity<root::ShellRoot>> try_load(ShellRuntime& runtime, const std::filesystem::path& path,
                                               zoda::Window& window, zoda::App& app);
// The text form of the application's first rendered description. The window's root view becomes
// a check view, drawn once, whose materializing error is the result (a render error leaves the
// window as it was).
Result<std::string> check(ShellRuntime& runtime, const std::filesystem::path& path, zoda::Window& window,
                          zoda::App& app);
// The view of the application in the resolved folder `root`, evaluated from `entry` under `policy`.
Result<zoda::Entity<view::ScriptView>> load_view_with_policy(ShellRuntime& runtime, const std::filesystem::path& root,
                                                             const std::string& entry, zoda::Rc<policy::Policy> policy,
                                                             zoda::Window& window, zoda::App& app);

}  // namespace rizi_vivuz::engine::quickjs
