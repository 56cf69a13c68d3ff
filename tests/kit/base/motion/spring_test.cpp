// Keyed springs in a headless window on the virtual clock: the first frame rests on the target, a
// new target moves one frame later, settling stops the frame requests, the jumps (reduced motion,
// disabled, no response) ask for nothing, targets that are not finite come to rest; the builders'
// checks; the key's element id; and the keyed states' restart and rest.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kit/base/motion/spring.h"
#include "kit/base/motion/transition_id.h"
#include "kit/base/motion/value_transition.h"
#include "motion_window.h"
#include "zoda/element/any_element.h"
#include "zoda_test/expect_fatal.h"

namespace kit_motion_spring_test {
namespace {

using dedo_rive::motion::Spring;
using dedo_rive::motion::SpringTransition;
using dedo_rive::motion::TransitionId;
using dedo_rive::motion::ValueTransition;
using kit_motion_test::MotionWindow;
using zoda::App;
using zoda::Duration;
using zoda::ElementId;
using zoda::Window;

Duration ms(int64_t n) { return Duration::milliseconds(n); }

// Each render appends the spring's value to `drawn`, so back() is what the latest frame showed and
// an unchanged size means no render happened.
struct SpringScene : MotionWindow {
  float target = 0;
  Spring spring = Spring(ms(400));
  std::vector<float> drawn;

  void show() {
    // Capturing `this` lets a later change to `target` or `spring` reach the next render, so the
    // scene must stay where it is once shown. The key is the same at each render, which is how the
    // spring finds its state from the frame before.
    open([this](Window& window, App& app) {
      drawn.push_back(dedo_rive::motion::spring(TransitionId(ElementId("box"), "x"), spring, window, app, target));
      return zoda::element::into_any(zoda::element::Empty{});
    });
  }
  // A new target, seen by the next frame.
  void retarget(float value) {
    target = value;
    // redraw() refreshes the window first, so this frame is drawn even when the spring itself
    // asked for none.
    ASSERT_TRUE(redraw());
  }
};

TEST(MotionSpring, RestsOnItsFirstTargetAndMovesOneFrameAfterANewOne) {
  SpringScene s;
  s.target = 40;
  s.show();
  EXPECT_EQ(s.drawn.back(), 40.0f);
  EXPECT_FALSE(s.frame()) << "a spring at rest asks for no frame";

  // Only the clock moves here, with no frame drawn. If the resting time were counted as motion,
  // the first step towards 100 would cover 500 ms and the value would leap.
  s.t.advance_clock(ms(500));  // a long rest before the change integrates nothing
  s.retarget(100);
  EXPECT_EQ(s.drawn.back(), 40.0f) << "the frame that sees the new target still shows the old position";
  EXPECT_TRUE(s.after(ms(16))) << "and asks for the next";
  EXPECT_GT(s.drawn.back(), 40.0f);
  EXPECT_LT(s.drawn.back(), 100.0f);
}

// Drives frames 16 ms apart until after() answers false, which means the spring no longer asked
// for one.
TEST(MotionSpring, SettlingStopsTheFrameRequests) {
  SpringScene s;
  s.spring = Spring(ms(400)).with_epsilon(0.5f);
  s.show();
  s.retarget(100);
  size_t frames = 0;
  float previous = s.drawn.back();
  while (s.after(ms(16))) {
    ++frames;
    // Ends the loop if the spring keeps asking; 200 frames are 3.2 s of virtual time.
    ASSERT_LT(frames, 200u) << "never settled";
    EXPECT_GE(s.drawn.back(), previous) << "critical damping never turns back";
    previous = s.drawn.back();
  }
  EXPECT_EQ(s.drawn.back(), 100.0f) << "it settles exactly on the target";
  // Critically damped with a 400 ms period, 100 px come within 0.5 px in well under a second.
  EXPECT_GT(frames, 10u);
  // The distance left is 100 * (1 + wt) * e^(-wt) with w = 2 * pi / 0.4 s. It falls to 0.5 at
  // about 470 ms, or some 30 frames, so both bounds leave room for the way steps are taken.
  EXPECT_LT(frames, 70u);
  EXPECT_FALSE(s.after(ms(16)));
}

// In each case the frame that sees the new target already shows it, unlike a moving spring, which
// shows the old position for one more frame.
TEST(MotionSpring, JumpsWithoutAFrameRequest) {
  struct Case {
    std::string name;
    Spring spring;
    bool reduce_motion;
  };
  Spring disabled(ms(400));
  disabled.enabled = false;
  for (const Case& c : std::vector<Case>{{"reduced motion", Spring(ms(400)), true},
                                         {"disabled", disabled, false},
                                         {"zero response", Spring(Duration{}), false},
                                         {"negative response", Spring(ms(-5)), false}}) {
    SpringScene s;
    s.spring = c.spring;
    // Set before show(), so the first render already runs with reduced motion.
    s.set_reduce_motion(c.reduce_motion);
    s.show();
    s.retarget(100);
    EXPECT_EQ(s.drawn.back(), 100.0f) << c.name;
    EXPECT_FALSE(s.frame()) << c.name << ": no frame asked for";
  }
}

TEST(MotionSpring, ReducedMotionMidwayLandsOnTheTarget) {
  SpringScene s;
  s.show();
  s.retarget(100);
  EXPECT_TRUE(s.after(ms(16)));
  // Makes sure the spring is still on its way; otherwise the landing below would prove nothing.
  ASSERT_LT(s.drawn.back(), 100.0f);
  s.set_reduce_motion(true);  // refreshes the window
  // The clock has not moved since the last frame, so reaching 100 here is a jump and not a step of
  // the spring.
  EXPECT_TRUE(s.frame());
  EXPECT_EQ(s.drawn.back(), 100.0f);
  EXPECT_FALSE(s.after(ms(16)));
}

// Comparisons with NaN are false, so a plain "close enough to the target" check would not succeed
// and frames could be asked for without end. The loop therefore allows at most four frames before
// it fails.
TEST(MotionSpring, TargetsThatAreNotFiniteComeToRest) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
    SpringScene s;
    s.show();
    s.retarget(bad);
    int frames = 0;
    while (s.after(ms(16))) ASSERT_LT(++frames, 5) << bad << " keeps asking for frames";
    s.retarget(10);  // and a finite target afterwards is reached at once
    EXPECT_EQ(s.drawn.back(), 10.0f) << bad;
    EXPECT_FALSE(s.after(ms(16))) << bad;
  }
}

// Without damping the position follows 100 * (1 - cos(wt)) and peaks at 200 after half a period.
// Forty frames of 16 ms are 640 ms, more than one 400 ms period, and the frame at 192 ms already
// stands near 199. The spring must ask for a frame each time, even while passing its target.
TEST(MotionSpring, UndampedSpringKeepsSwinging) {
  SpringScene s;
  s.spring = Spring(ms(400)).with_damping(0.0f);
  s.show();
  s.retarget(100);
  float highest = 0;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(s.after(ms(16)));
    highest = std::max(highest, s.drawn.back());
  }
  EXPECT_GT(highest, 190.0f) << "it swings to twice the distance";
}

TEST(MotionSpring, BuildersCheckTheirArguments) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf, -inf, -0.5f})
    EXPECT_FATAL((void)Spring(ms(1)).with_damping(bad), "spring damping must be finite and non-negative");
  // Zero of either sign is refused here though damping accepts it, because epsilon has to be
  // strictly positive.
  for (float bad : {nan, inf, -inf, 0.0f, -0.0f, -1.0f})
    EXPECT_FATAL((void)Spring(ms(1)).with_epsilon(bad), "spring epsilon must be finite and greater than zero");

  Spring s = Spring(ms(1)).with_damping(-0.0f).with_epsilon(0.25f);
  // EXPECT_EQ could not tell -0 from 0, since they compare equal; the sign bit can.
  EXPECT_TRUE(std::signbit(s.damping)) << "-0 is accepted as it is";
  EXPECT_EQ(s.epsilon, 0.25f);
  EXPECT_EQ(Spring(ms(1)).with_epsilon(std::numeric_limits<float>::denorm_min()).epsilon, FLT_MIN)
      << "a subnormal epsilon is raised to the smallest normal";
  // The defaults the other tests rely on: a damping of 1 is critical, so a plain spring does not
  // overshoot.
  Spring plain(ms(250));
  EXPECT_EQ(plain.damping, 1.0f);
  EXPECT_EQ(plain.epsilon, 0.001f);
  EXPECT_TRUE(plain.enabled);
}

// The id nests as ((toast, height), state suffix). The name is part of it, so two values animated
// on one element, such as height and offset, keep separate states.
TEST(MotionSpring, KeyIsTheBaseStateChildOfTheNamedChild) {
  ElementId id = TransitionId(std::pair<ElementId, zoda::SharedString>(ElementId("toast"), "height")).to_element_id();
  EXPECT_EQ(id, ElementId(ElementId(ElementId("toast"), "height"), "__base-transition-state"));
  EXPECT_NE(id, TransitionId(ElementId("toast"), "offset").to_element_id());
}

TEST(MotionSpring, KeyedStatesRestartAndRest) {
  zoda_test::TestApp t;
  // Two different instants, so a call that left the old time in place would be noticed.
  const zoda::Instant t0{5}, t1{9};
  t.update([&](App& app) {
    auto spring_state = app.new_entity<SpringTransition>([](auto&) { return SpringTransition{}; });
    // The arguments are the time, position, velocity and target, all different, so a swapped pair
    // fails one of the checks below.
    spring_state.update(app, [&](SpringTransition& s, auto&) { s.restart(t0, 1.5f, -2.0f, 8.0f); });
    const SpringTransition& moving = spring_state.read(app);
    EXPECT_EQ(moving.last_step, t0);
    EXPECT_EQ(moving.position, 1.5f);
    EXPECT_EQ(moving.velocity, -2.0f);
    EXPECT_EQ(moving.target, 8.0f);
    // Rest puts position and target on the same value and clears the velocity of -2, so no earlier
    // motion carries over.
    spring_state.update(app, [&](SpringTransition& s, auto&) { s.rest(t1, 3.0f); });
    const SpringTransition& resting = spring_state.read(app);
    EXPECT_EQ(resting.last_step, t1);
    EXPECT_EQ(resting.position, 3.0f);
    EXPECT_EQ(resting.velocity, 0.0f);
    EXPECT_EQ(resting.target, 3.0f);

    auto length = app.new_entity<ValueTransition<zoda::Pixels>>([](auto&) { return ValueTransition<zoda::Pixels>{}; });
    length.update(app, [&](ValueTransition<zoda::Pixels>& v, auto&) {
      v.restart(t0, ms(120), zoda::px(4), zoda::px(20), 0.6f);
    });
    EXPECT_EQ(length.read(app).start, t0);
    EXPECT_EQ(length.read(app).duration, ms(120));
    EXPECT_EQ(length.read(app).from, zoda::px(4));
    EXPECT_EQ(length.read(app).to, zoda::px(20));
    EXPECT_EQ(length.read(app).course_share, 0.6f);
    // Rest makes both ends 7 px and returns the course share from 0.6 to 1, while still recording
    // the new start and duration.
    length.update(app, [&](ValueTransition<zoda::Pixels>& v, auto&) { v.rest(t1, ms(200), zoda::px(7)); });
    EXPECT_EQ(length.read(app).start, t1);
    EXPECT_EQ(length.read(app).duration, ms(200));
    EXPECT_EQ(length.read(app).from, zoda::px(7));
    EXPECT_EQ(length.read(app).to, zoda::px(7));
    EXPECT_EQ(length.read(app).course_share, 1.0f);

    // The same pair of calls for a plain float. The restart first sets different ends and a share
    // of 0.25, which gives rest something to overwrite.
    auto opacity = app.new_entity<ValueTransition<float>>([](auto&) { return ValueTransition<float>{}; });
    opacity.update(app, [&](ValueTransition<float>& v, auto&) { v.restart(t0, ms(50), 0.0f, 1.0f, 0.25f); });
    opacity.update(app, [&](ValueTransition<float>& v, auto&) { v.rest(t1, ms(80), 0.5f); });
    EXPECT_EQ(opacity.read(app).from, 0.5f);
    EXPECT_EQ(opacity.read(app).to, 0.5f);
    EXPECT_EQ(opacity.read(app).course_share, 1.0f);
  });
}

}  // namespace
}  // namespace kit_motion_spring_test
