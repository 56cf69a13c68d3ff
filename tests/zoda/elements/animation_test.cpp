// Animations in a headless window on the virtual clock: progress from the element's start,
// the frame that reaches exactly 1.0, repeats keeping their phase, sequences, reduce motion,
// the capped timer, id changes, zero durations; and the progress arithmetic alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../element/div_fixture.h"
#include "zoda/elements/animation.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_div_test {
namespace {

using zoda::Animation;
using zoda::Duration;
using zoda::Instant;
using zoda::element::animation::advance_animation;
using zoda::element::animation::AnimationFrame;
using zoda::element::animation::AnimationState;
using zoda::element::animation::frame_rate_interval;

Duration ms(int64_t n) { return Duration::milliseconds(n); }

// The view reads these members again at each draw, so a test can change `id` and refresh to see
// the effect. The animation callback appends to `seen` and `indices` together, so their back()
// values belong to the same, latest draw.
struct AnimationTest : DivFixture {
  std::vector<float> seen;
  std::vector<size_t> indices;
  std::string id = "anim";

  // A view whose only element is the animated box.
  void show(std::vector<Animation> sequence) {
    open([this, sequence = std::move(sequence)](Window&, App&) mutable {
      // The view function runs once per draw and with_animations takes its vector by move. Moving
      // `sequence` itself would leave an empty one for the next draw, so a copy is handed over.
      std::vector<Animation> copy = sequence;
      return zoda::element::into_any(
          placed(div(), 0, 0, 100, 100)
              .child(zoda::with_animations(placed(div(), 0, 0, 10, 10), id, std::move(copy),
                                           [this](Div d, size_t index, float t) {
                                             indices.push_back(index);
                                             seen.push_back(t);
                                             return d;
                                           })));
    });
    (void)frame();  // presents what the fixture drew
  }
  // The platform asks for a frame; answers whether the window drew one (something it asked
  // for at the last frame, or a notification since).
  bool frame() { return t.frame(*handle); }
  // The order matters: the clock makes timers due, running until parked lets their callbacks
  // notify the window, and only then is a frame asked for. Asking earlier would miss a wake-up
  // that falls due within `d`.
  bool after(Duration d) {
    t.advance_clock(d);
    t.run_until_parked();
    return frame();
  }
};

TEST_F(AnimationTest, OneShotRisesToExactlyOneAndStops) {
  show({Animation(ms(200))});
  EXPECT_EQ(seen.back(), 0.0f);
  EXPECT_TRUE(after(ms(100))) << "a running animation asks for the next frame";
  EXPECT_FLOAT_EQ(seen.back(), 0.5f);
  EXPECT_TRUE(after(ms(100)));
  EXPECT_EQ(seen.back(), 1.0f);
  // The draw at 200 ms asked for this one. At 216 ms the animation is past its end, so this draw
  // still shows 1.0 but asks for nothing, and the frame at 232 ms is not drawn.
  EXPECT_TRUE(after(ms(16))) << "exactly 1.0 was not done yet";
  EXPECT_EQ(seen.back(), 1.0f);
  EXPECT_FALSE(after(ms(16)));
  refresh();
  EXPECT_EQ(seen.back(), 1.0f) << "later frames keep the end";
}

TEST_F(AnimationTest, RepeatKeepsItsPhase) {
  show({Animation(Duration::seconds(1)).repeat()});
  // 2250 ms is two whole periods of 1000 ms and 250 ms of the third, hence 0.25. The 500 ms added
  // later give 2750 ms and 0.75, so the phase follows from the first start and not from the draw
  // that noticed the wrap.
  t.advance_clock(ms(2250));
  t.run_until_parked();
  EXPECT_TRUE(frame());
  EXPECT_FLOAT_EQ(seen.back(), 0.25f);
  EXPECT_TRUE(frame()) << "and keeps asking";
  EXPECT_TRUE(after(ms(500)));
  EXPECT_FLOAT_EQ(seen.back(), 0.75f);
}

TEST_F(AnimationTest, SequencePlaysInOrderAndRestartsTheClock) {
  show({Animation(ms(100)), Animation(ms(200))});
  // The draw at 150 ms is 50 ms late for the first animation. It is held at 1.0 and the second one
  // starts from this draw, not from 100 ms. At 200 ms the second has therefore run for 50 of its
  // 200 ms, which is 0.25; counted from 100 ms it would be 0.5.
  EXPECT_TRUE(after(ms(150)));
  EXPECT_EQ(indices.back(), 0u);
  EXPECT_EQ(seen.back(), 1.0f) << "the completing frame still shows the first at its end";
  EXPECT_TRUE(after(ms(50)));
  EXPECT_EQ(indices.back(), 1u);
  EXPECT_FLOAT_EQ(seen.back(), 0.25f);
  EXPECT_TRUE(after(ms(200)));
  EXPECT_EQ(indices.back(), 1u);
  EXPECT_EQ(seen.back(), 1.0f);
  EXPECT_FALSE(after(ms(16)));
}

TEST_F(AnimationTest, ReduceMotionShowsTheEndAndRequestsNothing) {
  // This must come before show(), as the first draw already has to see the setting.
  t.update([](App& app) { app.set_reduce_motion(true); });
  show({Animation(ms(200))});
  EXPECT_EQ(seen.back(), 1.0f);
  EXPECT_FALSE(frame());
  EXPECT_EQ(t.dispatcher().pending_timers(), 0u);

  // Its start was recorded: once motion is allowed again and the time has passed, it is over.
  t.advance_clock(ms(300));
  // The clock stands 300 ms after the first draw, beyond the 200 ms duration. Had the start not
  // been recorded under reduce motion, the animation would begin now at 0.0 instead of showing its
  // end.
  t.update([](App& app) { app.set_reduce_motion(false); });
  t.run_until_parked();
  EXPECT_TRUE(frame()) << "the change refreshes the window";
  EXPECT_EQ(seen.back(), 1.0f);
  EXPECT_FALSE(frame());
  t.update([](App& app) { app.set_reduce_motion(false); });
}

TEST_F(AnimationTest, ReduceMotionStopsARepeatAtItsStart) {
  t.update([](App& app) { app.set_reduce_motion(true); });
  show({Animation(ms(200)).repeat()});
  // A repeat has no final state to jump to, so it rests at 0.0, where the one-shot of the test
  // before shows 1.0.
  EXPECT_EQ(seen.back(), 0.0f);
  EXPECT_FALSE(frame());
}

TEST_F(AnimationTest, CappedRateKeepsOneTimer) {
  show({Animation(Duration::seconds(10)).with_frame_rate_cap(10)});
  EXPECT_EQ(t.dispatcher().pending_timers(), 1u);
  refresh();
  refresh();
  EXPECT_EQ(t.dispatcher().pending_timers(), 1u) << "renders in between start no second timer";
  (void)frame();
  // The frame() above uses up any draw still owed, so that a later growth of `seen` can only come
  // from the timer.
  size_t renders = seen.size();
  t.advance_clock(ms(99));
  t.run_until_parked();
  EXPECT_FALSE(frame()) << "no frames of its own between wake-ups";
  // 99 ms, 1 ms and 1 ns add up to 100'000'001 ns, the interval frame_rate_interval gives for a
  // cap of 10. Stopping at 100 ms would leave the timer 1 ns short of due.
  t.advance_clock(ms(1) + Duration{1});  // 1/10 s in single precision
  t.run_until_parked();
  EXPECT_TRUE(frame()) << "the timer notified the view";
  EXPECT_GT(seen.size(), renders);
  EXPECT_EQ(t.dispatcher().pending_timers(), 1u) << "the next wake-up";
}

TEST_F(AnimationTest, ANewIdRestartsTheAnimation) {
  show({Animation(ms(200))});
  EXPECT_TRUE(after(ms(150)));
  EXPECT_FLOAT_EQ(seen.back(), 0.75f);
  id = "other";
  // The clock does not move here, so a state shared between the two ids would still show 0.75. The
  // 0.0 proves that the start is kept per id.
  refresh();
  EXPECT_EQ(seen.back(), 0.0f);
}

TEST_F(AnimationTest, ZeroDurationEndsAtOnce) {
  show({Animation(ms(0))});
  EXPECT_EQ(seen.back(), 1.0f);
  EXPECT_FALSE(frame());
  EXPECT_EQ(t.dispatcher().pending_timers(), 0u);
}

// Calls advance_animation directly, without a window. The clock origin passed in lies 100 ms
// before the element's own start, so a case that used the wrong one of the two would be off by 100
// ms.
TEST(AnimationProgressTest, SharedClockAndOddInputs) {
  const Instant origin{1'000'000'000};
  AnimationState state;
  state.start = origin;
  struct Case {
    std::string name;
    Animation animation;
    Instant now;
    float progress;
    bool done;
  };
  // Leaves the animation one-shot, so the cases show that a shared clock wraps anyway. At origin +
  // 800 ms the shared clock has run 900 ms, and 900 modulo 400 is 100, giving 0.25. At origin +
  // 1100 ms it has run 1200 ms, three whole periods, giving 0.0 and still not done.
  auto shared = [](Duration d) {
    Animation a(d);
    a.shared_clock = true;
    return a;
  };
  const std::vector<Case> cases = {
      {"own start", Animation(ms(400)), origin + ms(100), 0.25f, false},
      {"shared clock wraps", shared(ms(400)), origin + ms(800), 0.25f, false},
      {"shared clock ignores oneshot", shared(ms(400)), origin + ms(1100), 0.0f, false},
      {"before its start", Animation(ms(400)), origin - ms(100), 0.0f, false},
      {"negative duration", Animation(Duration{-5}), origin + ms(1), 1.0f, true},
      {"repeat of zero", Animation(ms(0)).repeat(), origin + ms(1), 1.0f, true},
      {"longest duration", Animation(Duration{std::numeric_limits<int64_t>::max()}), origin + ms(1), 0.0f, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that nothing one call changes in the state reaches the next.
    AnimationState s = state;
    std::vector<Animation> one{c.animation};
    AnimationFrame f = advance_animation(one, s, c.now, origin - ms(100), false);
    EXPECT_NEAR(f.progress, c.progress, 1e-6f) << c.name;
    EXPECT_EQ(f.done, c.done) << c.name;
    EXPECT_TRUE(std::isfinite(f.progress)) << c.name;
  }
}

TEST(AnimationProgressTest, FrameRateIntervals) {
  const float inf = std::numeric_limits<float>::infinity();
  // 1/10 in single precision is a hair above 0.1 s.
  EXPECT_EQ(frame_rate_interval(10.0f), Duration{100'000'001});
  EXPECT_EQ(frame_rate_interval(std::nullopt), std::nullopt);
  EXPECT_EQ(frame_rate_interval(0.0f), std::nullopt);
  EXPECT_EQ(frame_rate_interval(-3.0f), std::nullopt);
  EXPECT_EQ(frame_rate_interval(3e9f), std::nullopt);  // under a nanosecond: no cap, not a busy timer
  // The reciprocal of infinity is zero seconds, which is no usable interval, so the result is the
  // same as for no cap.
  EXPECT_EQ(frame_rate_interval(inf), std::nullopt);
  EXPECT_EQ(frame_rate_interval(std::numeric_limits<float>::quiet_NaN()), std::nullopt);
  // The reciprocal is about 1e30 seconds, far more than 64-bit nanoseconds can hold, so the
  // interval stops at the largest value instead of overflowing.
  EXPECT_EQ(frame_rate_interval(1e-30f), Duration{std::numeric_limits<int64_t>::max()});
}

TEST_F(AnimationTest, LayingOutTwiceIsFatal) {
  open([](Window&, App&) { return zoda::element::into_any(placed(div(), 0, 0, 10, 10)); });
  in_update([](Window& window, App& app) {
    auto element = zoda::with_animation(div(), "x", Animation(ms(10)), [](Div d, float) { return d; });
    // request_layout is called by hand here, outside a normal draw, so the element frame and the
    // rendered view around it are set up by hand too.
    window.begin_element_frame(false, app);
    window.with_rendered_view(window.root()->entity_id(), [&](Window& w) {
      // A named array, so that the span inside `gid` stays valid for both layout calls.
      const zoda::ElementId path[] = {zoda::ElementId("x")};
      zoda::GlobalElementId gid{std::span<const zoda::ElementId>(path)};
      (void)element.request_layout(&gid, nullptr, w, app);
      EXPECT_FATAL((void)element.request_layout(&gid, nullptr, w, app), "should only be called once");
    });
  });
}

}  // namespace
}  // namespace zoda_div_test
