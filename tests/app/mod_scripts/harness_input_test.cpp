// The harness's input: clicks bubble and stop where a handler stops them, skip disabled elements
// and find elements by id or text; keys follow the focus and go nowhere without it; the virtual
// clock runs a copy's timers.
#include <fstream>

#include "tests/app/mod_scripts/mod_harness.h"

using mod_harness::ModHarness;

namespace {

// A mod that records what reached it in the shared value "probe".
constexpr const char* kProbe = R"JS(
import { View, div } from "zoda";
import { setShared, shared } from "mirvo";

function note(what) { setShared("probe", (shared("probe") || []).concat([what])); }

export default class Probe extends View {
  init(props, cx) {
    this.focus = cx.focus_handle();
    cx.timer.after(600, () => note("timer"));
  }
  render(cx) {
    return div().id("root").track_focus(this.focus)
      .on_key_down((e, kcx) => note("root key " + e.keystroke))
      .on_click(() => note("root click"))
      .on_mouse_down("right", () => note("root right"))
      .child(div().id("inner").on_click(() => note("inner click")).child("Inner"))
      .child(div().id("stopper").on_click((_e, ccx) => { note("stopper click"); ccx.stop_propagation(); }).child("Stop"))
      .child(div().id("off").disabled(true).on_click(() => note("off click")).child("Off"))
      .child(div().id("take").on_click(() => { this.focus.focus(); note("focused"); }).child("Take the keyboard"));
  }
}
)JS";

}  // namespace

// Loads the probe mod above from a folder of its own and reads back what its handlers noted in the
// shared value "probe".
class HarnessInput : public ModHarness {
 protected:
  bool load_probe() {
    const std::string folder = path("mods/probe");
    std::filesystem::create_directories(folder);
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before the load reads them.
    std::ofstream(folder + "/main.js") << kProbe;
    std::ofstream(folder + "/mod.json") << R"({ "place": "none" })";
    const bool loaded = load_from(folder, "probe");
    // The message is built only when the check fails, so the error is read only when there is one.
    EXPECT_FALSE(load_error) << *load_error;
    return loaded;
  }
  // Gives "null" both when nothing was ever noted and after a test has reset the value.
  std::string probe() {
    auto value = mirvo_app::mods::shared_store()->get("probe");
    return value ? support::json::to_string(*value) : "null";
  }
};

TEST_F(HarnessInput, ClicksBubbleFromTheElementFoundByIdOrText) {
  ASSERT_TRUE(load_probe());
  struct Case {
    const char* target;
    bool ran;
    const char* probe;
  };
  // "inner" is found by its id and "Inner" by its text, and both reach the same handlers, from the
  // inside out. Stopping the event in "Stop" keeps it from the root.
  const Case cases[] = {
      {"inner", true, R"(["inner click","root click"])"},
      {"Inner", true, R"(["inner click","root click"])"},
      {"Stop", true, R"(["stopper click"])"},
      {"off", true, R"(["root click"])"},  // the disabled element's own handler is skipped
  };
  for (const Case& c : cases) {
    // The value outlives a click, so it is reset for each case. The probe's note() starts a new
    // list when it finds null.
    mirvo_app::mods::shared_store()->set("probe", support::json::Value());
    EXPECT_EQ(click(c.target), c.ran) << c.target;
    EXPECT_EQ(probe(), c.probe) << c.target;
  }
  mirvo_app::mods::shared_store()->set("probe", support::json::Value());
  EXPECT_TRUE(click("Inner", MouseButton::Right));
  EXPECT_EQ(probe(), R"(["root right"])") << "a right press reaches the press handlers only";
}

TEST_F(HarnessInput, KeysFollowTheFocusAndTheClockRunsTimers) {
  ASSERT_TRUE(load_probe());
  EXPECT_FALSE(key("enter")) << "nothing of the copy holds the keyboard yet";
  EXPECT_EQ(probe(), "null");
  ASSERT_TRUE(click("Take the keyboard"));
  EXPECT_TRUE(key("ctrl-d"));
  // The click on "Take the keyboard" first runs that element's handler, which takes the focus, and
  // then bubbles to the root. Only after that does a key have somewhere to go.
  EXPECT_EQ(probe(), R"(["focused","root click","root key ctrl-d"])");
  // The probe sets its timer to 600 ms when it starts, and clicks and keys do not move the clock.
  // At 599 it must not have run; one more millisecond makes it due.
  advance(599);
  EXPECT_EQ(probe().find("timer"), std::string::npos);
  advance(1);
  EXPECT_NE(probe().find("timer"), std::string::npos) << probe();
}
