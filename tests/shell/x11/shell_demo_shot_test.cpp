// mirvo-shell-demo run under a private Xvfb: an application whose page fills the window with
// #3366cc, under its shell root with the frame-rate display at the top right. The shot the demo
// writes from the server shows the page's colour in the middle and the display's dark box, 172 px
// wide, 12 px from the top and right edges.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/servers.h"

namespace shell_demo_shot_test {

struct Shot {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // The pixel's colour as 0xRRGGBB.
  uint32_t at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

std::optional<Shot> read_shot(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  png.format = PNG_FORMAT_RGBA;
  Shot shot{png.width, png.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(png))};
  if (!png_image_finish_read(&png, nullptr, shot.rgba.data(), 0, nullptr)) return std::nullopt;
  return shot;
}

// Whether each channel is within `slack` of the wanted colour's.
bool near(uint32_t got, uint32_t want, int slack) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)) > slack) return false;
  return true;
}

std::string hex(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb);
  return text;
}

constexpr uint32_t kPage = 0x3366cc;
// The display's background, lightness 0.04 at 92 % over the page.
constexpr uint32_t kHud = 0x0d121a;

// Runs the demo on the fixture under a private X server and reads its shot; none when the demo
// fails or takes longer than a minute.
std::optional<Shot> shoot(const std::vector<std::string>& extra) {
  zoda_linux_test::Xvfb server;
  if (!server.start("800x600x24")) {
    ADD_FAILURE() << "Xvfb did not start";
    return std::nullopt;
  }
  const std::string path = ::testing::TempDir() + "shell-demo-shot-" + std::to_string(getpid()) + ".png";
  std::vector<std::string> args = {SHELL_DEMO_PATH, "run", SHELL_DEMO_FIXTURES "/blue", "--size", "640x400",
                                   "--shot", path};
  args.insert(args.end(), extra.begin(), extra.end());
  // Software GL on the private display; the demo's errors show in the test's output. The leak
  // checker stays off in the demo, as for the framework's demo (its tracer has crashed among the
  // software renderer's threads at exit).
  support::process::Options options;
  options.out = support::process::Stdio::Null;
  options.err = support::process::Stdio::Inherit;
  options.env = {{"DISPLAY", server.name()}, {"LIBGL_ALWAYS_SOFTWARE", "1"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  auto child = support::process::spawn(args, options);
  if (!child) {
    ADD_FAILURE() << "mirvo-shell-demo did not start";
    return std::nullopt;
  }
  auto exit = support::process::wait_for(child->pid, 60'000);
  if (!exit || !*exit) support::process::kill_and_reap(child->pid);
  if (!(exit && *exit && (*exit)->success())) {
    ADD_FAILURE() << "the demo did not write its shot in time";
    return std::nullopt;
  }
  std::optional<Shot> shot = read_shot(path);
  std::remove(path.c_str());
  return shot;
}

TEST(ShellDemoShot, ThePageUnderTheFrameRateDisplayAtTheTopRight) {
  std::optional<Shot> shot = shoot({"--fps", "top_right", "--shot-after", "300"});
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 640u);
  ASSERT_EQ(shot->height, 400u);
  EXPECT_TRUE(near(shot->at(320, 200), kPage, 2)) << hex(shot->at(320, 200));

  // The box: 172 px wide, its top and right edges 12 px from the window's.
  const uint32_t right = shot->width - 12, left = right - 172, top = 12;
  for (uint32_t y : {top + 6, top + 20, top + 34}) {
    // Its side columns are the display's background (no text or chart reaches its padding), the
    // columns beside them the page.
    for (uint32_t x : {left, left + 3, right - 4, right - 1})
      EXPECT_TRUE(near(shot->at(x, y), kHud, 6)) << "at " << x << "," << y << ": " << hex(shot->at(x, y));
    for (uint32_t x : {left - 1, right})
      EXPECT_TRUE(near(shot->at(x, y), kPage, 2)) << "at " << x << "," << y << ": " << hex(shot->at(x, y));
  }
  // Its top padding spans the whole width between the rounded corners; the row above is the page.
  for (uint32_t x = left + 4; x < right - 4; x += 8) {
    EXPECT_TRUE(near(shot->at(x, top + 1), kHud, 6)) << "at " << x << ": " << hex(shot->at(x, top + 1));
    EXPECT_TRUE(near(shot->at(x, top - 1), kPage, 2)) << "at " << x << ": " << hex(shot->at(x, top - 1));
  }
}

}  // namespace shell_demo_shot_test
