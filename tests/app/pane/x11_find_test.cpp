// The find bar on a private X server: mirvo-pane-demo opens with its find bar, keys pressed with
// XTest go into the bar's field, and the pane paints the matches of what was typed.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <iomanip>
#include <string>
#include <vector>

#include "tests/app/pane/private_pane_demo.h"
#include "tests/zoda_linux/demo_screen.h"
#include "tests/zoda_linux/xtest_input.h"
#include "zoda_linux/keyboard.h"

namespace {

TEST(PaneOnX11, TextTypedIntoTheFindFieldHighlightsItsMatches) {
  zoda_linux_test::DemoScreen screen;
  if (std::string failed = screen.start("800x500x24"); !failed.empty()) GTEST_SKIP() << failed;
  zoda_linux_test::XTestPointer hand;
  if (!hand.open(screen.server.name())) GTEST_SKIP() << "no XTest";
  auto us = zoda_linux::keyboard::Keyboard::from_names("us");
  ASSERT_TRUE(us);

  pane_x11_test::PrivatePaneDemo demo("mirvo-pane-find");
  ASSERT_TRUE(demo.folders_made);
  // "apple" at the start of row 3, nothing on row 4. The grid starts 12 px down with 22 px rows;
  // the top pixel line of a row lies above its glyphs, so it shows the row's background alone.
  const std::string script = "sleep 1; printf '\\033[3;1Happle pie\\n'; sleep 60";
  auto started = demo.start(screen, script, true);
  ASSERT_TRUE(started) << started.error().detailed();

  const int match_top = 12 + 2 * 22 + 1, empty_top = 12 + 3 * 22 + 1, width = 40;
  // The pane paints once it is attached; keys pressed before the window has the input focus
  // would go elsewhere.
  const bool painted = zoda_linux_test::within_seconds(60, [&] { return screen.pixel(360, 200) != 0u; });
  const bool focused = zoda_linux_test::within_seconds(60, [&] { return screen.window_has_focus(); });
  if (painted && focused) {
    for (uint32_t sym : {XKB_KEY_a, XKB_KEY_p, XKB_KEY_p, XKB_KEY_l, XKB_KEY_e}) {
      hand.key(*(*us)->keycode_for(sym), true);
      hand.key(*(*us)->keycode_for(sym), false);
    }
  }
  std::vector<uint32_t> match, empty;
  const bool highlighted = zoda_linux_test::within_seconds(60, [&] {
    match = screen.pixels(0, match_top, width, 1);
    empty = screen.pixels(0, empty_top, width, 1);
    if (match.size() != size_t(width) || empty.size() != size_t(width)) return false;
    // Past the left padding (10 px), every pixel of the match's top line differs from the empty row's.
    for (int x = 12; x < width; ++x)
      if (match[size_t(x)] == empty[size_t(x)]) return false;
    return true;
  });
  demo.end();
  ASSERT_TRUE(painted) << "the pane did not paint";
  ASSERT_TRUE(focused) << "the window never took the input focus";
  EXPECT_TRUE(highlighted) << "the match was not painted; its row shows " << std::hex << std::setfill('0')
                           << std::setw(6) << (match.size() > 10 ? match[10] : 0u) << ", an empty row "
                           << std::setw(6) << (empty.size() > 10 ? empty[10] : 0u);
}

}  // namespace
