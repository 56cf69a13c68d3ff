// The command line of mirvo-core (also installed as `mrc`).
#pragma once

#include <string>
#include <vector>

namespace mirvo_core::cli {

// Runs the command named by args[1] (args[0] is the program); the exit status: 0 done, 1 a
// failure that was reported, 2 a usage error.
int run(const std::vector<std::string>& args);

}  // namespace mirvo_core::cli
