// mirvo-shell-demo run under a private Xvfb: an application whose page fills the window with
// #3366cc, under its shell root with the frame-rate display at the top right. The shot the demo
// writes from the server shows the page's colour in the middle and the display's dark box, 172 px
// wide, 12 px from the top and right edges.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/zoda_linux/demo_shot.h"
#include "tests/zoda_linux/servers.h"

namespace shell_demo_shot_test {

using zoda_linux_test::near;
using zoda_linux_test::Shot;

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
  return zoda_linux_test::run_for_shot(args, server.name(), path, "mirvo-shell-demo");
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
