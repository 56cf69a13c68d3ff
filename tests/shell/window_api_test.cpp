// The window interface as scripts call it: queries in every phase with a host call, the window's
// actions refused outside events and tasks (naming the phase) and recorded by the test platform,
// the rem size's checks.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/interaction_fixture.h"
#include "zoda_test/platform.h"

namespace {

using namespace shell_test;

using Windows = Natives;

TEST_F(Windows, QueriesAnswerInEveryPhaseWithAHostCall) {
  w.t.platform_window(w.handle).simulate_resize({zoda::px(640), zoda::px(480)}, 1.0f);
  for (Phase phase : {Phase::Render, Phase::Layout, Phase::Event, Phase::Task}) {
    EXPECT_EQ(run("__window_viewport_size()", phase), R"({"width":640,"height":480})");
    EXPECT_EQ(run("Object.keys(__window_mouse_position())", phase), R"(["x","y"])");
    EXPECT_EQ(run("typeof __window_is_active()", phase), R"("boolean")");
  }
  EXPECT_EQ(bare("__window_viewport_size()"),
            "TypeError: window.viewport_size() needs a live host call; call it from render(), init(), an event handler "
            "or a task");
}

TEST_F(Windows, ChangesAreRefusedOutsideEventsAndTasksAndNameThePhase) {
  const std::string tail = " phase; the window may only be changed while handling an event or a task";
  EXPECT_EQ(run("__window_refresh()", Phase::Render), "TypeError: window.refresh() is not allowed during the `render`" + tail);
  EXPECT_EQ(run("__window_zoom()", Phase::Layout), "TypeError: window.zoom_window() is not allowed during the `layout`" + tail);
  EXPECT_EQ(bare("__window_toggle_fullscreen()"),
            "TypeError: window.toggle_fullscreen() is not allowed during the `none`" + tail);
  EXPECT_EQ(run("__window_set_rem_size(20)", Phase::Render),
            "TypeError: window.set_rem_size() is not allowed during the `render`" + tail);
}

TEST_F(Windows, ActionsReachThePlatformWindow) {
  zoda_test::TestPlatformWindow& platform = w.t.platform_window(w.handle);
  EXPECT_EQ(run("__window_zoom(); __window_toggle_fullscreen(); __window_minimize(); __window_activate()"), "undefined");
  EXPECT_EQ(platform.zooms(), 1u);
  EXPECT_EQ(platform.fullscreen_toggles(), 1u);
  EXPECT_EQ(platform.minimizes(), 1u);
  EXPECT_EQ(run("__window_is_active()", Phase::Task), "true");
}

TEST_F(Windows, TheRemSizeMustBeAFinitePositiveSize) {
  EXPECT_EQ(run("__window_set_rem_size(20); __window_rem_size()"), "20");
  for (const char* size : {"0", "NaN", "-1", "Infinity", "1e39"})
    EXPECT_EQ(run(std::string("__window_set_rem_size(") + size + ")").rfind("RangeError: window.set_rem_size(size) expects "
                                                                           "a finite size above zero, got ", 0),
              0u)
        << size;
  EXPECT_EQ(run("__window_rem_size()", Phase::Render), "20");
}

}  // namespace
