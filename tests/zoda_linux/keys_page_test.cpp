// zoda-demo's "keys" page in a real window under a private Xvfb, typed on with XTest: the JSON
// line of each key-down it sees, the text committed into its focused view, dead keys composed on
// the US international layout, ctrl-c on a Russian layout, a held key's repeats, and the layout
// change reported by the platform.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "tests/zoda_linux/demo_process.h"
#include "tests/zoda_linux/servers.h"
#include "tests/zoda_linux/xtest_input.h"
#include "zoda_linux/keyboard.h"

namespace zoda_linux_keys_page_test {

using Lines = std::vector<std::string>;

class KeysPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start("640x480x24")) << "Xvfb did not start";
    // Xvfb resets when its last client leaves: the injecting connection stays for the test.
    ASSERT_TRUE(keys_.open(server_.name()));
    peer_ = xcb_connect(server_.name().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(peer_), 0);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(peer_)).data;
    ASSERT_TRUE(demo_.start(server_.name(), "keys"));
    xcb_window_t page = zoda_linux_test::wait_for_viewable_window(peer_, screen->root);
    ASSERT_NE(page, 0u) << "the page's window did not show";
    // No window manager: the test gives the page the focus, as a click would.
    xcb_set_input_focus(peer_, XCB_INPUT_FOCUS_POINTER_ROOT, page, XCB_CURRENT_TIME);
    xcb_flush(peer_);
    us_ = std::move(*zoda_linux::keyboard::Keyboard::from_names("us"));
    // Once a key typed now comes back, the page is focused and has said what it says at start.
    bool answered = false;
    for (int attempt = 0; attempt < 20 && !answered; ++attempt) {
      chord({XKB_KEY_space});
      answered = zoda_linux_test::within_seconds(1, [&] {
        for (const std::string& line : demo_.lines(0))
          if (line == R"({"commit":" "})") return true;
        return false;
      });
    }
    ASSERT_TRUE(answered) << "the page took no keys";
    // Then it goes quiet.
    for (size_t before = 0; before != demo_.lines(0).size();) {
      before = demo_.lines(0).size();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }
  void TearDown() override {
    if (peer_) xcb_disconnect(peer_);
  }

  // Holds the keys at the places of these US keysyms in order, then releases them in reverse.
  void chord(const std::vector<uint32_t>& keysyms) {
    for (uint32_t sym : keysyms) keys_.key(*us_->keycode_for(sym), true);
    for (auto sym = keysyms.rbegin(); sym != keysyms.rend(); ++sym) keys_.key(*us_->keycode_for(*sym), false);
  }
  // The lines the page prints for what is typed now.
  Lines typed(const std::vector<uint32_t>& keysyms, size_t count) {
    size_t seen = demo_.lines(0).size();
    chord(keysyms);
    return demo_.lines_after(seen, count);
  }
  // Sets the server's layout and waits for the page to hear of it.
  void set_layout(const std::string& arguments, const std::string& id) {
    size_t seen = demo_.lines(0).size();
    std::string command = "setxkbmap -display " + server_.name() + " " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0);
    Lines after;
    bool reported = zoda_linux_test::within_seconds(10, [&] {
      after = demo_.lines_after(seen, 0);
      for (const std::string& line : after)
        if (line == R"({"layout":")" + id + R"("})") return true;
      return false;
    });
    ASSERT_TRUE(reported) << "no layout change to " << id;
  }

  zoda_linux_test::Xvfb server_;
  zoda_linux_test::XTestPointer keys_;
  xcb_connection_t* peer_ = nullptr;
  zoda_linux_test::DemoPage demo_;
  std::unique_ptr<zoda_linux::keyboard::Keyboard> us_;
};

std::string key_down(const std::string& key, const std::string& key_char, const std::string& unshifted, bool ctrl,
                     bool shift, bool platform, bool held = false) {
  auto flag = [](bool on) { return on ? "true" : "false"; };
  return R"({"key":")" + key + R"(","key_char":)" + key_char + R"(,"unshifted_key":)" + unshifted +
         R"(,"ctrl":)" + flag(ctrl) + R"(,"alt":false,"shift":)" + flag(shift) + R"(,"platform":)" + flag(platform) +
         R"(,"held":)" + flag(held) + "}";
}

TEST_F(KeysPage, KeysArriveAsBindingsNameThemAndTypedTextIsCommitted) {
  EXPECT_EQ(typed({XKB_KEY_Shift_L, XKB_KEY_1}, 2),
            (Lines{key_down("!", R"("!")", R"("1")", false, false, false), R"({"commit":"!"})"}));
  EXPECT_EQ(typed({XKB_KEY_Shift_L, XKB_KEY_a}, 2),
            (Lines{key_down("a", R"("A")", "null", false, true, false), R"({"commit":"A"})"}));
  EXPECT_EQ(typed({XKB_KEY_Return}, 2),
            (Lines{key_down("enter", R"("\n")", "null", false, false, false), R"({"commit":"\n"})"}));
  // Chords with Control or Super type nothing: their key-downs are the only lines (the next key
  // shows that nothing else came in between).
  EXPECT_EQ(typed({XKB_KEY_Control_L, XKB_KEY_a}, 1), (Lines{key_down("a", "null", "null", true, false, false)}));
  EXPECT_EQ(typed({XKB_KEY_Super_L, XKB_KEY_k}, 1), (Lines{key_down("k", "null", "null", false, false, true)}));
  EXPECT_EQ(typed({XKB_KEY_z}, 2), (Lines{key_down("z", R"("z")", "null", false, false, false), R"({"commit":"z"})"}));
}

TEST_F(KeysPage, ADeadKeyComposesWithTheNextKeyOnTheInternationalLayout) {
  set_layout("us -variant intl", "xkb:English (US, intl., with dead keys)");
  // The apostrophe's key is the dead acute there: the input method takes both keys, so no
  // key-down reaches the page, only the composed text.
  EXPECT_EQ(typed({XKB_KEY_apostrophe, XKB_KEY_e}, 1), (Lines{R"({"commit":"é"})"}));
  set_layout("us", "xkb:English (US)");
}

TEST_F(KeysPage, ControlWithTheCKeyIsCtrlCOnARussianLayout) {
  set_layout("ru", "xkb:Russian");
  EXPECT_EQ(typed({XKB_KEY_Control_L, XKB_KEY_c}, 1), (Lines{key_down("c", "null", "null", true, false, false)}));
  EXPECT_EQ(typed({XKB_KEY_c}, 2), (Lines{key_down("c", R"("с")", "null", false, false, false), R"({"commit":"с"})"}));
  set_layout("us", "xkb:English (US)");
}

TEST_F(KeysPage, AHeldKeyRepeatsAsHeldKeyDownsThatEachType) {
  size_t seen = demo_.lines(0).size();
  keys_.key(*us_->keycode_for(XKB_KEY_x), true);
  // The first press, then repeats: each a held key-down that types x again.
  Lines lines = demo_.lines_after(seen, 6);
  keys_.key(*us_->keycode_for(XKB_KEY_x), false);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], key_down("x", R"("x")", "null", false, false, false));
  EXPECT_EQ(lines[1], R"({"commit":"x"})");
  EXPECT_EQ(lines[2], key_down("x", R"("x")", "null", false, false, false, true));
  EXPECT_EQ(lines[3], R"({"commit":"x"})");
}

}  // namespace zoda_linux_keys_page_test
