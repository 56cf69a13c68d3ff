// What the kit page tests share: colours read back from the screen compared and named, and
// zoda-demo run with options it must refuse before any window could open.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/demo_process.h"

namespace kit_x11_test {

// Whether two 0xRRGGBB colours differ by at most `tolerance` in every channel.
inline bool near(uint32_t shown, uint32_t expected, int tolerance = 3) {
  for (int shift : {0, 8, 16}) {
    const int a = int(shown >> shift & 0xff), b = int(expected >> shift & 0xff);
    if (a - b > tolerance || b - a > tolerance) return false;
  }
  return true;
}

inline std::string hex(std::optional<uint32_t> rgb) {
  if (!rgb) return "nothing";
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", *rgb & 0xffffff);
  return text;
}

// Runs zoda-demo with `args` against a display that does not exist, so only the reading of the
// options can end it; answers the first line of its error output when it exited with status 2
// (the status of refused options), else what it did instead.
inline std::string refused_options(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ZODA_DEMO_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  auto options = zoda_linux_test::demo_process_options(":65535", support::process::Stdio::Pipe);
  options.err = support::process::Stdio::Pipe;
  auto ran = support::process::run(argv, options, size_t(1) << 20, 120'000);
  if (!ran) return "zoda-demo did not run";
  if (!WIFEXITED(ran->exit.status) || WEXITSTATUS(ran->exit.status) != 2)
    return "zoda-demo ended with status " + std::to_string(ran->exit.status);
  return ran->err.substr(0, ran->err.find('\n'));
}

}  // namespace kit_x11_test
