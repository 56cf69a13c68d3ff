// The window interface as scripts call it: queries in every phase with a host call, the window's
// actions refused outside events and tasks (naming the phase) and recorded by the test platform,
// the rem size's checks; key bindings checked whole before any is installed, bound chords and
// dispatched actions reaching the action listeners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/shell/action/shell_action.h"
#include "tests/shell/interaction_fixture.h"
#include "tests/shell/script_window.h"
#include "zoda/keymap/keymap.h"
#include "zoda_test/platform.h"

namespace {

using namespace shell_test;

using Windows = Natives;

TEST_F(Windows, QueriesAnswerInEveryPhaseWithAHostCall) {
  // A scale factor of 1 keeps device and logical pixels equal, so the script must see exactly 640
  // by 480.
  w.t.platform_window(w.handle).simulate_resize({zoda::px(640), zoda::px(480)}, 1.0f);
  for (Phase phase : {Phase::Render, Phase::Layout, Phase::Event, Phase::Task}) {
    EXPECT_EQ(run("__window_viewport_size()", phase), R"({"width":640,"height":480})");
    EXPECT_EQ(run("Object.keys(__window_mouse_position())", phase), R"(["x","y"])");
    EXPECT_EQ(run("typeof __window_is_active()", phase), R"("boolean")");
  }
  // `bare` evaluates with no call frame, so there is no window to ask. Queries then report the
  // lack of a host call, whereas the changes tested below report the phase `none`.
  EXPECT_EQ(bare("__window_viewport_size()"),
            "TypeError: window.viewport_size() needs a live host call; call it from render(), init(), an event handler "
            "or a task");
}

TEST_F(Windows, ChangesAreRefusedOutsideEventsAndTasksAndNameThePhase) {
  const std::string tail = " phase; the window may only be changed while handling an event or a task";
  EXPECT_EQ(run("__window_refresh()", Phase::Render), "TypeError: window.refresh() is not allowed during the `render`" + tail);
  EXPECT_EQ(run("__window_zoom()", Phase::Layout), "TypeError: window.zoom_window() is not allowed during the `layout`" + tail);
  // Having no frame at all is refused by the same rule as a wrong phase, with `none` as the
  // phase's name.
  EXPECT_EQ(bare("__window_toggle_fullscreen()"),
            "TypeError: window.toggle_fullscreen() is not allowed during the `none`" + tail);
  EXPECT_EQ(run("__window_set_rem_size(20)", Phase::Render),
            "TypeError: window.set_rem_size() is not allowed during the `render`" + tail);
}

TEST_F(Windows, ActionsReachThePlatformWindow) {
  zoda_test::TestPlatformWindow& platform = w.t.platform_window(w.handle);
  EXPECT_EQ(run("__window_zoom(); __window_toggle_fullscreen(); __window_minimize(); __window_activate()"), "undefined");
  // Each count must be exactly one, so an action forwarded twice fails as well as one that is
  // lost.
  EXPECT_EQ(platform.zooms(), 1u);
  EXPECT_EQ(platform.fullscreen_toggles(), 1u);
  EXPECT_EQ(platform.minimizes(), 1u);
  EXPECT_EQ(run("__window_is_active()", Phase::Task), "true");
}

TEST_F(Windows, TheRemSizeMustBeAFinitePositiveSize) {
  EXPECT_EQ(run("__window_set_rem_size(20); __window_rem_size()"), "20");
  // `1e39` is finite as a JavaScript number but above the largest 32-bit float, about 3.4e38, so
  // it would become infinite as a float size. `rfind(prefix, 0)` answers 0 only if the text starts
  // with the prefix, which leaves the printed value after "got" unchecked.
  for (const char* size : {"0", "NaN", "-1", "Infinity", "1e39"})
    EXPECT_EQ(run(std::string("__window_set_rem_size(") + size + ")").rfind("RangeError: window.set_rem_size(size) expects "
                                                                           "a finite size above zero, got ", 0),
              0u)
        << size;
  // Still 20: none of the refused sizes replaced the last good one, and reading it is allowed
  // during a render.
  EXPECT_EQ(run("__window_rem_size()", Phase::Render), "20");
}

// Bindings installed, and the action names the application's listeners heard.
struct Bindings : Natives {
  // Shared with the listener registered in the constructor, which keeps its own reference, so the
  // vector stays valid however long the application holds the listener.
  std::shared_ptr<std::vector<std::string>> heard = std::make_shared<std::vector<std::string>>();
  Bindings() {
    w.t.update([heard = heard](zoda::App& app) {
      app.on_action<rizi_vivuz::action::ShellAction>(
          [heard](const rizi_vivuz::action::ShellAction& a, zoda::App&) { heard->push_back(std::string(a.action)); });
    });
  }
  // Counts every binding in the application's keymap. Tests compare it with a count taken at their
  // start, so they don't depend on the keymap being empty.
  size_t installed() {
    return w.t.update([](zoda::App& app) { return app.keymap()->borrow()->bindings().size(); });
  }
  // Sends one key press, so a chord of two keystrokes takes two calls. The parse result is
  // dereferenced unchecked: `keystroke` must be valid.
  void press(const char* keystroke) {
    // Draw first, so that the key press is dispatched against a current frame.
    w.in_window([](zoda::Window& window, zoda::App& app) { window.draw(app).clear(app); });
    (void)w.t.platform_window(w.handle).simulate_input(zoda::KeyDownEvent{*zoda::Keystroke::parse(keystroke)});
    // Let deferred work finish, so that `heard` is complete when this returns.
    w.t.run_until_parked();
  }
};

TEST_F(Bindings, AListIsCheckedWholeBeforeAnyOfItIsInstalled) {
  // The first case is the telling one: its binding 0 is valid and binding 1 is not. If bindings
  // were installed as they were checked, `ctrl-a` would remain and the final count would be
  // `before + 1`.
  const size_t before = installed();
  const std::string render_refusal =
      "TypeError: cx.bind_keys() is not allowed during the `render` phase; bind keys from init(), an event handler or "
      "a task";
  struct Case {
    const char* list;
    std::string thrown;
  } cases[] = {
      {"[{keystroke: 'ctrl-a', action: 'a'}, {keystroke: 'ctrl-b', action: ''}]", "TypeError: binding 1 has an empty `action`"},
      {"[{action: 'a'}]", "TypeError: binding 0 needs a `keystroke`, such as \"cmd-s\""},
      {"[{keystroke: 7, action: 'a'}]", "TypeError: binding 0 needs a `keystroke`, such as \"cmd-s\""},
      {"[{keystroke: 'ctrl-a'}]", "TypeError: binding 0 needs an `action`, such as \"save\""},
      {"[{keystroke: '   ', action: 'a'}]", "TypeError: binding 0 has an empty `keystroke`"},
      {"[{keystroke: 'ctrl-k foo-bar', action: 'a'}]",
       "TypeError: binding 0 has an unparsable keystroke `foo-bar`: InvalidKeystrokeError { keystroke: \"foo-bar\" }"},
      {"[{keystroke: 'ctrl-a', action: 'a', context: 'Pane &&'}]",
       "TypeError: binding 0 has an unparsable `context` `Pane &&`: "},
      {"[1]", "TypeError: expected an object, got Int(1)"},
  };
  // Only as many characters as `thrown` has are compared, because the `Pane &&` message goes on
  // with the parser's own text.
  for (const Case& c : cases)
    EXPECT_EQ(run(std::string("__bind_keys(") + c.list + ")").substr(0, c.thrown.size()), c.thrown) << c.list;
  EXPECT_EQ(run("__bind_keys([{keystroke: 'ctrl-a', action: 'a'}])", Phase::Render), render_refusal);
  // An empty list is no error; it installs nothing and answers 0.
  EXPECT_EQ(run("__bind_keys([])"), "0");
  EXPECT_EQ(installed(), before);
}

TEST_F(Bindings, BoundChordsReachTheActionListeners) {
  const size_t before = installed();
  // A context that is not text binds globally; two chords make one binding.
  EXPECT_EQ(run("__bind_keys([{keystroke: 'ctrl-s', action: 'save'}, {keystroke: 'ctrl-k ctrl-s', action: 'chord'},"
                "{keystroke: 'secondary-g', action: 'global', context: 7}])",
                Phase::Task),
            "3");
  // Four keystrokes, but three bindings, since `ctrl-k ctrl-s` counts once.
  ASSERT_EQ(installed(), before + 3);
  w.t.update([](zoda::App& app) {
    // Bindings are appended in list order, so the second to last of the three is the two-keystroke
    // one.
    const auto& bindings = app.keymap()->borrow()->bindings();
    EXPECT_EQ(bindings[bindings.size() - 2].keystrokes().size(), 2u);
  });
  press("ctrl-s");
  // After `ctrl-k` the next `ctrl-s` must complete the chord and give "chord", although `ctrl-s`
  // alone is bound to "save" as well.
  press("ctrl-k");
  press("ctrl-s");
  // `secondary` stands for Ctrl on the platform these tests run on, so this triggers
  // `secondary-g`.
  press("ctrl-g");
  EXPECT_EQ(*heard, (std::vector<std::string>{"save", "chord", "global"}));
}

// One binding made in init, pressed in the window: the chord's action reaches the script's
// `on_action` handlers on the focus path, the innermost first and only it.
TEST(BoundKeys, AChordBoundInInitReachesTheFocusedElementsActionHandler) {
  // Declared before the window so that it is destroyed after it.
  qjs::InteractionLayer natives;
  shell_test::ScriptWindow w;
  w.open(R"(import { View, div } from "zoda";
globalThis.seen = [];
export default class Keys extends View {
  init(props, cx) {
    globalThis.none = cx.bind_keys([]);
    globalThis.one = cx.bind_keys([{ keystroke: "cmd-s", action: "save" }]);
  }
  render(cx) {
    return div().size_full().on_action("save", (e) => seen.push("outer " + e.action))
      .child(div().id("field").w(100).h(50).tab_index(0).on_action("save", (e) => seen.push("field " + e.action)));
  }
}
)");
  // `bind_keys` answers the number of bindings installed: 0 for the empty list and 1 for the
  // single one.
  EXPECT_EQ(w.eval("[none, one]"), "[0,1]");
  w.press(50, 25);  // focuses the field
  w.key("cmd-s");
  w.key("ctrl-s");  // cmd is the Super key, not Ctrl
  // One entry accounts for three things: the field's handler ran, the outer handler for the same
  // action did not, and `ctrl-s` triggered neither.
  EXPECT_EQ(w.eval("seen"), R"(["field save"])");
}

TEST_F(Bindings, DispatchedActionsArriveAfterTheNativeReturns) {
  // The name is checked before the phase: an empty name during a render gives the name error and
  // not the phase refusal that "go" gets next.
  EXPECT_EQ(run("__dispatch_action('')", Phase::Render),
            "TypeError: window.dispatch_action(action) expects a non-empty action name");
  EXPECT_EQ(run("__dispatch_action('go')", Phase::Render),
            "TypeError: window.dispatch_action() is not allowed during the `render` phase; the window may only be "
            "changed while handling an event or a task");
  EXPECT_EQ(bare("__dispatch_action('go')").rfind("TypeError: window.dispatch_action() is not allowed during the `none`", 0), 0u);
  w.in_window([](zoda::Window& window, zoda::App& app) { window.draw(app).clear(app); });
  // The frame is pushed by hand so that `heard` can be inspected while the window update is still
  // running. The action is only queued at that point.
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    auto frame = scope::push(&window, &app, Phase::Event, std::nullopt, rt.downgrade(), a.policy, a.generation);
    EXPECT_EQ(eval_or_thrown(*rt, *a.context, "__dispatch_action('go')"), "undefined");
    EXPECT_TRUE(heard->empty());
  });
  // Once the update has returned and pending work has run, the action arrives, exactly once.
  w.t.run_until_parked();
  EXPECT_EQ(*heard, std::vector<std::string>{"go"});
}

}  // namespace
