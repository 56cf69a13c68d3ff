// The one-time-code input in a headless window: the key table (digits, full-width digits, other
// keys, Backspace, a full code), values set from outside, a disabled input, masking, focus and
// blur with the caret blinker, and window activation resuming the blink only while focused.
#include "kit/base/otp_input/otp_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../init/kit_window.h"
#include "kit/base/init.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/keystroke.h"

namespace kit_otp_input_test {
namespace {

using dedo_rive::OtpEvent;
using dedo_rive::OtpInput;
using dedo_rive::OtpState;
using dedo_rive::input::BlinkCursor;
using zoda::App;
using zoda::Window;
using Lines = std::vector<std::string>;

// Turns event kinds into log words, so that events and the keys reaching the outer box land in one
// list and their order can be compared.
std::string name(OtpEvent::Kind kind) {
  switch (kind) {
    case OtpEvent::Kind::Change: return "change";
    case OtpEvent::Kind::Complete: return "complete";
    case OtpEvent::Kind::Focus: return "focus";
    case OtpEvent::Kind::Blur: return "blur";
  }
  // Reached only by a value outside the four cases; without it such a value would run off the end
  // of a non-void function.
  return "";
}

// An outer box that logs the keys reaching it, a tab stop, and a four-digit code input.
struct OtpPage : kit_init_test::LoggingKitWindow {
  // Read by build() on each render, so a test that changes it must call rerender() before the
  // input follows.
  bool disabled = false;
  // Empty until the window is open, because OtpState is constructed with a Window; build() leaves
  // the code input out until then.
  std::optional<zoda::Entity<OtpState>> state;
  std::optional<zoda::Subscription> events;
  zoda::FocusHandle other = make_focus_handle();

  // The order matters: the kit is initialised, the window opens with a first build that has no
  // code input, then the state is created inside that window and subscribed to. The final rerender
  // is what brings the input into the page.
  void SetUp() override {
    t.update([](App& app) { dedo_rive::init(app); });
    open([this](Window&, App&) { return build(); });
    in_update([this](Window& window, App& app) {
      state = app.new_entity<OtpState>([&](OtpState::Context& cx) { return OtpState(4, window, cx); });
      events = app.subscribe<OtpEvent>(
          *state, [this](zoda::Entity<OtpState>, const OtpEvent& e, App&) { log.push_back(name(e.kind)); });
    });
    rerender();
  }
  zoda::AnyElement build() {
    zoda::element::Stateful<zoda::Div> outer = zoda::div().id("outer");
    outer.size_full();
    // A line "outer <key>" in the log therefore means that the code input let the key pass, which
    // is how the tests tell a handled key from an ignored one.
    outer.interactivity().on_key_down(
        [this](const zoda::KeyDownEvent& e, Window&, App&) { log.push_back("outer " + e.keystroke.key); });
    zoda::element::Stateful<zoda::Div> box = zoda::div().id("other").track_focus(other);
    box.style().size.height = zoda::px(20);
    outer.children_list().emplace_back(zoda::element::into_any_element(std::move(box)));
    if (state) {
      OtpInput input = OtpInput(*state).disabled(disabled);
      input.style().size.height = zoda::px(20);
      outer.children_list().emplace_back(zoda::element::into_any_element(std::move(input)));
    }
    return zoda::element::into_any_element(std::move(outer));
  }
  // Sends one key press and returns the log lines it caused. The key name and the typed text are
  // separate, since a key such as "f1" or "backspace" types nothing.
  Lines press(const char* key, std::optional<std::string> key_char = std::nullopt) {
    zoda::Keystroke keystroke;
    keystroke.key = key;
    keystroke.key_char = std::move(key_char);
    send(zoda::KeyDownEvent{keystroke, false, false});
    return drain();
  }
  std::string value() {
    return t.read([&](const App& app) { return std::string(state->read(app).value().view()); });
  }
  void set_value(const char* v) {
    t.update([&](App& app) { state->update(app, [&](OtpState& s, OtpState::Context& cx) { s.set_value(v, cx); }); });
    rerender();
  }
  // Parking after the focus call lets the resulting events arrive before the draw. This adds
  // "focus" to the log, so tests that compare later lines empty the log first.
  void focus_code() {
    in_update([&](Window& window, App& app) { state->read(app).focus(window, app); });
    t.run_until_parked();
    draw();
  }
  // Takes a snapshot of the three fields the tests look at, because the blinker itself is only
  // reached through the app inside the read. Other fields of the returned object keep their
  // defaults.
  BlinkCursor blink() {
    return t.read([&](const App& app) {
      const BlinkCursor& b = state->read(app).blink_cursor().read(app);
      BlinkCursor copy;
      copy.epoch = b.epoch;
      copy.visible = b.visible;
      copy.paused = b.paused;
      return copy;
    });
  }
};

TEST_F(OtpPage, KeysTypeDigitsEraseWithBackspaceAndReportChangeAndComplete) {
  focus_code();
  // Drops the "focus" line, which would otherwise show up in the result of the first key.
  log.clear();
  struct Case {
    const char* key;
    std::optional<std::string> key_char;
    const char* value;
    Lines log;
  };
  // The rows run in order on one input, so each expected value builds on the row before: "1",
  // "13", "135", then "1357" fills the fourth place and adds "complete" after "change". A row
  // inserted in the middle shifts the ones below it.
  const Case cases[] = {
      {"backspace", {}, "", {"change"}},  // also on an empty code
      {"1", "1", "1", {"change"}},
      {"\xEF\xBC\x93", "\xEF\xBC\x93", "13", {"change"}},  // full-width three as the key
      {"x", "\xEF\xBC\x95", "135", {"change"}},            // full-width five as the typed text
      {"a", "a", "135", {"outer a"}},                       // a letter is left to others
      {"f1", {}, "135", {"outer f1"}},
      {"7", "7", "1357", {"change", "complete"}},
      {"8", "8", "1357", {"outer 8"}},  // a full code takes no more
      {"backspace", {}, "135", {"change"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(press(c.key, c.key_char), c.log);
    EXPECT_EQ(value(), c.value);
  }
}

TEST_F(OtpPage, AValueFromOutsideIsKeptAsGivenAndOnlyShortenedByBackspace) {
  focus_code();
  // Five characters with a letter among them: neither the length of four nor the digit rule is
  // applied to a value set from outside.
  set_value("12a45");
  EXPECT_EQ(value(), "12a45");
  log.clear();
  // Five characters are already past the length, so the code counts as full and the digit goes on
  // to the outer box.
  EXPECT_EQ(press("6", "6"), Lines{"outer 6"});
  EXPECT_EQ(value(), "12a45");
  // Any edit that leaves exactly `length` characters completes the code, Backspace too.
  EXPECT_EQ(press("backspace"), (Lines{"change", "complete"}));
  EXPECT_EQ(value(), "12a4");
  EXPECT_EQ(press("backspace"), Lines{"change"});
  EXPECT_EQ(press("9", "9"), (Lines{"change", "complete"}));
  EXPECT_EQ(value(), "12a9");
  // Masking changes what is drawn only.
  t.update([&](App& app) { state->update(app, [](OtpState& s, OtpState::Context& cx) { s.set_masked(true, cx); }); });
  EXPECT_EQ(value(), "12a9");
  EXPECT_TRUE(t.read([&](const App& app) { return state->read(app).masked(); }));
}

TEST_F(OtpPage, ADisabledInputTakesFocusButIgnoresKeys) {
  disabled = true;
  rerender();
  focus_code();
  // Disabling stops the typing, not the focus: the event still arrives.
  EXPECT_EQ(log, Lines{"focus"});
  log.clear();
  EXPECT_EQ(press("1", "1"), Lines{"outer 1"});
  EXPECT_EQ(value(), "");
}

TEST_F(OtpPage, FocusStartsTheCaretKeysPauseItAndBlurStopsIt) {
  EXPECT_EQ(blink().epoch, 0u);
  focus_code();
  // Reads and empties the log in one step, so that the later check sees "blur" alone.
  EXPECT_EQ(std::exchange(log, {}), Lines{"focus"});
  // Epoch 0 stands for a blinker that is not running. Only "not 0" is checked here, since the
  // exact count is no part of the behaviour under test.
  EXPECT_NE(blink().epoch, 0u);
  EXPECT_TRUE(t.read([&](const App& app) { return state->read(app).cursor_visible(app); }));
  (void)press("2", "2");
  EXPECT_TRUE(blink().paused);
  focus(other);
  EXPECT_EQ(std::exchange(log, {}), Lines{"blur"});
  EXPECT_EQ(blink().epoch, 0u);
  EXPECT_FALSE(t.read([&](const App& app) { return state->read(app).cursor_visible(app); }));
}

TEST_F(OtpPage, WindowActivationResumesTheBlinkOnlyWhileFocused) {
  // Unfocused: nothing starts.
  t.platform_window(*handle).simulate_activation(false);
  // Deactivating first makes this a real change to active, yet with the focus elsewhere the epoch
  // has to stay 0.
  t.platform_window(*handle).simulate_activation(true);
  t.run_until_parked();
  EXPECT_EQ(blink().epoch, 0u);
  // Focused: a blinker stopped meanwhile starts again.
  focus_code();
  // Stops the blinker directly while the input keeps the focus, so that a later nonzero epoch can
  // only come from the activation and not from the earlier focus.
  t.update([&](App& app) {
    state->read(app).blink_cursor().update(app, [](BlinkCursor& b, BlinkCursor::Context& bcx) { b.stop(bcx); });
  });
  t.platform_window(*handle).simulate_activation(false);
  t.run_until_parked();
  // Losing activation must not start the blinker either; this confirms the starting point for the
  // last step.
  EXPECT_EQ(blink().epoch, 0u);
  t.platform_window(*handle).simulate_activation(true);
  t.run_until_parked();
  EXPECT_NE(blink().epoch, 0u);
}

}  // namespace
}  // namespace kit_otp_input_test
