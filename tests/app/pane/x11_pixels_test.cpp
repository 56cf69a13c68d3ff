// A pane on a private X server: mirvo-pane-demo shows a terminal of a private core whose program
// paints three rows red with a truecolour background, and the server shows #ff0000 there; a
// program that sends a green kitty image over the same cells has them shown #00ff00.
#include <gtest/gtest.h>

#include <optional>
#include <string>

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

TEST(PaneOnX11, AKittyImageShowsAsItsPixelsOverItsCells) {
  zoda_linux_test::DemoScreen screen;
  if (std::string failed = screen.start("800x500x24"); !failed.empty()) GTEST_SKIP() << failed;

  pane_x11_test::PrivatePaneDemo demo("mirvo-pane-x11-kitty");
  ASSERT_TRUE(demo.folders_made);
  // 16 x 4 opaque green pixels stretched over 60 x 3 cells from the start of row 3: the same
  // place as the red rows above.
  std::string green_pixels;
  for (int i = 0; i < 21; ++i) green_pixels += "AP8A/wD/AP8A/wD/";
  green_pixels += "AP8A/w==";
  const std::string script = "sleep 1; printf '\\033[3;1H\\033_Ga=T,f=32,s=16,v=4,c=60,r=3;" + green_pixels +
                             "\\033\\\\'; printf '\\nbelow\\n'; sleep 60";
  auto started = demo.start(screen, script);
  ASSERT_TRUE(started) << started.error().detailed();

  const int y = 12 + 3 * 22 + 11;
  std::optional<uint32_t> seen;
  const bool green = zoda_linux_test::within_seconds(60, [&] {
    seen = screen.pixel(360, y);
    return seen == 0x00ff00u;
  });
  const std::optional<uint32_t> below = screen.pixel(360, 12 + 6 * 22 + 11);
  demo.end();
  EXPECT_TRUE(green) << "last seen " << std::hex << seen.value_or(0);
  EXPECT_NE(below, 0x00ff00u) << "the rows below are not green";
}

}  // namespace
