// mirvo-app: terminals and coding agents in one window; the same executable is also the command
// line that drives a running window.
#include <string>
#include <vector>

#include "src/cli/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return mirvo_app::cli::run(args);
}
