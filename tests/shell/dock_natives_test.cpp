// The dock natives as scripts call them: areas made and released, their queries and immediate
// changes, the number and placement checks, and the edits queued by add_panel, remove_panel and
// load that take effect once the call has returned.
#include <gtest/gtest.h>

#include <string>

#include "kit/shell/engine/quickjs/dock_api.h"
#include "tests/shell/interaction_fixture.h"

namespace {

using namespace shell_test;

using Docks = Natives;

// The script global `area` holds a plain number, not an object, so a handle stays usable as text
// but gives no sign of its own that the area behind it is gone. The natives have to look it up on
// each use.
TEST_F(Docks, AreasAreMadeOutsideRenderAndReleasedOnce) {
  EXPECT_EQ(run("__dock_area_new('a', null)", Phase::Render),
            "TypeError: DockArea.new(id) changes the layout and cannot be called while one is being described or laid "
            "out; call it from init(), an event handler or a task");
  set("area", "__dock_area_new('a', null)");
  EXPECT_EQ(run("typeof area"), "\"number\"");
  EXPECT_EQ(run("__dock_area_new('b', -1)"), "TypeError: DockArea.new version expects a whole, non-negative safe integer");
  // On a fresh area an unset dock size reads as null, not 0, and the panels come back as JSON
  // text, which is why the inner list is quoted.
  EXPECT_EQ(run("[__dock_size(area, 'left'), __dock_has(area, 'left'), __dock_is_locked(area), __dock_panels(area)]"),
            "[null,false,false,\"[]\"]");
  EXPECT_EQ(run("__dock_size(area, 'middle')"),
            "TypeError: `middle` is not a dock placement; expected \"center\", \"left\", \"right\" or \"bottom\"");
  EXPECT_EQ(run("__dock_set_size(area, 'left', NaN)"), "TypeError: set_dock_size(placement, size) expects a finite number");
  EXPECT_EQ(run("__dock_set_size(area, 'left', -1)"), "RangeError: set_dock_size(placement, size) expects a non-negative number");
  // Negative zero is not less than zero, so it passes the check that turns -1 into a RangeError.
  // NaN fails earlier, as a TypeError about finite numbers.
  EXPECT_EQ(run("__dock_set_size(area, 'left', -0)"), "undefined");
  EXPECT_EQ(run("__dock_set_locked(area, true); __dock_is_locked(area)"), "true");
  // Releasing twice is no error: the second call answers false. Reading a released handle throws
  // instead, as the next check shows.
  EXPECT_EQ(run("[__dock_release(area), __dock_release(area)]"), "[true,false]");
  EXPECT_EQ(run("__dock_is_locked(area)"), "TypeError: this dock area has been released; a handle cannot be used after release()");
}

// The event name is checked before the handle: a misspelt name reads the same on a released area.
TEST_F(Docks, AnUnknownEventIsNamedBeforeTheAreaIsLookedUp) {
  set("area", "__dock_area_new('a', null)");
  const std::string unknown =
      "TypeError: unknown dock event `layout-changed`; the only one is \"layout_changed\", which fires on every edit, "
      "so save on a timer rather than on every one";
  const std::string released = "TypeError: this dock area has been released; a handle cannot be used after release()";
  struct Case {
    // The rows share one area and a release cannot be undone, so live rows have to stay ahead of
    // released ones. The fourth row releases it a second time, which merely answers false.
    bool released;
    const char* event;
    std::string thrown;
  } cases[] = {
      {false, "layout-changed", unknown},
      {false, "layout_changed", "true"},
      {true, "layout-changed", unknown},
      {true, "layout_changed", released},
  };
  for (const Case& c : cases) {
    if (c.released) run("__dock_release(area)");
    EXPECT_EQ(run(std::string("__dock_on(area, '") + c.event + "', () => {})"), c.thrown)
        << c.event << (c.released ? " released" : " live");
  }
}

TEST_F(Docks, AnotherApplicationsAreaReadsAsReleased) {
  set("area", "__dock_area_new('a', null)");
  Application other = application();
  // The handle's JSON text is its digits, so it can be pasted into source that runs in the other
  // application.
  const std::string h = run("area");
  EXPECT_EQ(run("__dock_is_locked(" + h + ")", Phase::Event, &other),
            "TypeError: this dock area has been released; a handle cannot be used after release()");
  // The other application's release answers false, just as a repeated release does, where its
  // query throws.
  EXPECT_EQ(run("__dock_release(" + h + ")", Phase::Event, &other), "false");
}

TEST_F(Docks, QueuedEditsAreCheckedAtTheCall) {
  set("area", "__dock_area_new('a', null)");
  struct Case {
    const char* source;
    const char* thrown;
  } cases[] = {
      {"__dock_add_panel(area, 0, 3)", "TypeError: add_panel(view, options) expects an options object"},
      {"__dock_add_panel(area, 0, {name: ''})", "TypeError: add_panel(view, options) expects a non-empty name"},
      {"__dock_add_panel(area, 0, {name: 'a', size: -2})", "RangeError: add_panel size expects a non-negative number"},
      {"__dock_add_panel(area, 0, {name: 'a', placement: 'top'})",
       "TypeError: `top` is not a dock placement; expected \"center\", \"left\", \"right\" or \"bottom\""},
      {"__dock_remove_panel(area, 1.5)", "TypeError: remove_panel(id) expects a whole, non-negative safe integer"},
      {"__dock_load(area, {})", "TypeError: this is not a layout written by dump(): "},
  };
  // Each result is cut to the length of the expected text, so a row may give only the start of a
  // message. The load row uses this to stop after "dump(): " and leave the detail open.
  for (const Case& c : cases) EXPECT_EQ(run(c.source).substr(0, std::string(c.thrown).size()), c.thrown) << c.source;
  // A function inside the layout object is refused as well. The check is on the error type alone,
  // not its wording.
  EXPECT_EQ(run("__dock_load(area, {center: () => 1})").rfind("TypeError: ", 0), 0u);
  // A dump is JSON text, so it is parsed before being loaded. The dump of an area without panels
  // must be accepted.
  EXPECT_EQ(run("__dock_load(area, JSON.parse(__dock_dump(area)))"), "undefined");
  // The id 1 is a well-formed number, so the refusal comes from the lack of a live host call and
  // not from the argument check.
  EXPECT_EQ(bare("__dock_remove_panel(area, 1)"),
            "TypeError: remove_panel(id) needs a live host call; use it from init(), an event handler or a task");
}

// The script drops every handle it gets, and the areas still count towards the limit: forgetting
// the number releases nothing. The call that throws comes before `++made`, so `made` stays at
// 10000, the number of areas that were made.
TEST_F(Docks, PastTheStoresLimitAnAreaIsARangeError) {
  EXPECT_EQ(run("let made = 0, thrown = null;"
                "try { for (; made < 10001; ++made) __dock_area_new('a' + made, null); } catch (e) { thrown = String(e); }"
                "[made, thrown]"),
            R"([10000,"RangeError: the application reached rizi-vivuz's retained entity limit; release unused handles"])");
}

// The number 4294967296 is 2 to the power 32, one past what 32 bits hold, so it has to travel as a
// double and still print without a fraction or exponent.
TEST(DockJson, ToScriptValues) {
  // Covered through the engine: numbers that are 32-bit integers stay integers, members keep their order.
  auto parsed = support::json::parse(R"({"b":1,"a":[2.5,null,true,"s"],"big":4294967296})");
  ASSERT_TRUE(parsed);
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
  auto v = qjs::dock_api::to_js(ctx, *parsed);
  ASSERT_TRUE(v);
  JSValue text = JS_JSONStringify(ctx, *v, JS_UNDEFINED, JS_UNDEFINED);
  const char* c = JS_ToCString(ctx, text);
  EXPECT_STREQ(c, R"({"b":1,"a":[2.5,null,true,"s"],"big":4294967296})");
  // Everything taken from the engine is given back before its context, and the context before its
  // runtime, because QuickJS expects no live objects when a runtime is freed.
  JS_FreeCString(ctx, c);
  JS_FreeValue(ctx, text);
  JS_FreeValue(ctx, *v);
  JS_FreeContext(ctx);
  JS_FreeRuntime(rt);
}

}  // namespace
