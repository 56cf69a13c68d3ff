// Touch gestures and scroll physics without a window: the recogniser's taps, pans, flings and
// contacts, the velocity fit, the fling models and the scroll axis lock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "zoda/gestures/ongoing_scroll.h"
#include "zoda/gestures/physics.h"
#include "zoda/gestures/touch.h"

namespace zoda_gestures_test {
namespace {

using zoda::Duration;
using zoda::Instant;
using zoda::Pixels;
using zoda::Point;
using zoda::px;
using zoda::ScrollWheelEvent;
using zoda::TouchEvent;
using zoda::TouchPhase;
using zoda::gestures::ScrollPhysics;
using zoda::gestures::TouchGestureRecognizer;

Point<Pixels> at(float x, float y) { return {px(x), px(y)}; }
Instant ms(double t) { return Instant{static_cast<int64_t>(t * 1e6)}; }

// One line per gesture: "tap 2 (10,0)", "scroll started (0,9) at (0,0)", "long-press moved",
// "drag ended".
std::string gesture_text(const zoda::RecognizedTouchGesture& gesture) {
  auto phase_name = [](TouchPhase phase) {
    switch (phase) {
      case TouchPhase::Started: return "started";
      case TouchPhase::Moved: return "moved";
      case TouchPhase::Ended: return "ended";
      default: return "cancelled";
    }
  };
  auto point = [](Point<Pixels> p) { return "(" + std::to_string(p.x.value) + "," + std::to_string(p.y.value) + ")"; };
  return std::visit(
      [&]<class G>(const G& g) -> std::string {
        if constexpr (std::is_same_v<G, zoda::TouchTap>) {
          return "tap " + std::to_string(g.down.click_count) + " " + point(g.down.position);
        } else if constexpr (std::is_same_v<G, ScrollWheelEvent>) {
          return std::string("scroll ") + phase_name(g.touch_phase) + " " + point(at(g.delta.x, g.delta.y)) + " at " +
                 point(g.position);
        } else if constexpr (std::is_same_v<G, zoda::LongPressEvent>) {
          return std::string("long-press ") + phase_name(g.phase);
        } else {
          return std::string("drag ") + phase_name(g.phase);
        }
      },
      gesture);
}

// A recogniser fed touch points of one finger (id 1 unless told otherwise) at given times.
struct Touches {
  TouchGestureRecognizer recognizer;
  std::vector<std::string> seen;

  void touch(TouchPhase phase, double time_ms, Point<Pixels> position, uint64_t id = 1,
             std::optional<Point<Pixels>> secondary = std::nullopt) {
    for (const auto& gesture : recognizer.handle_event(TouchEvent{id, position, secondary, phase}, ms(time_ms)))
      seen.push_back(gesture_text(gesture));
  }
  void down(double t, Point<Pixels> p, uint64_t id = 1) { touch(TouchPhase::Started, t, p, id); }
  void move(double t, Point<Pixels> p, uint64_t id = 1) { touch(TouchPhase::Moved, t, p, id); }
  void up(double t, Point<Pixels> p, uint64_t id = 1) { touch(TouchPhase::Ended, t, p, id); }
  // A finger moving down at `speed` px/s from (0,0), a sample every 10 ms for `duration` ms.
  void pan_down(double speed, double duration_ms) {
    down(0, at(0, 0));
    for (double t = 10; t <= duration_ms; t += 10) move(t, at(0, static_cast<float>(speed * t / 1000)));
  }
  const zoda::gestures::Momentum* fling() const { return recognizer.momentum ? &*recognizer.momentum : nullptr; }
};

TEST(TouchGestures, ATouchWithinTheSlopIsATapBeyondItAPan) {
  struct Case {
    Point<Pixels> moved_to;
    std::vector<std::string> expected;
  } cases[] = {
      {at(8, 0), {"tap 1 (8.000000,0.000000)"}},
      {at(0, -8), {"tap 1 (0.000000,-8.000000)"}},
      {at(8.01f, 0),
       {"scroll started (8.010000,0.000000) at (0.000000,0.000000)", "scroll ended (0.000000,0.000000) at (0.000000,0.000000)"}},
      // Diagonal: the larger component picks the axis, a tie is vertical.
      {at(6, 6),
       {"scroll started (0.000000,6.000000) at (0.000000,0.000000)", "scroll ended (0.000000,0.000000) at (0.000000,0.000000)"}},
  };
  for (const Case& c : cases) {
    Touches t;
    t.down(0, at(0, 0));
    t.move(100, c.moved_to);
    t.up(200, c.moved_to);  // 100 ms after the last sample: no fling
    EXPECT_EQ(t.seen, c.expected) << c.moved_to.x.value << "," << c.moved_to.y.value;
    EXPECT_TRUE(std::holds_alternative<zoda::gestures::TouchIdle>(t.recognizer.state));
  }
}

TEST(TouchGestures, RepeatedTapsCountWithinTimeAndDistance) {
  struct Case {
    double second_at_ms;
    float second_x;
    uint32_t second_count;
  } cases[] = {{400, 16, 2}, {401, 0, 1}, {400, 16.1f, 1}, {100, 0, 2}};
  for (const Case& c : cases) {
    Touches t;
    t.down(0, at(0, 0));
    t.up(0, at(0, 0));
    t.down(c.second_at_ms, at(c.second_x, 0));
    t.up(c.second_at_ms, at(c.second_x, 0));
    ASSERT_EQ(t.seen.size(), 2u);
    EXPECT_EQ(t.recognizer.tap_count, c.second_count) << c.second_at_ms << " " << c.second_x;
  }
  // A third quick tap counts on.
  Touches t;
  for (double time : {0, 100, 200}) {
    t.down(time, at(0, 0));
    t.up(time + 50, at(0, 0));
  }
  EXPECT_EQ(t.seen.back(), "tap 3 (0.000000,0.000000)");
}

TEST(TouchGestures, AReleaseFlingsOnlyWhenFastAndFresh) {
  struct Case {
    double speed;         // px/s of the pan
    double release_after;  // ms after the last sample
    bool flings;
    double fling_speed = 0;
  } cases[] = {
      {49, 0, false},
      {50, 0, true, 50},
      {1000, 40, true, 1000},
      {1000, 41, false},  // the last sample is stale
      {20000, 0, true, 8000},  // capped
  };
  for (const Case& c : cases) {
    Touches t;
    t.pan_down(c.speed, 300);
    t.up(300 + c.release_after, at(0, static_cast<float>(c.speed * 0.3)));
    SCOPED_TRACE(std::to_string(c.speed) + " px/s, released after " + std::to_string(c.release_after) + " ms");
    ASSERT_EQ(t.fling() != nullptr, c.flings);
    if (!c.flings) continue;
    EXPECT_NEAR(t.fling()->speed, c.fling_speed, 1e-3);
    EXPECT_EQ(t.fling()->direction, (Point<float>{0, 1}));  // the measured direction, also when capped
    EXPECT_FALSE(t.fling()->horizontal);
    EXPECT_EQ(t.fling()->position, at(0, 0));
  }
  // Upwards: the direction follows.
  Touches up;
  up.down(0, at(0, 500));
  for (double time = 10; time <= 300; time += 10) up.move(time, at(0, static_cast<float>(500 - time)));
  up.up(300, at(0, 200));
  ASSERT_NE(up.fling(), nullptr);
  EXPECT_EQ(up.fling()->direction, (Point<float>{0, -1}));
}

TEST(TouchGestures, AnUnmeasurableVelocityDoesNotFling) {
  Touches t;
  t.down(0, at(0, 0));
  float huge = std::numeric_limits<float>::max();
  t.move(10, at(0, huge));
  t.move(11, at(0, -huge));
  t.move(12, at(0, huge));
  t.up(12, at(0, huge));
  EXPECT_EQ(t.fling(), nullptr);
  EXPECT_EQ(t.seen.back().substr(0, 12), "scroll ended");
}

TEST(TouchGestures, ATouchCatchesARunningFling) {
  Touches t;
  t.pan_down(1000, 300);
  t.up(300, at(0, 300));
  ASSERT_NE(t.fling(), nullptr);
  t.seen.clear();
  t.down(500, at(50, 60));
  EXPECT_EQ(t.seen, (std::vector<std::string>{"scroll ended (0.000000,0.000000) at (0.000000,0.000000)",
                                              "scroll started (0.000000,0.000000) at (50.000000,60.000000)"}));
  EXPECT_EQ(t.fling(), nullptr);
  // The finger pans at once, along the fling's axis, without a slop.
  ASSERT_TRUE(std::holds_alternative<zoda::gestures::TouchPanning>(t.recognizer.state));
  t.move(510, at(52, 62));
  EXPECT_EQ(t.seen.back(), "scroll moved (0.000000,2.000000) at (50.000000,60.000000)");
}

TEST(TouchGestures, OneContactAtATime) {
  Touches t;
  t.down(0, at(0, 0));
  t.down(10, at(100, 100), 2);  // a second finger
  t.move(20, at(100, 200), 2);
  t.up(30, at(100, 200), 2);
  EXPECT_TRUE(t.seen.empty());
  t.up(40, at(0, 0));
  EXPECT_EQ(t.seen, std::vector<std::string>{"tap 1 (0.000000,0.000000)"});
  // Points while idle change nothing.
  t.move(50, at(30, 30));
  t.up(60, at(30, 30));
  EXPECT_EQ(t.seen.size(), 1u);
}

TEST(TouchGestures, CancelledContacts) {
  Touches pending;
  pending.down(0, at(0, 0));
  pending.touch(TouchPhase::Cancelled, 10, at(0, 0));
  EXPECT_TRUE(pending.seen.empty());

  Touches pan;
  pan.pan_down(1000, 100);
  pan.touch(static_cast<TouchPhase>(7), 100, at(0, 100));  // beyond the known phases: cancelled
  EXPECT_EQ(pan.seen.back(), "scroll cancelled (0.000000,0.000000) at (0.000000,0.000000)");
  EXPECT_EQ(pan.fling(), nullptr);
  EXPECT_TRUE(std::holds_alternative<zoda::gestures::TouchIdle>(pan.recognizer.state));
}

TEST(TouchGestures, APanFollowsTheSecondaryPointWhileItMovesTheSameWay) {
  Touches t;
  t.down(0, at(0, 0));
  t.touch(TouchPhase::Moved, 10, at(0, 10), 1, at(0, 12));
  t.touch(TouchPhase::Moved, 20, at(0, 11), 1, at(0, 11.5f));  // both behind the last scroll: nothing
  t.touch(TouchPhase::Moved, 30, at(0, 20), 1, at(0, 11));     // the secondary point behind: the finger's
  EXPECT_EQ(t.seen, (std::vector<std::string>{"scroll started (0.000000,12.000000) at (0.000000,0.000000)",
                                              "scroll moved (0.000000,0.000000) at (0.000000,0.000000)",
                                              "scroll moved (0.000000,8.000000) at (0.000000,0.000000)"}));
}

// ---- velocity

zoda::gestures::TouchSamples samples_of(std::initializer_list<std::pair<double, Point<Pixels>>> points) {
  zoda::gestures::TouchSamples samples;
  for (const auto& [t, p] : points) samples.push(ms(t), p);
  return samples;
}

TEST(VelocityTracker, TheFitFindsTheSlopOfAParabolaAtTheNewestSample) {
  // x(t) = 3 + 200 t + 1500 t^2, y(t) = -50 t, t in seconds: at t = 0.1 the slope of x is 500.
  zoda::gestures::TouchSamples samples;
  for (int i = 0; i <= 10; ++i) {
    double t = i / 100.0;
    samples.push(ms(t * 1000), at(static_cast<float>(3 + 200 * t + 1500 * t * t), static_cast<float>(-50 * t)));
  }
  zoda::Velocity v = zoda::gestures::touch_velocity(samples);
  EXPECT_NEAR(v.x, 500, 0.5);
  EXPECT_NEAR(v.y, -50, 0.05);
}

TEST(VelocityTracker, FewSamplesGapsAndAge) {
  using zoda::gestures::touch_velocity;
  EXPECT_EQ(touch_velocity({}), (zoda::Velocity{0, 0}));
  EXPECT_EQ(touch_velocity(samples_of({{5, at(1, 1)}})), (zoda::Velocity{0, 0}));
  // Two samples: their slope.
  EXPECT_EQ(touch_velocity(samples_of({{0, at(0, 0)}, {20, at(10, -4)}})), (zoda::Velocity{500, -200}));
  // A gap over 40 ms cuts the older samples off.
  EXPECT_EQ(touch_velocity(samples_of({{0, at(900, 0)}, {50, at(0, 0)}, {60, at(10, 0)}})), (zoda::Velocity{1000, 0}));
  // So does an age over 100 ms.
  EXPECT_EQ(touch_velocity(samples_of({{0, at(900, 0)}, {30, at(0, 0)}, {60, at(0, 0)}, {90, at(0, 0)}, {120, at(0, 0)},
                                       {131, at(0, 0)}})),
            (zoda::Velocity{0, 0}));
  // The ring keeps the last 20.
  zoda::gestures::TouchSamples ring;
  for (int i = 0; i < 25; ++i) ring.push(ms(i), at(static_cast<float>(i), 0));
  EXPECT_EQ(ring.size(), 20u);
  EXPECT_EQ(ring[0].position, at(5, 0));
  EXPECT_EQ(ring.newest().position, at(24, 0));
}

// ---- fling models

TEST(ScrollPhysics, DecayFlings) {
  ScrollPhysics decay;  // 0.998 per ms
  Duration from_1000 = decay.fling_duration(1000);
  EXPECT_NEAR(from_1000.as_seconds(), std::log(0.01) / std::log(0.998) / 1000, 1e-6);
  EXPECT_NEAR(from_1000.as_seconds(), 2.3, 0.002);
  EXPECT_TRUE(decay.fling_duration(10).is_zero());
  EXPECT_FALSE(decay.fling_duration(10.5).is_zero());
  // The distance grows to its total and stays there.
  double total = decay.fling_distance(1000, from_1000);
  EXPECT_NEAR(total, (1.0 - 0.01) * 1000 / 1000 / -std::log(0.998), 0.5);
  EXPECT_LT(decay.fling_distance(1000, Duration::milliseconds(100)), total);
  EXPECT_DOUBLE_EQ(decay.fling_distance(1000, Duration::seconds(10)), total);
  EXPECT_EQ(decay.fling_distance(5, Duration::seconds(1)), 0);
  // A decay that never slows the content down does not fling at all.
  EXPECT_TRUE((ScrollPhysics{ScrollPhysics::Mode::Decay, 1.0}.fling_duration(1000).is_zero()));
  EXPECT_TRUE((ScrollPhysics{ScrollPhysics::Mode::Decay, 1.5}.fling_duration(1000).is_zero()));
}

TEST(ScrollPhysics, SplineTableRows) {
  const auto& p = zoda::gestures::spline_position_table();
  struct Row {
    size_t i;
    float value;
    float tolerance;
  } rows[] = {{0, 0, 5e-5f},       {1, 0.02856f, 5e-5f}, {10, 0.2740f, 5e-4f}, {25, 0.5838f, 5e-4f},
              {50, 0.8584f, 5e-4f}, {75, 0.9711f, 5e-4f}, {99, 0.99996f, 5e-5f}, {100, 1.0f, 0}};
  for (const Row& row : rows) EXPECT_NEAR(p[row.i], row.value, row.tolerance) << row.i;
  for (size_t i = 1; i < p.size(); ++i) EXPECT_GT(p[i], p[i - 1]) << i;
}

TEST(ScrollPhysics, SplineFlings) {
  ScrollPhysics spline{ScrollPhysics::Mode::Spline, 0.015, 160};
  Duration duration = spline.fling_duration(2000);
  ASSERT_FALSE(duration.is_zero());
  double k = 160 * 386.08781049999993 * 0.84 * 0.015;
  double ratio = static_cast<double>(0.35f) * 2000 / k;
  EXPECT_NEAR(duration.as_seconds(), std::exp(std::log(ratio) / 1.3582018154259448), 1e-6);
  double total = k * std::exp(std::log(ratio) * 1.736267606656372);
  EXPECT_DOUBLE_EQ(spline.fling_distance(2000, duration), total);
  // Half-way through, the table's share of the total.
  double half = spline.fling_distance(2000, Duration::nanoseconds(duration.nanos / 2));
  EXPECT_NEAR(half / total, zoda::gestures::spline_position_table()[50], 1e-3);
  EXPECT_TRUE(spline.fling_duration(0).is_zero());
  // Without density or friction there is nothing to divide by: no fling.
  EXPECT_TRUE((ScrollPhysics{ScrollPhysics::Mode::Spline, 0.015, 0}.fling_duration(2000).is_zero()));
  EXPECT_TRUE((ScrollPhysics{ScrollPhysics::Mode::Spline, 0, 160}.fling_duration(2000).is_zero()));
  EXPECT_TRUE((ScrollPhysics{ScrollPhysics::Mode::Spline, -0.015, 160}.fling_duration(2000).is_zero()));
  EXPECT_EQ((ScrollPhysics{ScrollPhysics::Mode::Spline, 0.015, 0}.fling_distance(2000, Duration::seconds(1))), 0);
}

// ---- axis lock

TEST(OngoingScroll, LocksToTheFirstAxisUntilTheOtherClearlyTakesOver) {
  struct Step {
    double at_ms;
    Point<Pixels> delta;
    std::optional<TouchPhase> phase;
    Point<Pixels> expected;
    zoda::gestures::ScrollAxis axis;
  };
  using enum zoda::gestures::ScrollAxis;
  const Step steps[] = {
      {0, at(1, 10), TouchPhase::Started, at(0, 10), Vertical},
      {10, at(3, 10), TouchPhase::Moved, at(0, 10), Vertical},   // jitter sideways: vertical only
      {20, at(2, 3), TouchPhase::Moved, at(0, 3), Vertical},     // small: kept without judging
      {30, at(18, 10), TouchPhase::Moved, at(0, 10), Vertical},  // sideways, but less than 1.9 times
      {40, at(19, 10), TouchPhase::Moved, at(19, 10), Free},     // 1.9 times: both axes free
      {50, at(1, 8), TouchPhase::Moved, at(1, 8), Free},
      {78, at(1, 8), TouchPhase::Moved, at(0, 8), Vertical},     // a pause of 28 ms: a new lock
      {106, at(9, 2), TouchPhase::Moved, at(9, 0), Horizontal},  // and again
      {120, at(0, 0), TouchPhase::Moved, at(0, 0), Horizontal},
      {130, at(5, 40), TouchPhase::Ended, at(5, 40), Free},
      {140, at(5, 4), std::nullopt, at(5, 4), Free},
      {150, at(2, 1), TouchPhase::Moved, at(2, 0), Horizontal},  // no last time: a new lock
      {155, at(0, 0), TouchPhase::Started, at(0, 0), Free},
  };
  zoda::OngoingScroll scroll;
  for (const Step& step : steps) {
    Point<Pixels> delta = step.delta;
    scroll.filter(delta, step.phase, ms(step.at_ms));
    EXPECT_EQ(delta, step.expected) << step.at_ms;
    EXPECT_EQ(scroll.axis, step.axis) << step.at_ms;
  }
}

}  // namespace
}  // namespace zoda_gestures_test
