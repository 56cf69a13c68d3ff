// mirvo-app: terminals and coding agents in one window; the same executable is also the command
// line that drives a running window.
#include <malloc.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "src/cli/cli.h"
#include "src/settings/person.h"
#include "src/window/platform_hooks.h"
#include "zoda_linux/memory_trim.h"
#include "zoda_linux/option_as_alt.h"
#include "zoda_linux/platform.h"
#include "zoda_linux/services/notifications.h"

int main(int argc, char** argv) {
  // glibc gives every thread that allocates a heap of its own, up to eight per core; each keeps
  // what it once held in pages it seldom gives back. The window's threads (control connections,
  // background work, the core's reader) share a few instead, so that a burst of work leaves less
  // behind once it is freed.
  (void)mallopt(M_ARENA_MAX, 4);
  std::vector<std::string> args(argv, argv + argc);
  // The window runs on X11; with no display to reach there is no window to run.
  auto platform = []() -> std::expected<std::shared_ptr<zoda::platform::Platform>, std::string> {
    const std::string no_display = "no X display (DISPLAY is not set, or no X server answers there)";
    // Asked first, so that no platform (its threads and bus connections) starts for nothing. The
    // probe stays connected until the platform's own connection is made: a server whose last
    // client leaves resets itself, and a connection made meanwhile waits for the reset.
    // A server that resets when its last client leaves (a bare Xvfb whose window was just killed)
    // refuses connections for a moment: a first connection that fails is tried again for up to a
    // second before there counts as no display.
    const char* display = std::getenv("DISPLAY");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    while (xcb_connection_has_error(probe) && display && *display && std::chrono::steady_clock::now() < give_up) {
      xcb_disconnect(probe);
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      probe = xcb_connect(nullptr, nullptr);
    }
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
  // The setting of how Alt acts in terminals reaches the platform's key handling.
  mirvo_app::window::PlatformHooks hooks;
  hooks.option_as_alt = [](mirvo_app::settings::OptionAsAlt value) {
    using mirvo_app::settings::OptionAsAlt;
    switch (value) {
      case OptionAsAlt::Off: return zoda_linux::events::set_option_as_alt(0);
      case OptionAsAlt::On: return zoda_linux::events::set_option_as_alt(1);
      case OptionAsAlt::Left: return zoda_linux::events::set_option_as_alt(2);
      case OptionAsAlt::Right: return zoda_linux::events::set_option_as_alt(3);
      case OptionAsAlt::Auto: break;
    }
    zoda_linux::events::set_option_as_alt(4);
  };
  // What closing many terminals freed goes back to the system: glibc keeps it in its heap.
  hooks.trim_memory = [] { zoda_linux::memory_trim::trim_allocator(); };
  // A start that ends before any window opens tells a launcher's person through the desktop.
  hooks.notify = [](std::string_view title, std::string_view body) {
    (void)zoda_linux::services::notify_once(title, body);
  };
  // The mod checker's platform: headless, it opens no display and draws its windows off screen.
  auto host_platform = [](bool headless) -> std::expected<std::shared_ptr<zoda::platform::Platform>, std::string> {
    zoda_linux::PlatformOptions options;
    options.headless = headless;
    options.system_bus = false;
    options.accessibility_bus = false;
    return std::make_shared<zoda_linux::LinuxPlatform>(std::move(options));
  };
  return mirvo_app::cli::run(args, {}, platform, host_platform, hooks);
}
