// mirvo-app: terminals and coding agents in one window; the same executable is also the command
// line that drives a running window.
#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <vector>

#include "src/cli/cli.h"
#include "zoda_linux/platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // The window runs on X11; with no display to reach there is no window to run.
  auto platform = []() -> std::expected<std::shared_ptr<zoda::platform::Platform>, std::string> {
    const std::string no_display = "no X display (DISPLAY is not set, or no X server answers there)";
    // Asked first, so that no platform (its threads and bus connections) starts for nothing. The
    // probe stays connected until the platform's own connection is made: a server whose last
    // client leaves resets itself, and a connection made meanwhile waits for the reset.
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    const bool reachable = !xcb_connection_has_error(probe);
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> held(probe, &xcb_disconnect);
    if (!reachable) return std::unexpected(no_display);
    // The window's first frames show its layout while GL starts beside them.
    zoda_linux::PlatformOptions options;
    options.start_renderer_in_background = true;
    auto linux_platform = std::make_shared<zoda_linux::LinuxPlatform>(std::move(options));
    if (linux_platform->is_headless()) return std::unexpected(no_display);
    return linux_platform;
  };
  // The mod checker's platform: headless, it opens no display and draws its windows off screen.
  auto host_platform = [](bool headless) -> std::expected<std::shared_ptr<zoda::platform::Platform>, std::string> {
    zoda_linux::PlatformOptions options;
    options.headless = headless;
    options.system_bus = false;
    options.accessibility_bus = false;
    return std::make_shared<zoda_linux::LinuxPlatform>(std::move(options));
  };
  return mirvo_app::cli::run(args, {}, platform, host_platform);
}
