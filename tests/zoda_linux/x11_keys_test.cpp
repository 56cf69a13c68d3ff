// Real keys against a private Xvfb, typed with XTest: keystrokes as bindings name them, held
// keys repeating, modifier changes, text typed into the window's input handler, and layout
// changes made with setxkbmap.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/zoda_linux/loop_wait.h"
#include "tests/zoda_linux/servers.h"
#include "tests/zoda_linux/xtest_input.h"
#include "zoda/window/handle.h"
#include "zoda_linux/keyboard.h"
#include "zoda_linux/platform.h"
#include "zoda_linux/window.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_linux_keys_test {

using zoda::DispatchEventResult;
using zoda::KeyDownEvent;
using zoda::PlatformInput;
using zoda::px;
using zoda::platform::WindowParams;
using zoda::platform::WindowVisibility;
using zoda_linux::LinuxPlatform;
using zoda_linux::PlatformOptions;
using zoda_linux_test::EnvScope;
using zoda_linux_test::Xvfb;

class KeysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zoda_linux_test::start_input_server(xvfb_, injector_); }
  static void TearDownTestSuite() { zoda_linux_test::stop_input_server(xvfb_, injector_); }

  void SetUp() override {
    ASSERT_NE(xvfb_, nullptr) << "Xvfb did not start";
    ASSERT_NE(injector_, nullptr);
    display_env_.emplace("DISPLAY", xvfb_->name());
    PlatformOptions options;
    options.system_bus = false;
    platform_ = std::make_unique<LinuxPlatform>(std::move(options));
    WindowParams params;
    params.bounds = {{px(0), px(0)}, {px(300), px(120)}};
    auto opened = platform_->open_window(zoda::AnyWindowHandle(zoda::WindowId{1, 1}, {}), params);
    ASSERT_TRUE(opened.has_value());
    window_ = std::move(*opened);
    window_->on_input([this](PlatformInput input) {
      received_.push_back(std::move(input));
      return DispatchEventResult{};
    });
    ASSERT_TRUE(run_until([&] { return window_->visibility() == WindowVisibility::Visible; }));
    window_->activate();
    ASSERT_TRUE(run_until([&] { return window_->is_active(); }));
  }
  void TearDown() override {
    // The server's layout is shared by the suite: back to US whatever a test set.
    if (platform_ && platform_->keyboard_layout()->id() != "xkb:English (US)") {
      std::string us = "setxkbmap -display " + xvfb_->name() + " us";
      EXPECT_EQ(std::system(us.c_str()), 0);
      run_until([&] { return platform_->keyboard_layout()->id() == "xkb:English (US)"; });
    }
    window_.reset();
    platform_.reset();
    display_env_.reset();
  }

  template <class F>
  bool run_until(F done, int ms = 5000) { return zoda_linux_test::run_loop_until(platform_->dispatcher().main_loop(), done, ms); }
  // The keycode of the key that types `keysym` on the US layout (the server's keycodes are
  // those of the same rules), whatever layout the server has now.
  static unsigned us_key(unsigned long keysym) {
    static std::unique_ptr<zoda_linux::keyboard::Keyboard> us = *zoda_linux::keyboard::Keyboard::from_names("us");
    return *us->keycode_for(uint32_t(keysym));
  }
  // Types the keys at the places of these US keysyms: each held in order, then released in
  // reverse.
  std::optional<KeyDownEvent> chord(std::vector<unsigned long> keysyms) {
    received_.clear();
    for (unsigned long sym : keysyms) injector_->key(us_key(sym), true);
    for (auto sym = keysyms.rbegin(); sym != keysyms.rend(); ++sym) injector_->key(us_key(*sym), false);
    std::optional<KeyDownEvent> down;
    run_until([&] {
      for (const PlatformInput& input : received_)
        if (const KeyDownEvent* e = std::get_if<KeyDownEvent>(&input)) down = *e;
      bool up = false;
      bool modifiers_released = keysyms.size() == 1;  // a chord ends with its modifiers up again
      for (const PlatformInput& input : received_) {
        up |= std::holds_alternative<zoda::KeyUpEvent>(input);
        if (const auto* changed = std::get_if<zoda::ModifiersChangedEvent>(&input))
          modifiers_released = changed->modifiers == zoda::Modifiers{};
      }
      return down.has_value() && up && modifiers_released;
    });
    return down;
  }

  static inline Xvfb* xvfb_ = nullptr;
  static inline zoda_linux_test::XTestPointer* injector_ = nullptr;
  zoda_test::UiThreadScope ui_thread_;
  std::optional<EnvScope> display_env_;
  std::unique_ptr<LinuxPlatform> platform_;
  std::unique_ptr<zoda::PlatformWindow> window_;
  std::vector<PlatformInput> received_;
  int layout_changes_ = 0;  // a member: the callback also runs when TearDown restores the layout
};

TEST_F(KeysTest, TypedKeysArriveAsBindingsNameThem) {
  std::optional<KeyDownEvent> bang = chord({XKB_KEY_Shift_L, XKB_KEY_1});
  ASSERT_TRUE(bang);
  EXPECT_EQ(bang->keystroke.key, "!");
  EXPECT_EQ(bang->keystroke.unshifted_key, "1");
  EXPECT_FALSE(bang->keystroke.modifiers.shift);
  EXPECT_FALSE(bang->is_held);
  // The modifier's press and release came as modifier changes.
  size_t changes = 0;
  for (const PlatformInput& input : received_) changes += std::holds_alternative<zoda::ModifiersChangedEvent>(input);
  EXPECT_EQ(changes, 2u);

  std::optional<KeyDownEvent> shift_a = chord({XKB_KEY_Shift_L, XKB_KEY_a});
  ASSERT_TRUE(shift_a);
  EXPECT_EQ(shift_a->keystroke.key, "a");
  EXPECT_TRUE(shift_a->keystroke.modifiers.shift);
  EXPECT_EQ(shift_a->keystroke.key_char, "A");

  std::optional<KeyDownEvent> ctrl_a = chord({XKB_KEY_Control_L, XKB_KEY_a});
  ASSERT_TRUE(ctrl_a);
  EXPECT_EQ(ctrl_a->keystroke.key, "a");
  EXPECT_TRUE(ctrl_a->keystroke.modifiers.control);
  EXPECT_EQ(ctrl_a->keystroke.key_char, std::nullopt);

  std::optional<KeyDownEvent> enter = chord({XKB_KEY_Return});
  ASSERT_TRUE(enter);
  EXPECT_EQ(enter->keystroke.key, "enter");
  EXPECT_EQ(enter->keystroke.key_char, "\n");

  std::optional<KeyDownEvent> super_k = chord({XKB_KEY_Super_L, XKB_KEY_k});
  ASSERT_TRUE(super_k);
  EXPECT_EQ(super_k->keystroke.key, "k");
  EXPECT_TRUE(super_k->keystroke.modifiers.platform);
  EXPECT_EQ(super_k->keystroke.key_char, std::nullopt);
}

TEST_F(KeysTest, AHeldKeyRepeatsAsHeldPressesWithoutReleases) {
  received_.clear();
  injector_->key(us_key(XKB_KEY_x), true);
  size_t held = 0;
  bool released = false;
  run_until([&] {
    held = 0;
    for (const PlatformInput& input : received_) {
      if (const KeyDownEvent* e = std::get_if<KeyDownEvent>(&input)) held += e->is_held;
      released |= std::holds_alternative<zoda::KeyUpEvent>(input);
    }
    return held >= 2;
  });
  injector_->key(us_key(XKB_KEY_x), false);
  EXPECT_GE(held, 2u) << "the server repeats a held key";
  EXPECT_FALSE(released) << "no release between the repeats";
}

// The keymap can change while keys are still queued for the window (another program sets it, or
// the server switches to the keyboard XTest types on). The keys behind the change are read with
// the modifiers of their own time, not with the server's state when the keymap is read again.
TEST_F(KeysTest, KeysQueuedBehindAKeymapChangeKeepTheirModifiers) {
  // Nothing handles events until the loop runs: the change, a plain h and a Shift press queue.
  std::string same = "setxkbmap -display " + xvfb_->name() + " us";
  ASSERT_EQ(std::system(same.c_str()), 0);
  received_.clear();
  injector_->key(us_key(XKB_KEY_h), true);
  injector_->key(us_key(XKB_KEY_h), false);
  injector_->key(us_key(XKB_KEY_Shift_L), true);
  std::optional<KeyDownEvent> h;
  bool shifted = false;
  run_until([&] {
    for (const PlatformInput& input : received_) {
      if (const KeyDownEvent* e = std::get_if<KeyDownEvent>(&input)) h = *e;
      if (const auto* changed = std::get_if<zoda::ModifiersChangedEvent>(&input)) shifted = changed->modifiers.shift;
    }
    return h && shifted;
  });
  injector_->key(us_key(XKB_KEY_Shift_L), false);
  EXPECT_TRUE(run_until([&] { return window_->modifiers() == zoda::Modifiers{}; })) << "Shift released";
  ASSERT_TRUE(h);
  EXPECT_EQ(h->keystroke.key, "h");
  EXPECT_EQ(h->keystroke.key_char, "h");
  EXPECT_FALSE(h->keystroke.modifiers.shift);
  EXPECT_TRUE(shifted) << "the Shift press after the key still counts";
}

TEST_F(KeysTest, ChangingTheLayoutIsReportedAndCtrlCStaysCtrlC) {
  platform_->on_keyboard_layout_change([this] { ++layout_changes_; });
  std::string command = "setxkbmap -display " + xvfb_->name() + " us,ru -option grp:alt_shift_toggle";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(run_until([&] { return layout_changes_ > 0; }));
  std::string ru = "setxkbmap -display " + xvfb_->name() + " ru";
  ASSERT_EQ(std::system(ru.c_str()), 0);
  run_until([&] { return platform_->keyboard_layout()->id() == "xkb:Russian"; });
  EXPECT_EQ(platform_->keyboard_layout()->id(), "xkb:Russian");
  // The key at the place of C (found on the injector's US map) types a Cyrillic letter, and
  // with Control it is ctrl-c.
  std::optional<KeyDownEvent> es = chord({XKB_KEY_c});
  ASSERT_TRUE(es);
  EXPECT_EQ(es->keystroke.key, "c");
  EXPECT_EQ(es->keystroke.key_char, "с");
  std::optional<KeyDownEvent> ctrl_c = chord({XKB_KEY_Control_L, XKB_KEY_c});
  ASSERT_TRUE(ctrl_c);
  EXPECT_TRUE(ctrl_c->keystroke.should_match(*zoda::Keystroke::parse("ctrl-c")));
}

}  // namespace zoda_linux_keys_test
