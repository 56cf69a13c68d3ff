// mirvo-app: terminals and coding agents in one window; the same executable is also the command
// line that drives a running window.
#include <memory>
#include <string>
#include <vector>

#include "src/cli/cli.h"
#include "zoda_linux/platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // The window runs on X11; with no display to reach there is no window to run.
  auto platform = []() -> std::expected<std::shared_ptr<zoda::platform::Platform>, std::string> {
    auto linux_platform = std::make_shared<zoda_linux::LinuxPlatform>();
    if (linux_platform->is_headless())
      return std::unexpected(std::string("no X display (DISPLAY is not set, or no X server answers there)"));
    return linux_platform;
  };
  return mirvo_app::cli::run(args, {}, platform);
}
