// Typing into a pane on a private X server: keys pressed with XTest go through the window's key
// path and the pane's key encoder to a private core, whose program writes back the line it read.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/app/pane/private_pane_demo.h"
#include "tests/zoda_linux/demo_screen.h"
#include "tests/zoda_linux/xtest_input.h"
#include "zoda_linux/keyboard.h"

namespace {

TEST(PaneOnX11, KeysTypedIntoThePaneReachTheProgramInTheCore) {
  zoda_linux_test::DemoScreen screen;
  if (std::string failed = screen.start("800x500x24"); !failed.empty()) GTEST_SKIP() << failed;
  zoda_linux_test::XTestPointer hand;
  if (!hand.open(screen.server.name())) GTEST_SKIP() << "no XTest";
  auto us = zoda_linux::keyboard::Keyboard::from_names("us");
  ASSERT_TRUE(us);

  pane_x11_test::PrivatePaneDemo demo("mirvo-pane-typing");
  ASSERT_TRUE(demo.folders_made);
  const std::string typed = demo.temp.at("typed");
  // The program says when it reads, then keeps the line it got.
  const std::string script = "printf 'ready\\n' > " + typed + ".ready; IFS= read -r line; printf '%s' \"$line\" > " +
                             typed + ".tmp; mv " + typed + ".tmp " + typed + "; sleep 60";
  auto started = demo.start(screen, script);
  ASSERT_TRUE(started) << started.error().detailed();

  auto exists = [](const std::string& path) { return std::ifstream(path).good(); };
  const bool ready = zoda_linux_test::within_seconds(60, [&] { return exists(typed + ".ready"); });
  // The pane paints once it is attached. The window may show before it has read that it is
  // mapped and taken the input focus: keys pressed in between would go elsewhere.
  const bool painted = zoda_linux_test::within_seconds(60, [&] { return screen.pixel(360, 200) != 0u; });
  const bool focused = zoda_linux_test::within_seconds(60, [&] { return screen.window_has_focus(); });
  auto press = [&](uint32_t keysym, bool shift = false) {
    const uint32_t shift_code = *(*us)->keycode_for(XKB_KEY_Shift_L);
    if (shift) hand.key(shift_code, true);
    hand.key(*(*us)->keycode_for(keysym), true);
    hand.key(*(*us)->keycode_for(keysym), false);
    if (shift) hand.key(shift_code, false);
  };
  if (ready && painted && focused) {
    for (uint32_t sym : {XKB_KEY_h, XKB_KEY_i, XKB_KEY_space}) press(sym);
    press(XKB_KEY_o, true);
    press(XKB_KEY_k);
    press(XKB_KEY_1, true);  // a shifted symbol: "!"
    press(XKB_KEY_Return);
  }
  std::string line;
  const bool got = zoda_linux_test::within_seconds(60, [&] {
    if (!exists(typed)) return false;
    std::stringstream text;
    text << std::ifstream(typed).rdbuf();
    line = text.str();
    return true;
  });
  demo.end();
  ASSERT_TRUE(ready) << "the program did not start";
  ASSERT_TRUE(painted) << "the pane did not paint";
  ASSERT_TRUE(focused) << "the window never took the input focus";
  ASSERT_TRUE(got) << "the program read no line";
  EXPECT_EQ(line, "hi Ok!");
}

}  // namespace
