// Motion on the test platform's virtual clock: transitions and springs move a style value over
// frames the window asks for itself, loops and frames follow the shared clock, and a view keeps
// one pending wake-up, the earliest.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "kit/shell/materialize/motion.h"
#include "kit/shell/materialize/spins.h"
#include "kit/shell/materialize/thread_state.h"
#include "tests/shell/script_window.h"

namespace materialize_motion_test {

using shell_test::ScriptWindow;
namespace mz = rizi_vivuz::materialize;

// A red bar whose width the script sets from `wide`, with the motion `motion` on it.
std::string bar(std::string_view motion) {
  return R"(import { View, div } from "zoda";
globalThis.wide = false;
export default class Bar extends View {
  render(cx) {
    return div().child(div().w(wide ? 200 : 100).h(20).bg("#ff0000"))" +
         std::string(motion) + R"();
  }
}
)";
}

struct MotionWindow {
  MotionWindow() { mz::reset_loop_clock_for_test(); }
  ~MotionWindow() {
    mz::reset_loop_clock_for_test();
    mz::LOOP_WAKES.clear();
    mz::SPINS.clear();
    mz::SHOWN.clear();
    mz::INLINE.clear();
  }
  ScriptWindow w;

  // The width of the red quad, or -1 when none was drawn.
  float width() {
    float found = -1;
    w.in_window([&](zoda::Window& window, zoda::App&) {
      for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads()) {
        if (q.background.tag != zoda::color::BackgroundTag::Solid) continue;
        zoda::Rgba c = q.background.solid.to_rgb();
        if (c.r > 0.99f && c.g < 0.01f && c.b < 0.01f) found = q.bounds.size.width.value;
      }
    });
    return found;
  }
  void set_wide(bool wide) {
    (void)w.eval(wide ? "wide = true" : "wide = false");
    w.rerender();
  }
  // The clock moves on, and the frame the window asked for is drawn.
  void advance(int64_t ms) {
    w.t.advance_clock(zoda::Duration::milliseconds(ms));
    w.t.run_until_parked();
    w.draw();
  }
};

TEST(MaterializeMotion, ALinearTransitionRunsItsCourseAndTurnsBackInTheShareItCovered) {
  MotionWindow f;
  f.w.open(bar(R"(.transition("width", { duration: 1000, easing: "linear" }))"));
  EXPECT_EQ(f.width(), 100) << "nothing moves on first appearance";
  f.set_wide(true);
  EXPECT_EQ(f.width(), 100);
  f.advance(300);
  EXPECT_NEAR(f.width(), 130, 0.5);
  // Reversed at progress 0.3: the way back takes 0.3 of the full duration.
  f.set_wide(false);
  EXPECT_NEAR(f.width(), 130, 0.5);
  f.advance(150);
  EXPECT_NEAR(f.width(), 115, 0.5);
  f.advance(150);
  EXPECT_EQ(f.width(), 100);
  f.advance(500);
  EXPECT_EQ(f.width(), 100);
}

TEST(MaterializeMotion, ZeroDurationsAndReducedMotionJumpAndADelayHoldsTheStart) {
  {
    MotionWindow f;
    f.w.open(bar(R"(.transition("width", { duration: 0 }))"));
    f.set_wide(true);
    EXPECT_EQ(f.width(), 200);
  }
  {
    MotionWindow f;
    f.w.open(bar(R"(.transition("width", { duration: 200 }))"));
    f.w.t.update([](zoda::App& app) { app.set_reduce_motion(true); });
    f.set_wide(true);
    EXPECT_EQ(f.width(), 200);
  }
  {
    MotionWindow f;
    f.w.open(bar(R"(.transition("width", { duration: 200, delay: 100, easing: "linear" }))"));
    f.set_wide(true);
    f.advance(60);
    EXPECT_EQ(f.width(), 100) << "still in the delay";
    f.advance(140);
    EXPECT_NEAR(f.width(), 150, 0.5);
    f.advance(200);
    EXPECT_EQ(f.width(), 200);
  }
}

TEST(MaterializeMotion, ASpringSettlesOnItsTargetAndAFractionWidthDoesNotMove) {
  {
    MotionWindow f;
    f.w.open(bar(R"(.spring("width", { response: 200 }))"));
    f.set_wide(true);
    EXPECT_EQ(f.width(), 100) << "a new target takes effect from the next frame";
    f.advance(16);
    f.advance(16);
    const float moving = f.width();
    EXPECT_GT(moving, 100);
    EXPECT_LT(moving, 200);
    for (int i = 0; i < 200 && f.width() != 200; ++i) f.advance(16);
    EXPECT_EQ(f.width(), 200);
  }
  {
    MotionWindow f;
    f.w.open(R"(import { View, div } from "zoda";
globalThis.wide = false;
export default class Bar extends View {
  render(cx) {
    return div().w(400).child(div().h(20).bg("#ff0000").w(wide ? 200 : 100).w_full().transition("width", 200));
  }
}
)");
    f.set_wide(true);
    EXPECT_EQ(f.width(), 400);
  }
}

// Only pixel widths move: a change between rems, or from auto, lands at once. A spring given
// after a transition of the same property takes its place. A jump asks for no further frame.
TEST(MaterializeMotion, OnlyPixelWidthsMoveAndASpringReplacesATransitionInPlace) {
  struct Case {
    const char* name;
    const char* narrow;
    const char* wide;
    const char* motion;
    float at_once;  // the width the first frame after the change shows
    bool frames;    // whether that frame asks for another
  };
  const Case cases[] = {
      {"rems", "\"5rem\"", "\"10rem\"", R"(.transition("width", 200))", -1, false},
      {"from auto", "\"auto\"", "200", R"(.transition("width", 200))", 200, false},
      {"a zero duration", "100", "200", R"(.transition("width", { duration: 0 }))", 200, false},
      {"pixels", "100", "200", R"(.transition("width", 200))", 100, true},
  };
  for (const Case& c : cases) {
    MotionWindow f;
    f.w.open(std::string(R"(import { View, div } from "zoda";
globalThis.wide = false;
export default class Bar extends View {
  render(cx) {
    return div().w(400).child(div().h(20).bg("#ff0000").w(wide ? )") + c.wide + " : " + c.narrow + ")" + c.motion +
             R"();
  }
}
)");
    f.set_wide(true);
    const float first = f.width();
    bool frames = false;
    f.w.in_window([&](zoda::Window& window, zoda::App&) { frames = window.needs_frame(); });
    EXPECT_EQ(frames, c.frames) << c.name;
    f.advance(1000);
    if (c.at_once >= 0)
      EXPECT_EQ(first, c.at_once) << c.name;
    else
      EXPECT_EQ(first, f.width()) << c.name << ": already at its end";
  }

  // A ten-second linear transition would be a fifth of the way after two seconds; the spring that
  // replaced it has settled.
  MotionWindow f;
  f.w.open(bar(R"(.transition("width", { duration: 10000, easing: "linear" }).spring("width", { response: 200 }))"));
  f.set_wide(true);
  for (int i = 0; i < 125; ++i) f.advance(16);
  EXPECT_EQ(f.width(), 200);
}

TEST(MaterializeMotion, ALoopFollowsTheSharedClockAndBeatsATransition) {
  MotionWindow f;
  f.w.open(bar(R"(.transition("width", { duration: 500 }).loop("width", { from: 100, to: 200, period: 1000, easing: "linear" }))"));
  EXPECT_EQ(f.width(), 100);
  f.advance(250);
  EXPECT_NEAR(f.width(), 150, 0.5);
  f.advance(250);
  EXPECT_NEAR(f.width(), 200, 0.5);
  f.advance(250);
  EXPECT_NEAR(f.width(), 150, 0.5);
}

TEST(MaterializeMotion, AViewKeepsItsEarliestWakeUp) {
  MotionWindow f;
  f.w.open(bar(""));
  f.w.t.update([&](zoda::App& app) {
    const zoda::EntityId id = f.w.view->entity_id();
    const uint64_t view = id.as_u64();
    const zoda::Instant now = app.background_executor().now();
    mz::wake_view(id, zoda::Duration::milliseconds(33), app);
    mz::wake_view(id, zoda::Duration::milliseconds(100), app);
    ASSERT_EQ(mz::LOOP_WAKES.size(), 1u);
    EXPECT_EQ(mz::LOOP_WAKES.at(view), now + zoda::Duration::milliseconds(33));
    mz::LOOP_WAKES.clear();
    mz::wake_view(id, zoda::Duration::milliseconds(100), app);
    mz::wake_view(id, zoda::Duration::milliseconds(33), app);
    EXPECT_EQ(mz::LOOP_WAKES.at(view), now + zoda::Duration::milliseconds(33));
    mz::CHECKING = true;
    mz::wake_view(id, zoda::Duration::milliseconds(1), app);
    mz::CHECKING = false;
    EXPECT_EQ(mz::LOOP_WAKES.at(view), now + zoda::Duration::milliseconds(33)) << "none during a trial";
  });
  f.advance(40);
  EXPECT_TRUE(mz::LOOP_WAKES.empty()) << "the wake-up ran and left its entry";
}

TEST(MaterializeMotion, FramesAndLoopsReadTheClock) {
  using rizi_vivuz::value::Bridged;
  rizi_vivuz::spec::BehaviorCall frames{"frames", {Bridged::number(5), Bridged::string("a"), Bridged::number(1),
                                                   Bridged::string("b")}};
  rizi_vivuz::spec::BehaviorCall loop{"loop", {Bridged::string("opacity"), Bridged::number(0), Bridged::number(2),
                                               Bridged::number(50), Bridged::string("linear")}};
  mz::Behavior b;
  b.motion.push_back(&frames);
  b.motion.push_back(&loop);
  zoda::StyleRefinement style;
  // Interval 5 runs at 16; period 50 at 100; the opacity swings 0 to 2 and is clamped.
  const std::pair<double, std::string_view> cases[] = {{0, "a"}, {15.9, "a"}, {16, "b"}, {33, "a"}, {48, "b"}};
  for (const auto& [t, text] : cases) EXPECT_EQ(mz::clocked_motion(b, t, style).text, text) << t;
  mz::ClockedMotion at = mz::clocked_motion(b, 10, style);
  EXPECT_NEAR(at.wake_ms, 6, 1e-9);
  EXPECT_NEAR(*style.opacity, 0.4f, 1e-5);
  (void)mz::clocked_motion(b, 40, style);
  EXPECT_EQ(*style.opacity, 1.0f);
  rizi_vivuz::spec::BehaviorCall endless{"frames", {Bridged::number(std::numeric_limits<double>::infinity()),
                                                    Bridged::string("x"), Bridged::string("y")}};
  mz::Behavior e;
  e.motion.push_back(&endless);
  mz::ClockedMotion first = mz::clocked_motion(e, 1e9, style);
  EXPECT_EQ(first.text, "x");
  EXPECT_FALSE(std::isfinite(first.wake_ms));
  EXPECT_EQ(mz::spin_angle(std::numeric_limits<double>::infinity(), 500), 0.0f);
  EXPECT_NEAR(mz::spin_angle(1000, 1250), 3.14159265f / 2, 1e-5);
}

// A spinning icon, with a box whose hover style fades it when `fading` is set (the layer cannot
// follow that, so the view's spins are drawn inline then).
std::string spinner(bool fading) {
  return std::string(R"(import { View, div, svg } from "zoda";
globalThis.renders = 0;
export default class Spinner extends View {
  render(cx) {
    renders++;
    return div().child(svg("icon.svg").w(20).h(20).spin(1000)).child(div().w(20).h(20))") +
         (fading ? ".hover((s) => s.opacity(0.5))" : "") + R"();
  }
}
)";
}

constexpr std::string_view kIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><rect x="0" y="0" width="10" height="20"/></svg>)";

TEST(MaterializeMotion, ALayerSpinTurnsWithoutRenderingTheScript) {
  MotionWindow f;
  std::ofstream(f.w.folder.at("icon.svg")) << kIcon;
  f.w.open(spinner(false));
  const uint64_t view = f.w.view->entity_id().as_u64();
  EXPECT_TRUE(mz::SHOWN.contains(view));
  ASSERT_EQ(mz::SPINS[view].size(), 1u);
  EXPECT_EQ(mz::SPINS[view][0].bounds.size.width.value, 20);
  const std::string renders = f.w.eval("renders");
  f.advance(250);
  EXPECT_EQ(f.w.eval("renders"), renders);
  EXPECT_FALSE(mz::LOOP_WAKES.empty()) << "the layer asks to be woken again";
  // Over a second of 10 ms steps the layer is woken at most ten times, and the script never renders.
  std::set<int64_t> wakes;
  for (int i = 0; i < 100; ++i) {
    f.advance(10);
    for (const auto& [v, at] : mz::LOOP_WAKES) wakes.insert(at.nanos);
  }
  EXPECT_GE(wakes.size(), 9u);
  EXPECT_LE(wakes.size(), 11u);
  EXPECT_EQ(f.w.eval("renders"), renders);
}

TEST(MaterializeMotion, AViewWhoseHoverFadesDrawsItsSpinsInline) {
  MotionWindow f;
  std::ofstream(f.w.folder.at("icon.svg")) << kIcon;
  f.w.open(spinner(true));
  f.w.draw();
  const uint64_t view = f.w.view->entity_id().as_u64();
  EXPECT_TRUE(mz::INLINE.contains(view));
  EXPECT_TRUE(mz::SPINS[view].empty()) << "nothing registers with the layer";
  f.advance(250);
  ASSERT_FALSE(mz::LOOP_WAKES.empty());
  f.w.t.update([&](zoda::App& app) {
    EXPECT_EQ(mz::LOOP_WAKES.begin()->second, app.background_executor().now() + zoda::Duration::milliseconds(100));
  });
}

}  // namespace materialize_motion_test
