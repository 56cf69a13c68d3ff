// zoda-demo's "gallery" page in a real window under a private Xvfb, driven with XTest: the hover
// box changes colour in the pixels the server shows once the pointer is over it, two clicks print
// {"click":1} and {"click":2}, and one wheel notch over the list scrolls it by three rows.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/zoda_linux/demo_screen.h"

namespace zoda_linux_gallery_page_test {

using zoda_linux_test::DemoPage;
using zoda_linux_test::within_seconds;

TEST(GalleryPage, HoverClicksAndAWheelNotchInARealWindow) {
  zoda_linux_test::DemoScreen x11;
  ASSERT_EQ(x11.start(), "");
  zoda_linux_test::XTestPointer& pointer = x11.input;
  pointer.move_to(600, 400);

  DemoPage demo;
  ASSERT_TRUE(demo.start(x11.server.name(), "gallery"));
  // The page has drawn once the list's first row shows.
  ASSERT_TRUE(within_seconds(60, [&] { return x11.pixel(340, 30) == 0xffffffu; }))
      << "the gallery did not show";
  EXPECT_EQ(x11.pixel(30, 25), 0x3c3c3cu);

  // Onto the hover box: the next frame shows it blue. The pointer keeps moving until then (a
  // move before the window maps hits nothing).
  int step = 0;
  EXPECT_TRUE(within_seconds(60, [&] {
    if (x11.pixel(130, 55) == 0x0078ffu) return true;
    pointer.move_to(30 + step++ % 2, 25);
    return false;
  })) << "the hover box did not turn blue";
  pointer.move_to(180, 280);  // the page's own background
  EXPECT_TRUE(within_seconds(60, [&] { return x11.pixel(130, 55) == 0x3c3c3cu; }));

  // Two clicks on the click box (the presses reach the page after the move: one connection,
  // handled in order).
  pointer.move_to(80, 100);
  for (int i = 0; i < 2; ++i) {
    pointer.button(1, true);
    pointer.button(1, false);
  }
  EXPECT_EQ(demo.lines(2), (std::vector<std::string>{R"({"click":1})", R"({"click":2})"}));

  // One notch down over the list: rows cycle through four colours, so the top row's colour tells
  // how far it went; three lines of 20 px put row 3 at the top.
  pointer.move_to(275, 120);
  pointer.button(5, true);
  pointer.button(5, false);
  EXPECT_TRUE(within_seconds(60, [&] { return x11.pixel(340, 30) == 0xe0ffe0u; }))
      << "the list's top row is not row 3 (" << std::hex << x11.pixel(340, 30).value_or(0) << ")";
  EXPECT_EQ(x11.pixel(340, 50), 0xffffffu) << "row 4 below it";

}

}  // namespace zoda_linux_gallery_page_test
