// zoda-demo's "keys" page in a real window under a private Xvfb, typed on with XTest: the JSON
// line of each key-down it sees, the text committed into its focused view, dead keys composed on
// the US international layout, ctrl-c on a Russian layout, a held key's repeats, and the layout
// change reported by the platform.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/demo_screen.h"
#include "zoda_linux/keyboard.h"

namespace zoda_linux_keys_page_test {

using Lines = std::vector<std::string>;

std::string key_down(const std::string& key, const std::string& key_char, const std::string& unshifted, bool ctrl,
                     bool shift, bool platform, bool held = false) {
  auto flag = [](bool on) { return on ? "true" : "false"; };
  return R"({"key":")" + key + R"(","key_char":)" + key_char + R"(,"unshifted_key":)" + unshifted +
         R"(,"ctrl":)" + flag(ctrl) + R"(,"alt":false,"shift":)" + flag(shift) + R"(,"platform":)" + flag(platform) +
         R"(,"held":)" + flag(held) + "}";
}

class KeysPage : public ::testing::Test {
 protected:
  void SetUp() override {
    start_server();
    start_page({});
  }
  void start_server() {
    ASSERT_EQ(x11_.start(), "");
  }
  void start_page(const std::vector<std::pair<std::string, std::string>>& env) {
    ASSERT_TRUE(demo_.start(x11_.server.name(), "keys", env));
    xcb_window_t page = zoda_linux_test::wait_for_viewable_window(x11_.peer, x11_.root());
    ASSERT_NE(page, 0u) << "the page's window did not show";
    // No window manager: the test gives the page the focus, as a click would.
    xcb_set_input_focus(x11_.peer, XCB_INPUT_FOCUS_POINTER_ROOT, page, XCB_CURRENT_TIME);
    xcb_flush(x11_.peer);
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
    // The spaces of the other attempts are still on their way: the page handles keys in order,
    // so once a last key's line comes, theirs have all come.
    ASSERT_TRUE(settled()) << "the page did not answer the last key";
  }
  // Types ctrl-a, whose one line (a key-down, no text) the test knows, and waits for it: what the
  // page printed for keys typed before has all come by then. False when it did not come.
  bool settled() {
    const std::string marker = key_down("a", "null", "null", true, false, false);
    size_t seen = demo_.lines(0).size();
    chord({XKB_KEY_Control_L, XKB_KEY_a});
    return zoda_linux_test::within_seconds(60, [&] {
      Lines after = demo_.lines_after(seen, 0);
      return !after.empty() && after.back() == marker;
    });
  }
  // Holds the keys at the places of these US keysyms in order, then releases them in reverse.
  void chord(const std::vector<uint32_t>& keysyms) {
    for (uint32_t sym : keysyms) x11_.input.key(*us_->keycode_for(sym), true);
    for (auto sym = keysyms.rbegin(); sym != keysyms.rend(); ++sym) x11_.input.key(*us_->keycode_for(*sym), false);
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
    std::string command = "setxkbmap -display " + x11_.server.name() + " " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0);
    Lines after;
    bool reported = zoda_linux_test::within_seconds(60, [&] {
      after = demo_.lines_after(seen, 0);
      for (const std::string& line : after)
        if (line == R"({"layout":")" + id + R"("})") return true;
      return false;
    });
    ASSERT_TRUE(reported) << "no layout change to " << id;
  }

  zoda_linux_test::DemoScreen x11_;
  zoda_linux_test::DemoPage demo_;
  std::unique_ptr<zoda_linux::keyboard::Keyboard> us_;
};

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
  x11_.input.key(*us_->keycode_for(XKB_KEY_x), true);
  // The first press, then repeats: each a held key-down that types x again.
  Lines lines = demo_.lines_after(seen, 6);
  x11_.input.key(*us_->keycode_for(XKB_KEY_x), false);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], key_down("x", R"("x")", "null", false, false, false));
  EXPECT_EQ(lines[1], R"({"commit":"x"})");
  EXPECT_EQ(lines[2], key_down("x", R"("x")", "null", false, false, false, true));
  EXPECT_EQ(lines[3], R"({"commit":"x"})");
}

// With an input method server: uim-xim, when installed with its pinyin engine and the
// zh_CN.UTF-8 locale it serves (optional in scripts/setup). The page opens the server XMODIFIERS
// names; keys typed go to the server first and still reach the page, as key-downs and typed text.
// (What the server's compositions do is tested through the preedit adapter.)
class KeysPageWithInputMethod : public KeysPage {
 protected:
  void SetUp() override {
    if (access("/usr/bin/uim-xim", X_OK) != 0) GTEST_SKIP() << "uim-xim is not installed (optional in scripts/setup)";
    locale_t chinese = newlocale(LC_CTYPE_MASK, "zh_CN.UTF-8", locale_t(0));
    if (!chinese) GTEST_SKIP() << "the zh_CN.UTF-8 locale is not generated: uim-xim serves no locale here";
    freelocale(chinese);
    start_server();
    support::process::Options options;
    options.out = support::process::Stdio::Null;
    options.err = support::process::Stdio::Null;
    options.env = {{"DISPLAY", x11_.server.name()}, {"LC_ALL", "zh_CN.UTF-8"}, {"HOME", ::testing::TempDir()}};
    auto uim = support::process::spawn({"/usr/bin/uim-xim", "--engine=py"}, options);
    ASSERT_TRUE(uim.has_value()) << "uim-xim did not start";
    uim_ = uim->pid;
    ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return server_registered("@server=uim"); }))
        << "uim-xim did not register as an input method server";
    start_page({{"XMODIFIERS", "@im=uim"}, {"LC_ALL", "zh_CN.UTF-8"}});
  }
  void TearDown() override {
    KeysPage::TearDown();
    if (uim_ > 0) support::process::kill_and_reap(uim_);
  }
  // Whether the root window's XIM_SERVERS lists the server's atom.
  bool server_registered(const std::string& name) {
    auto intern = [&](const std::string& atom) {
      xcb_intern_atom_reply_t* reply =
          xcb_intern_atom_reply(x11_.peer, xcb_intern_atom(x11_.peer, 0, uint16_t(atom.size()), atom.c_str()), nullptr);
      xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
      free(reply);
      return value;
    };
    xcb_window_t root = x11_.root();
    xcb_get_property_reply_t* servers = xcb_get_property_reply(
        x11_.peer, xcb_get_property(x11_.peer, 0, root, intern("XIM_SERVERS"), XCB_ATOM_ATOM, 0, 64), nullptr);
    if (!servers) return false;
    bool listed = false;
    auto* atoms = static_cast<xcb_atom_t*>(xcb_get_property_value(servers));
    for (int i = 0; i < xcb_get_property_value_length(servers) / 4; ++i) listed |= atoms[i] == intern(name);
    free(servers);
    return listed;
  }
  pid_t uim_ = -1;
};

TEST_F(KeysPageWithInputMethod, KeysGoThroughTheServerAndReachThePageOnce) {
  // A printable key goes to the server first: it either gives the key back (a key-down, then
  // the key's text) or commits the text itself (no key-down), as it likes; either way once.
  auto typed_text = [&](const std::vector<uint32_t>& keysyms, const std::string& down, const std::string& commit) {
    size_t seen = demo_.lines(0).size();
    chord(keysyms);
    ASSERT_TRUE(settled()) << "the page did not answer the last key";
    Lines lines = demo_.lines_after(seen, 0);
    lines.pop_back();  // the last key's own line
    ASSERT_FALSE(lines.empty()) << "nothing came of " << commit;
    if (lines.size() == 2) EXPECT_EQ(lines.front(), down);
    EXPECT_EQ(lines.back(), commit);
    EXPECT_LE(lines.size(), 2u);
  };
  typed_text({XKB_KEY_Shift_L, XKB_KEY_a}, key_down("a", R"("A")", "null", false, true, false), R"({"commit":"A"})");
  typed_text({XKB_KEY_z}, key_down("z", R"("z")", "null", false, false, false), R"({"commit":"z"})");
  // Chords with Control reach the bindings first.
  EXPECT_EQ(typed({XKB_KEY_Control_L, XKB_KEY_a}, 1), (Lines{key_down("a", "null", "null", true, false, false)}));
}

}  // namespace zoda_linux_keys_page_test
