// What the tests of zoda-demo's kit pages share: a page started with --print-events in a window
// of a private Xvfb (1024 x 768; the window sits at the screen's origin, as no window manager
// runs), colours read back from the screen, the lines the page printed, XTest presses and keys,
// options the demo must refuse, and a private folder for the files handed to it.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/demo_screen.h"

namespace kit_x11_test {

using zoda_linux_test::within_seconds;

struct Spot {
  int x, y;
};

// Whether two 0xRRGGBB colours are within `tolerance` on every channel.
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

// A private folder for the files a test hands the demo, removed with what it holds.
struct TempFolder {
  std::filesystem::path path;
  explicit TempFolder(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // Writes `text` to the file `name` in the folder; answers its path.
  std::string write(const std::string& name, std::string_view text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return (path / name).string();
  }
};

// Runs zoda-demo with `args` against a display that does not exist, so that only the reading of
// its options can end it: the first line of its error output when it exits with status 2 (the
// options refused), else what happened instead.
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

class PageTest : public ::testing::Test {
 protected:
  explicit PageTest(std::string page) : page_(std::move(page)) {}
  void SetUp() override { ASSERT_EQ(x11.start("1024x768x24"), ""); }

  // Starts the page and waits for its window; the window gets the keyboard, as a click would
  // give it.
  bool start(const std::vector<std::string>& args = {}) {
    if (!demo.start(x11.server.name(), page_, {}, args)) return false;
    const xcb_window_t window = zoda_linux_test::wait_for_viewable_window(x11.peer, x11.root());
    if (!window) return false;
    xcb_set_input_focus(x11.peer, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(x11.peer);
    return true;
  }
  std::optional<uint32_t> at(Spot s) const { return x11.pixel(s.x, s.y); }
  // Whether the spot shows the colour within two minutes (the first frames of a software
  // renderer on a loaded machine are slow; the bound only ends a failing wait).
  bool shows(Spot s, uint32_t colour) {
    return within_seconds(120, [&] {
      std::optional<uint32_t> shown = at(s);
      return shown && near(*shown, colour);
    });
  }
  // The index of the first line equal to `line` at or after `from`, once the page printed it.
  std::optional<size_t> printed(const std::string& line, size_t from = 0) {
    std::optional<size_t> found;
    within_seconds(60, [&] {
      std::vector<std::string> lines = demo.lines(0);
      for (size_t i = from; i < lines.size() && !found; ++i)
        if (lines[i] == line) found = i;
      return found.has_value();
    });
    return found;
  }
  void press(Spot s, unsigned button = 1) {
    x11.input.move_to(s.x, s.y);
    x11.input.button(button, true);
    x11.input.button(button, false);
  }
  void key(unsigned keycode) {
    x11.input.key(keycode, true);
    x11.input.key(keycode, false);
  }

  zoda_linux_test::DemoScreen x11;
  zoda_linux_test::DemoPage demo;

 private:
  std::string page_;
};

}  // namespace kit_x11_test
