// mirvo-app: terminals and coding agents in one window; the same executable is also the command
// line that drives a running window.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "support/log.h"

namespace {

constexpr const char* usage =
    "mirvo-app: terminals and coding agents\n"
    "\n"
    "Usage:\n"
    "  mirvo-app                         open the window (or raise the running one)\n"
    "  mirvo-app ls                      list spaces, tabs and panes\n"
    "  mirvo-app status                  show the window's state and configuration problems\n"
    "  mirvo-app shot [file.png]         save a screenshot of the window\n"
    "  mirvo-app do <command> [--arg value ... | json]\n"
    "                                    run a window command\n"
    "  mirvo-app commands                list the window commands\n"
    "  mirvo-app feedback <text>         send feedback\n"
    "  mirvo-app -h | --help | help      show this help\n"
    "  mirvo-app -V | --version | version\n"
    "\n"
    "Environment: MIRVO_APP_HOME (home folder), MIRVO_APP_LOG (log filter)\n";

}  // namespace

int main(int argc, char** argv) {
  support::log::init_from_env();
  std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "-V" || first == "--version" || first == "version") {
    std::printf("mirvo-app %s\n", MIRVO_APP_VERSION);
    return 0;
  }
  if (first.empty() || first == "-h" || first == "--help" || first == "help") {
    std::fputs(usage, stdout);
    return 0;
  }
  std::fprintf(stderr, "mirvo-app: unknown command `%s` (try --help)\n", argv[1]);
  return 2;
}
