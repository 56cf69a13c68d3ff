// mirvo-core (mrc): the service that runs the terminals of mirvo-app and keeps them alive.
#include <string>
#include <vector>

#include "core/cli/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return mirvo_core::cli::run(args);
}
