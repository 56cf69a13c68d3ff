// A pane on a private X server: mirvo-pane-demo shows a terminal of a private core whose program
// paints three rows red with a truecolour background, and the server shows #ff0000 there; a
// program that sends a one-pixel green kitty image over two cells has them shown #00ff00.
#include <gtest/gtest.h>

#include <iomanip>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/pane/private_pane_demo.h"
#include "tests/zoda_linux/demo_screen.h"

namespace {

TEST(PaneOnX11, ATruecolourRedBackgroundShowsAsRedPixelsOnItsRows) {
  zoda_linux_test::DemoScreen screen;
  if (std::string failed = screen.start("800x500x24"); !failed.empty()) GTEST_SKIP() << failed;

  pane_x11_test::PrivatePaneDemo demo("mirvo-pane-x11");
  ASSERT_TRUE(demo.folders_made);
  // The grid starts 12 px down in a 720 x 420 window (JetBrains Mono at 14 px: 22 px rows, and
  // half the spare height); rows 2 to 4 are red, so the middle of row 3 is well inside. The
  // program waits until the pane has attached, so that the rows arrive as it printed them.
  const std::string script =
      "sleep 1; printf '\\033[3;1H'; for i in 1 2 3; do printf '\\033[48;2;255;0;0m%80s\\033[0m\\n' ''; done; "
      "printf 'below\\n'; sleep 60";
  auto started = demo.start(screen, script);
  ASSERT_TRUE(started) << started.error().detailed();

  const int y = 12 + 3 * 22 + 11;
  std::optional<uint32_t> seen;
  // A minute: on a loaded machine a sanitised build takes over 20 s to start the core, attach
  // and draw the first frame.
  const bool red = zoda_linux_test::within_seconds(60, [&] {
    seen = screen.pixel(360, y);
    return seen == 0xff0000u;
  });
  const std::optional<uint32_t> below = screen.pixel(360, 12 + 6 * 22 + 11);
  demo.end();
  EXPECT_TRUE(red) << "last seen " << std::hex << seen.value_or(0);
  EXPECT_NE(below, 0xff0000u) << "the rows below are not red";
}

TEST(PaneOnX11, AOnePixelKittyImageShowsExactlyItsColourOverItsCells) {
  zoda_linux_test::DemoScreen screen;
  if (std::string failed = screen.start("800x500x24"); !failed.empty()) GTEST_SKIP() << failed;

  pane_x11_test::PrivatePaneDemo demo("mirvo-pane-x11-kitty");
  ASSERT_TRUE(demo.folders_made);
  // One opaque green pixel stretched over 2 x 1 cells at the start of row 3: every pixel of the
  // cells shows it exactly, edges included (no texel but its own is filtered in).
  const std::string script =
      "sleep 1; printf '\\033[3;1H\\033_Ga=T,f=32,s=1,v=1,c=2,r=1;AP8A/w==\\033\\\\'; printf '\\nbelow\\n'; sleep 60";
  auto started = demo.start(screen, script);
  ASSERT_TRUE(started) << started.error().detailed();

  // The third row spans 22 px from y = 12 + 2 * 22; the image starts at the left padding.
  const int top = 12 + 2 * 22, width = 120, height = 22, middle = height / 2;
  std::vector<uint32_t> seen;
  int left = -1, right = -1;  // the run of greenish pixels across the row's middle
  const bool drawn = zoda_linux_test::within_seconds(60, [&] {
    seen = screen.pixels(0, top, width, height);
    if (seen.size() != size_t(width * height)) return false;
    auto greenish = [](uint32_t c) { return (c >> 8 & 0xff) > 0x60 && (c >> 16) < 0x60 && (c & 0xff) < 0x60; };
    left = right = -1;
    for (int x = 0; x < width; ++x) {
      if (!greenish(seen[size_t(middle * width + x)])) continue;
      if (left < 0) left = x;
      right = x + 1;
    }
    return right - left >= 12;
  });
  const std::optional<uint32_t> below = left >= 0 ? screen.pixel((left + right) / 2, top + 22 + 11) : std::nullopt;
  demo.end();
  ASSERT_TRUE(drawn) << "no image over the cells of row 3";
  EXPECT_LE(right - left, 24) << "two cells wide";
  int wrong = 0;
  for (int y = 2; y < height - 2; ++y) {
    for (int x = left; x < right; ++x) {
      const uint32_t c = seen[size_t(y * width + x)];
      if (c != 0x00ff00u && ++wrong <= 5) ADD_FAILURE() << "pixel (" << x << ", " << top + y << ") is " << std::hex << std::setfill('0') << std::setw(6) << c;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_NE(below, 0x00ff00u) << "the row below is not green";
}

}  // namespace
