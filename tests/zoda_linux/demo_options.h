// How the tests start a demo program against their private X server.
#pragma once

#include <string>

#include "support/process.h"

namespace zoda_linux_test {

// Software GL on the display given; the demo's errors (and a sanitizer's report) show in the
// test's output. The leak checker stays off in the demo: its stop-the-world tracer has crashed
// ("Tracer caught signal 11") at the exit of a demo whose page was right, among the software
// renderer's threads, failing the test; the same platform code is leak-checked in the test
// processes themselves.
inline support::process::Options demo_process_options(const std::string& display, support::process::Stdio out) {
  support::process::Options options;
  options.out = out;
  options.err = support::process::Stdio::Inherit;
  options.env = {{"DISPLAY", display}, {"LIBGL_ALWAYS_SOFTWARE", "1"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  return options;
}

}  // namespace zoda_linux_test
