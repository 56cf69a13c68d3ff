// The UI application's start callback, run once on the UI thread when the application has
// launched: everything that needs a live application object (fonts, the theme, the quit handler,
// the menu, the first-run zoom, the request channel and the control socket), then exactly one
// window: the main window, drawn at once and joined by the core once it has answered, or the
// setup window in its place when the core is not ready; URLs the application was started with
// reach its open-URLs callback once launching has finished.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/mods/request.h"
#include "src/setup/need.h"
#include "src/window/join.h"
#include "src/window/platform_hooks.h"
#include "zoda/fwd.h"

namespace mirvo_app::control {
class Server;
}
namespace mirvo_app::mrc {
class Core;
}
namespace mirvo_app::settings {
struct Settings;
}

namespace mirvo_app::cli {

// What the start-up found before the application ran.
struct Launch {
  // Waits for the core, which connects while the application launches, and fills `core` and
  // `need`; nothing when they are filled already. Called off the UI thread, with the main window
  // already open.
  std::function<void(Launch&)> join_core;
  std::shared_ptr<mrc::Core> core;  // connected and compatible: the main window opens
  std::optional<setup::Need> need;  // otherwise, why not: the setup window opens
  bool first_run = false;           // settings.json was absent at start
  std::vector<std::string> open_urls;  // handed over once the application has launched
  window::PlatformHooks platform;      // what the main window hands to the platform
};

// A first run on a display this wide (logical pixels) or wider starts at a larger zoom.
inline constexpr float wide_display_width = 2400;
inline constexpr float wide_display_zoom = 1.2f;

// On a first run with a primary display of `primary_width` at least wide_display_width, writes
// settings.json with the default settings at zoom 1.2; true when it wrote. A failed write is
// dropped: the application starts at the default zoom.
bool first_run_zoom(bool first_run, std::optional<float> primary_width);

// The start callback. `settings` are the settings in effect (they become the UI thread's);
// `server` receives the control socket server, which must outlive the application's run loop.
void launch(zoda::App& app, Launch start, const settings::Settings& settings,
            std::unique_ptr<control::Server>& server);

// The first window once the core has answered: the main window with a ready core (joining
// `early` when it opened before), else the setup window, in place of `early`. An answer that
// comes while the application quits opens nothing.
void launch_first_window(zoda::App& app, std::shared_ptr<mrc::Core> core, std::optional<setup::Need> need,
                         mods::RequestReceiver requests, std::optional<window::MainWindowHandle> early,
                         const window::PlatformHooks& platform);

// The quit handler's work: for every main window, its pending document writes, its mods' final
// close and its placement; then the shared store's last write.
void on_quit(zoda::App& app);

}  // namespace mirvo_app::cli
