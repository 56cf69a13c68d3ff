// zoda-demo's "lists" page in a real window under a private Xvfb: one XTest wheel notch over each
// list scrolls it by three 20 px lines, which the colour of its top row shows.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "tests/zoda_linux/demo_screen.h"

namespace zoda_linux_lists_page_test {

using zoda_linux_test::DemoPage;
using zoda_linux_test::within_seconds;

TEST(ListsPage, AWheelNotchScrollsEachList) {
  zoda_linux_test::DemoScreen x11;
  ASSERT_EQ(x11.start(), "");
  zoda_linux_test::XTestPointer& pointer = x11.input;
  pointer.move_to(600, 400);

  DemoPage demo;
  ASSERT_TRUE(demo.start(x11.server.name(), "lists"));
  // Both lists show their first row (white) once the page has drawn; the rows' labels stay left
  // of the probes.
  auto top_of = [&](int x) { return x11.pixel(x, 12); };
  ASSERT_TRUE(within_seconds(60, [&] { return top_of(180) == 0xffffffu && top_of(390) == 0xffffffu; }))
      << "the lists did not show";

  // A notch is three lines of 20 px: row 3 of the uniform list comes to the top...
  // (Each press reaches the page after the move before it: one connection, handled in order.)
  pointer.move_to(100, 150);
  pointer.button(5, true);
  pointer.button(5, false);
  EXPECT_TRUE(within_seconds(60, [&] { return top_of(180) == 0xe0ffe0u; })) << "the uniform list's top row is not row 3 (" << std::hex << top_of(180).value_or(0) << ")";
  EXPECT_EQ(top_of(390), 0xffffffu) << "the other list stays";

  // ... and 60 px of items of 20, 30 and 40 px put item 2 at the top of the other list.
  pointer.move_to(310, 150);
  pointer.button(5, true);
  pointer.button(5, false);
  EXPECT_TRUE(within_seconds(60, [&] { return top_of(390) == 0xffffe0u; }))
      << "the variable list's top item is not item 2 (" << std::hex << top_of(390).value_or(0) << ")";
  EXPECT_EQ(top_of(180), 0xe0ffe0u);

  // Back up past the top: both stop at their first row.
  for (int i = 0; i < 3; ++i) {
    pointer.button(4, true);
    pointer.button(4, false);
  }
  pointer.move_to(100, 150);
  for (int i = 0; i < 3; ++i) {
    pointer.button(4, true);
    pointer.button(4, false);
  }
  EXPECT_TRUE(within_seconds(60, [&] { return top_of(180) == 0xffffffu && top_of(390) == 0xffffffu; }))
      << "the lists did not scroll back to the top";
}

}  // namespace zoda_linux_lists_page_test
