// Transitions and timings against elapsed time: waits and advances (up to the longest duration),
// zero durations, a running fraction that stays below 1, and repeating timings in every
// direction, before, during and after their iterations, with counts too large for 64 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kit/base/motion/animation.h"
#include "kit/base/motion/plot_motion.h"
#include "kit/base/motion/timing.h"
#include "kit/base/motion/transition.h"

namespace kit_motion_transition_test {
namespace {

using dedo_rive::motion::Direction;
using dedo_rive::motion::Easing;
using dedo_rive::motion::Infinite;
using dedo_rive::motion::Iterations;
using dedo_rive::motion::Timing;
using dedo_rive::motion::TimingPhase;
using dedo_rive::motion::TimingSample;
using dedo_rive::motion::Transition;
using dedo_rive::motion::TransitionProgress;
using zoda::Duration;

// Both ends of the signed 64-bit range, passed to Duration as raw nanosecond counts. They force
// arithmetic that plain 64-bit math would overflow, such as 5 ms elapsed minus a delay of kMin, or
// a repeat count times kMax.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
Duration ms(int64_t n) { return Duration::milliseconds(n); }

// Each row pins the fraction as elapsed time less the delay, divided by the course. A delay of 30
// ms with 80 ms elapsed leaves 50 of 100, so 0.5; a delay of -30 ms at time 0 has already covered
// 30 of 100, so 0.3.
TEST(MotionTransition, ProgressTable) {
  using Kind = TransitionProgress::Kind;
  struct Case {
    std::string name;
    Duration delay, elapsed, course;
    Kind kind;
    float fraction;
  };
  // Both boundaries belong to the later state: elapsed equal to the delay is Running at 0 and no
  // longer Waiting, and a covered time equal to the course is Finished.
  const std::vector<Case> cases = {
      {"zero duration is finished at once", {}, {}, {}, Kind::Finished, 0},
      {"negative duration is finished", {}, {}, Duration{-5}, Kind::Finished, 0},
      {"start", {}, {}, ms(100), Kind::Running, 0},
      {"half way", {}, ms(50), ms(100), Kind::Running, 0.5f},
      {"at the end", {}, ms(100), ms(100), Kind::Finished, 0},
      {"an advance is part-way at 0", ms(-30), {}, ms(100), Kind::Running, 0.3f},
      {"an advance past the end", ms(-300), {}, ms(100), Kind::Finished, 0},
      {"the longest advance saturates", Duration{kMin}, ms(5), ms(100), Kind::Finished, 0},
      {"a wait", ms(30), ms(10), ms(100), Kind::Waiting, 0},
      {"the wait is over", ms(30), ms(30), ms(100), Kind::Running, 0},
      {"after the wait", ms(30), ms(80), ms(100), Kind::Running, 0.5f},
      {"a clock that went back counts as 0", {}, ms(-20), ms(100), Kind::Running, 0},
      {"the recorded duration counts, not the transition's", {}, ms(50), ms(200), Kind::Running, 0.25f},
  };
  for (const Case& c : cases) {
    // The transition keeps 100 ms in every row while the course is passed separately. In the last
    // row 50 of 200 ms gives 0.25, where the transition's own duration would have given 0.5.
    Transition transition(ms(100));
    transition.delay = c.delay;
    TransitionProgress p = transition.progress(c.elapsed, c.course);
    EXPECT_EQ(p.kind, c.kind) << c.name;
    // Finished carries fraction 0 just as Waiting does, not 1, so a caller has to look at the kind
    // before it uses the fraction.
    EXPECT_FLOAT_EQ(p.fraction, c.fraction) << c.name;
  }
}

TEST(MotionTransition, RunningFractionStaysBelowOne) {
  // One nanosecond short of a second is 1.0 in single-precision seconds.
  Transition transition(Duration::seconds(1));
  TransitionProgress p = transition.progress(Duration::seconds(1) - Duration{1}, Duration::seconds(1));
  EXPECT_EQ(p.kind, TransitionProgress::Kind::Running);
  // The missing nanosecond is 1e-9 of the course, far less than the spacing of floats just below 1
  // (about 6e-8). A plain division would therefore round to 1.0f while the kind still says
  // Running.
  EXPECT_LT(p.fraction, 1.0f);
}

TEST(MotionTransition, NewTakesTheSharedDefaultEasing) {
  Transition a(ms(100));
  Transition b(Duration{});
  EXPECT_EQ(a.delay, Duration{});
  // An ASSERT, because the std::get calls below need the Custom alternative to be the one held.
  ASSERT_EQ(a.easing.kind(), Easing::Kind::Custom);
  EXPECT_FLOAT_EQ(a.sample(0.5f), dedo_rive::animation::ease_out_cubic(0.5f));
  // Comparing addresses, not results, shows that two transitions with different durations hold one
  // and the same function object.
  EXPECT_EQ(std::get<Easing::Custom>(a.easing.curve()).function.get(),
            std::get<Easing::Custom>(b.easing.curve()).function.get());
}

TEST(MotionTransition, PlotMotionDefaultsAreInstant) {
  dedo_rive::motion::PlotMotion plot;
  for (const Transition* t : {&plot.enter, &plot.update, &plot.exit}) {
    EXPECT_EQ(t->duration, Duration{});
    EXPECT_EQ(t->delay, Duration{});
    // With a zero course the very first query, at elapsed zero, is Finished, so no Running state
    // comes in between.
    EXPECT_EQ(t->progress(Duration{}, t->duration).kind, TransitionProgress::Kind::Finished);
    // The easing is set even at zero duration, so giving one of these transitions a duration is
    // enough to get an eased motion.
    EXPECT_EQ(t->easing.kind(), Easing::Kind::Custom);
  }
  EXPECT_EQ(plot.spring.response, Duration{});
  EXPECT_EQ(plot.spring.damping, 1.0f);
  EXPECT_EQ(plot.spring.epsilon, 0.001f);
  // The spring is enabled although its response is zero; the flag and the response are independent
  // defaults.
  EXPECT_TRUE(plot.spring.enabled);
}

TEST(MotionTiming, SampleTable) {
  struct Case {
    std::string name;
    Timing timing;
    Duration elapsed;
    TimingSample expected;
  };
  // Without a delay and with linear easing the expected value is the directed progress itself, so
  // most rows can be worked out by hand.
  auto timing = [](Iterations n, Duration d, Direction dir, Duration delay = {}, Easing easing = Easing::linear()) {
    Timing t;
    t.iterations = n;
    t.duration = d;
    t.direction = dir;
    t.delay = delay;
    t.easing = easing;
    return t;
  };
  // Ease-in is not symmetric, so the row using this value also fixes the order of steps: the
  // backwards run turns 0.5 into 1 - 0.5 first and eases that. Easing first and mirroring
  // afterwards would give 1 - eased_half, a different number.
  const float eased_half = Easing::ease_in().sample(0.5f);
  // Whole runs give the iteration and the remainder gives the value: 130 ms is one run of 100 plus
  // 30, so iteration 1, and backwards 1 - 0.3 = 0.7. Before the start the value is where the first
  // run begins, 1 for Reverse. After the end the iteration stays at the last index, 2 for three
  // runs, with the value where that run stops. Zero iterations, or endless ones of zero length,
  // are After at once with iteration 0.
  const std::vector<Case> cases = {
      {"alternate, backwards second run", timing(uint64_t{3}, ms(100), Direction::Alternate, {}, Easing::ease_in()),
       ms(150), {1, eased_half, TimingPhase::Active, true, false}},
      {"alternate, 30 ms into the second run", timing(uint64_t{3}, ms(100), Direction::Alternate), ms(130),
       {1, 0.7f, TimingPhase::Active, true, false}},
      {"alternate, at the end", timing(uint64_t{3}, ms(100), Direction::Alternate), ms(300),
       {2, 1.0f, TimingPhase::After, false, true}},
      {"alternate, long after", timing(uint64_t{3}, ms(100), Direction::Alternate), ms(450),
       {2, 1.0f, TimingPhase::After, false, true}},
      {"infinite with zero duration", timing(Infinite{}, {}, Direction::Normal), {},
       {0, 1.0f, TimingPhase::After, false, true}},
      {"no iterations", timing(uint64_t{0}, ms(100), Direction::Normal), ms(10),
       {0, 1.0f, TimingPhase::After, false, true}},
      {"reverse, before the wait ends", timing(uint64_t{1}, ms(100), Direction::Reverse, ms(50)), ms(10),
       {0, 1.0f, TimingPhase::Before, false, false}},
      {"normal, before the wait ends", timing(uint64_t{1}, ms(100), Direction::Normal, ms(50)), ms(10),
       {0, 0.0f, TimingPhase::Before, false, false}},
      {"reverse ends at 0", timing(uint64_t{2}, ms(100), Direction::Reverse), ms(200),
       {1, 0.0f, TimingPhase::After, false, true}},
      {"an advance lands in the third run", timing(uint64_t{3}, ms(100), Direction::Normal, ms(-250)), {},
       {2, 0.5f, TimingPhase::Active, true, false}},
      {"alternate-reverse runs its first backwards", timing(uint64_t{2}, ms(100), Direction::AlternateReverse),
       ms(20), {0, 0.8f, TimingPhase::Active, true, false}},
      {"alternate-reverse ends forwards after an even count", timing(uint64_t{2}, ms(100), Direction::AlternateReverse),
       ms(250), {1, 1.0f, TimingPhase::After, false, true}},
      {"infinite keeps counting", timing(Infinite{}, ms(100), Direction::Normal), ms(1050),
       {10, 0.5f, TimingPhase::Active, true, false}},
      {"a count times a duration beyond 64 bits", timing(std::numeric_limits<uint64_t>::max(), Duration{kMax},
                                                         Direction::Normal),
       Duration{kMax - 1}, {0, 1.0f, TimingPhase::Active, true, false}},
      {"nanosecond runs at the end of the clock", timing(Infinite{}, Duration{1}, Direction::Normal), Duration{kMax},
       {static_cast<uint64_t>(kMax), 0.0f, TimingPhase::Active, true, false}},
  };
  for (const Case& c : cases) {
    TimingSample s = c.timing.sample(c.elapsed);
    EXPECT_EQ(s.iteration, c.expected.iteration) << c.name;
    // The tolerance absorbs single-precision rounding, as in 1 - 0.3, and the row one nanosecond
    // short of kMax, whose exact value lies just under 1.
    EXPECT_NEAR(s.value, c.expected.value, 1e-6f) << c.name;
    EXPECT_EQ(s.phase, c.expected.phase) << c.name;
    // In the table the two flags follow the phase: active only in Active, finished only in After,
    // and neither in Before.
    EXPECT_EQ(s.active, c.expected.active) << c.name;
    EXPECT_EQ(s.finished, c.expected.finished) << c.name;
  }
}

}  // namespace
}  // namespace kit_motion_transition_test
