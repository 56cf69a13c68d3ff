// The slider state on its own: pointer positions to values on linear and logarithmic scales and
// along either axis, the snap to the step within the bounds, ranges whose ends never cross,
// percentages that follow the pointer, the box that was never laid out, the events, the
// accessibility steps and the fatal preconditions of the settings.
#include "kit/base/slider/slider_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda_test/app.h"
#include "zoda_test/expect_fatal.h"

namespace kit_slider_state_test {
namespace {

using dedo_rive::SliderEvent;
using dedo_rive::SliderScale;
using dedo_rive::SliderState;
using dedo_rive::SliderValue;
using dedo_rive::slider::Axis;
using dedo_rive::slider::SliderPercentage;
using zoda::App;
using zoda::Context;
using zoda::px;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The indicator lies at (10, 20), 256 wide and 40 high: fractions of 256 are exact in floats.
constexpr float kBoxX = 10, kBoxY = 20, kBoxW = 256, kBoxH = 40;

struct SliderStateTest : testing::Test {
  zoda_test::TestApp t;
  std::optional<zoda::Entity<SliderState>> state;
  std::vector<SliderEvent> events;
  std::optional<zoda::Subscription> subscription;
  int notified = 0;
  std::optional<zoda::Subscription> observation;

  // A state set up by `setup`, measured against the box, whose events and notifications are kept.
  template <class F>
  void make(F setup, zoda::Bounds<zoda::Pixels> box = {{px(kBoxX), px(kBoxY)}, {px(kBoxW), px(kBoxH)}}) {
    events.clear();
    notified = 0;
    t.update([&](App& app) {
      state = app.new_entity<SliderState>([&](Context<SliderState>&) {
        SliderState s;
        setup(s);
        s.set_indicator_box(box);
        return s;
      });
      subscription = app.subscribe<SliderEvent>(
          *state, [this](zoda::Entity<SliderState>, const SliderEvent& e, App&) { events.push_back(e); });
      observation = app.observe(*state, [this](zoda::Entity<SliderState>, App&) { ++notified; });
    });
  }
  void make() {
    make([](SliderState&) {});
  }
  // The pointer at `at` along the axis (x, or y for a vertical slider); answers the stored value.
  SliderValue point(float at, bool start = false, Axis axis = Axis::Horizontal) {
    zoda::Point<zoda::Pixels> position =
        axis == Axis::Horizontal ? zoda::Point<zoda::Pixels>{px(at), px(30)} : zoda::Point<zoda::Pixels>{px(100), px(at)};
    t.update([&](App& app) {
      state->update(app, [&](SliderState& s, Context<SliderState>& cx) { s.update_value_by_position(axis, start, position, cx); });
    });
    return value();
  }
  // The pointer at `fraction` of the box's width.
  SliderValue at_fraction(float fraction, bool start = false) { return point(kBoxX + fraction * kBoxW, start); }
  SliderValue value() {
    return t.read([&](const App& app) { return state->read(app).value(); });
  }
  SliderPercentage percentage() {
    return t.read([&](const App& app) { return state->read(app).percentage(); });
  }
  template <class F>
  void with_state(F f) {
    t.update([&](App& app) { state->update(app, [&](SliderState& s, Context<SliderState>& cx) { f(s, cx); }); });
  }
};

TEST_F(SliderStateTest, LinearPositionsMapOntoTheBoundsAndPointersOutsideStayWithinThem) {
  struct Case {
    float x;
    float value;
    float percentage;
  };
  const Case cases[] = {
      {kBoxX, 0, 0},                      // the left end
      {kBoxX + 64, 25, 0.25f},            // a quarter
      {kBoxX + 128, 50, 0.5f},            // the middle
      {kBoxX + kBoxW, 100, 1},            // the right end
      {-5000, 0, 0},                      // far to the left
      {5000, 100, 1},                     // far to the right
  };
  make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(point(c.x), SliderValue::single(c.value));
    EXPECT_EQ(percentage(), (SliderPercentage{0, c.percentage}));
  }
}

TEST_F(SliderStateTest, AVerticalSliderGrowsFromTheBottom) {
  make();
  EXPECT_EQ(point(kBoxY + kBoxH, false, Axis::Vertical), SliderValue::single(0));
  EXPECT_EQ(point(kBoxY, false, Axis::Vertical), SliderValue::single(100));
  EXPECT_EQ(point(kBoxY + 30, false, Axis::Vertical), SliderValue::single(25));
  EXPECT_EQ(point(-900, false, Axis::Vertical), SliderValue::single(100)) << "far above the box";
}

TEST_F(SliderStateTest, OnALogarithmicScaleTheMiddleIsTheGeometricMean) {
  make([](SliderState& s) { s.min(2).max(32).step(0).scale(SliderScale::Logarithmic); });
  EXPECT_FLOAT_EQ(at_fraction(0.5f).end(), 8.0f);
  EXPECT_FLOAT_EQ(at_fraction(0.25f).end(), 4.0f);
  EXPECT_EQ(at_fraction(0).end(), 2.0f);
  EXPECT_EQ(at_fraction(1).end(), 32.0f);
  EXPECT_EQ(point(-5000).end(), 2.0f);
  EXPECT_EQ(point(5000).end(), 32.0f);

  // Back from the value: 8 shows in the middle; values outside the bounds show at the ends.
  struct Case {
    float value;
    float percentage;
  };
  for (const Case& c : {Case{8, 0.5f}, Case{2, 0}, Case{32, 1}, Case{1, 0}, Case{500, 1}}) {
    SCOPED_TRACE(c.value);
    with_state([&](SliderState& s, Context<SliderState>&) { (void)s.value(SliderValue::single(c.value)); });
    EXPECT_FLOAT_EQ(percentage().end, c.percentage);
  }
}

// The value snaps to the nearest multiple of the step counted from 0, halves away from zero, but
// never leaves the bounds; a step that is not finite and positive snaps nothing.
TEST_F(SliderStateTest, SnappedValuesStayWithinTheBounds) {
  struct Case {
    float min, max, step;
    float fraction;
    float value;
  };
  const Case cases[] = {
      {1, 10, 3, 0, 1},                   // 1 snaps to 0, below `min`: kept at 1
      {1, 10, 3, 1, 9},                   // 10 snaps to 9
      {0, 10, 4, 1, 10},                  // 10 snaps to 12, above `max`: kept at 10
      {-8, 8, 4, 0.375f, -4},             // -2 is half a step: away from zero
      {-8, 8, 4, 0.625f, 4},              // 2 likewise
      {0, 100, 10, 0.375f, 40},           // 37.5
      {0, 100, kNaN, 0.375f, 37.5f},      // no snap
      {0, 100, kInf, 0.375f, 37.5f},
      {0, 100, 0, 0.375f, 37.5f},
      {0, 100, -10, 0.375f, 37.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " step " << c.step << " at " << c.fraction);
    make([&](SliderState& s) { s.min(c.min).max(c.max).step(c.step); });
    EXPECT_EQ(at_fraction(c.fraction), SliderValue::single(c.value));
  }
}

TEST_F(SliderStateTest, PercentagesFollowThePointerUntilTheValueIsSetAgain) {
  make([](SliderState& s) { s.step(10); });
  EXPECT_EQ(at_fraction(0.375f), SliderValue::single(40));
  EXPECT_EQ(percentage().end, 0.375f) << "where the pointer is, not where 40 is";
  with_state([](SliderState& s, Context<SliderState>& cx) { s.set_value(s.value(), cx); });
  EXPECT_FLOAT_EQ(percentage().end, 0.4f);
}

TEST_F(SliderStateTest, TheEndsOfARangeNeverCross) {
  make([](SliderState& s) { s.value(SliderValue::range(20, 60)); });
  EXPECT_FLOAT_EQ(percentage().start, 0.2f);
  EXPECT_FLOAT_EQ(percentage().end, 0.6f);

  EXPECT_EQ(at_fraction(0.25f, true), SliderValue::range(25, 60));
  EXPECT_EQ(at_fraction(0.9f, true), SliderValue::range(60, 60)) << "the start stops at the end";
  EXPECT_FLOAT_EQ(percentage().start, 0.6f);
  EXPECT_EQ(at_fraction(0.1f, false), SliderValue::range(60, 60)) << "the end stops at the start";
  EXPECT_EQ(at_fraction(0.75f, false), SliderValue::range(60, 75));
  EXPECT_EQ(at_fraction(0, true), SliderValue::range(0, 75));
}

TEST_F(SliderStateTest, ABoxOfNoLengthPutsEveryPositionAtTheStart) {
  for (Axis axis : {Axis::Horizontal, Axis::Vertical}) {
    SCOPED_TRACE(int(axis));
    make([](SliderState& s) { s.min(5).max(50).step(kNaN).value(SliderValue::single(30)); }, {});
    for (float at : {-10.0f, 0.0f, 40.0f}) {
      SliderValue v = point(at, false, axis);
      EXPECT_EQ(v, SliderValue::single(5));
      EXPECT_EQ(percentage().end, 0);
    }
  }
}

TEST_F(SliderStateTest, EveryUpdateEmitsAChangeAndOnlyAMovedPressReleasesOnce) {
  make();
  with_state([](SliderState& s, Context<SliderState>& cx) { s.release(cx); });
  EXPECT_TRUE(events.empty()) << "no release without a move";

  (void)at_fraction(0.25f);
  (void)at_fraction(0.5f);
  EXPECT_EQ(events, (std::vector<SliderEvent>{SliderEvent::change(SliderValue::single(25)),
                                              SliderEvent::change(SliderValue::single(50))}));
  EXPECT_EQ(notified, 2);
  events.clear();
  with_state([](SliderState& s, Context<SliderState>& cx) {
    s.release(cx);
    s.release(cx);
  });
  EXPECT_EQ(events, (std::vector<SliderEvent>{SliderEvent::release(SliderValue::single(50))}));

  // Setting the value notifies without an event.
  events.clear();
  notified = 0;
  with_state([](SliderState& s, Context<SliderState>& cx) { s.set_value(SliderValue::single(70), cx); });
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(notified, 1);
}

TEST_F(SliderStateTest, AccessibilityStepsStopAtTheBoundsAndARangeKeepsItsStart) {
  struct Case {
    SliderValue from;
    bool up;
    SliderValue to;
  };
  const Case cases[] = {
      {SliderValue::single(50), true, SliderValue::single(52.5f)},
      {SliderValue::single(50), false, SliderValue::single(47.5f)},
      {SliderValue::single(99), true, SliderValue::single(100)},
      {SliderValue::single(1), false, SliderValue::single(0)},
      {SliderValue::range(20, 60), true, SliderValue::range(20, 62.5f)},
      {SliderValue::range(20, 60), false, SliderValue::range(20, 57.5f)},
      {SliderValue::range(20, 99), true, SliderValue::range(20, 100)},
      {SliderValue::range(20, 21), false, SliderValue::range(20, 20)},  // the end stops at the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.start() << ".." << c.from.end() << (c.up ? " up" : " down"));
    make([&](SliderState& s) { s.step(2.5f).value(c.from); });
    with_state([&](SliderState& s, Context<SliderState>& cx) { s.step_by(c.up, cx); });
    EXPECT_EQ(value(), c.to);
    EXPECT_FLOAT_EQ(percentage().end, c.to.end() / 100);
    EXPECT_FLOAT_EQ(percentage().start, c.to.is_range() ? c.to.start() / 100 : 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(notified, 1);
  }
}

TEST_F(SliderStateTest, BrokenPreconditionsOfTheSettingsAreFatal) {
  SliderState s;
  EXPECT_FATAL((void)s.scale(SliderScale::Logarithmic), "`min` must be greater than 0 for Logarithmic scale");
  (void)s.min(5).max(5);
  EXPECT_FATAL((void)s.scale(SliderScale::Logarithmic), "`min` must be less than `max` for Logarithmic scale");
  (void)s.max(50).scale(SliderScale::Logarithmic);
  EXPECT_FATAL((void)s.min(0), "`min` must be greater than 0 for SliderScale::Logarithmic");
  EXPECT_FATAL((void)s.min(-1), "`min` must be greater than 0 for SliderScale::Logarithmic");
  EXPECT_FATAL((void)s.min(50), "`min` must be less than `max` for Logarithmic scale");
  EXPECT_FATAL((void)s.max(5), "`max` must be greater than `min` for Logarithmic scale");
  EXPECT_FATAL((void)s.max(2), "`max` must be greater than `min` for Logarithmic scale");
  EXPECT_EQ(s.min(), 5) << "a refused setting changes nothing";
  EXPECT_EQ(s.max(), 50);

  SliderState linear;
  EXPECT_FATAL((void)linear.min(101), "slider `min` must not be greater than `max`");
  (void)linear.min(-10).max(-5);
  EXPECT_EQ(linear.percentage().end, 1) << "linear bounds may be anywhere, 0 lies above them";
}

}  // namespace
}  // namespace kit_slider_state_test
