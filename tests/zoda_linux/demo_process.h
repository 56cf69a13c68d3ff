// How the tests start zoda-demo against their private X server (the paths come from the build).
#pragma once

#include <string>

#include "support/process.h"

namespace zoda_linux_test {

// Software GL on the display given; the demo's errors (and a sanitizer's report) show in the
// test's output. Its X11 platform reaches fontconfig, whose parsed configuration lives as long as
// the process: the leak checker is told so.
inline support::process::Options demo_process_options(const std::string& display, support::process::Stdio out) {
  support::process::Options options;
  options.out = out;
  options.err = support::process::Stdio::Inherit;
  options.env = {{"DISPLAY", display},
                 {"LIBGL_ALWAYS_SOFTWARE", "1"},
                 {"LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS_PATH}};
  return options;
}

}  // namespace zoda_linux_test
