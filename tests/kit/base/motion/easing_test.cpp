// Easing curves and the cubic easing functions: clamped input, the named Bézier curves, curves
// that overshoot, the four step positions and their degenerate counts, piecewise-linear lists
// (one point, none, repeated x) and custom functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kit/base/motion/animation.h"
#include "kit/base/motion/easing.h"

namespace kit_motion_easing_test {
namespace {

using dedo_rive::motion::CurvePoint;
using dedo_rive::motion::Easing;
using dedo_rive::motion::StepPosition;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// One row of the table: sampling `easing` at `t` must come within `tolerance` of `expected`.
struct Case {
  std::string name;
  Easing easing;
  float t;
  float expected;
  // Zero makes EXPECT_NEAR demand equality, so a row whose result carries rounding error has to
  // state its own slack.
  float tolerance = 0;
};

TEST(MotionEasing, SamplesTable) {
  // Doubling tells the two clamps apart: 0.75 gives 1.5, so the output is left alone, while 2.0
  // gives 2 and not 4, so the input was cut to 1 first.
  const Easing doubled = Easing::custom(zoda::make_rc<zoda::Callback<float(float)>>([](float t) { return 2 * t; }));
  // With k = floor(t * n), jump-end gives k/n (4 steps at 0.3: 1/4), jump-start (k+1)/n (4 steps
  // at 0: 1/4), jump-none k/(n-1) (3 steps at 0.5: 1/2) and jump-both (k+1)/(n+1) (3 steps at 0.7:
  // 3/4). One jump-none step would divide by zero, hence its linear reading. The Bézier curve with
  // both x controls at 0 has x = s^3, so x = 0.125 means s = 0.5, where y = 3 * 0.25 * 0.5 + 0.125
  // = 0.5.
  const std::vector<Case> cases = {
      {"input below 0 clamps", Easing::linear(), -0.5f, 0.0f},
      {"input above 1 clamps", Easing::linear(), 1.7f, 1.0f},
      {"NaN input reads as 0", Easing::linear(), kNan, 0.0f},
      {"linear", Easing::linear(), 0.3f, 0.3f},
      {"ease at 0.5", Easing::ease(), 0.5f, 0.8024f, 1e-4f},
      {"ease at 0", Easing::ease(), 0.0f, 0.0f},
      {"ease at 1", Easing::ease(), 1.0f, 1.0f, 1e-6f},
      {"ease-in at 0.5", Easing::ease_in(), 0.5f, 0.3153f, 1e-3f},
      {"ease-out at 0.5", Easing::ease_out(), 0.5f, 0.6847f, 1e-3f},
      {"ease-in-out is symmetric", Easing::ease_in_out(), 0.5f, 0.5f, 1e-5f},
      {"cubic-bezier of ease's points", Easing::cubic_bezier(0.25f, 0.1f, 0.25f, 1.0f), 0.5f, 0.8024f, 1e-4f},
      {"cubic-bezier through s^3", Easing::cubic_bezier(0, 0, 0, 1), 0.125f, 0.5f, 1e-4f},
      {"jump-end 1st quarter", Easing::steps(4, StepPosition::JumpEnd), 0.1f, 0.0f},
      {"jump-end 2nd quarter", Easing::steps(4, StepPosition::JumpEnd), 0.3f, 0.25f},
      {"jump-end 3rd quarter", Easing::steps(4, StepPosition::JumpEnd), 0.6f, 0.5f},
      {"jump-end 4th quarter", Easing::steps(4, StepPosition::JumpEnd), 0.9f, 0.75f},
      {"jump-end at 1", Easing::steps(4, StepPosition::JumpEnd), 1.0f, 1.0f},
      {"jump-start at 0", Easing::steps(4, StepPosition::JumpStart), 0.0f, 0.25f},
      {"jump-start at 1", Easing::steps(4, StepPosition::JumpStart), 1.0f, 1.0f},
      {"jump-none at 0", Easing::steps(3, StepPosition::JumpNone), 0.0f, 0.0f},
      {"jump-none at 0.5", Easing::steps(3, StepPosition::JumpNone), 0.5f, 0.5f},
      {"jump-none at 1", Easing::steps(3, StepPosition::JumpNone), 1.0f, 1.0f},
      {"jump-both at 0", Easing::steps(3, StepPosition::JumpBoth), 0.0f, 0.25f},
      {"jump-both at 2/3", Easing::steps(3, StepPosition::JumpBoth), 0.7f, 0.75f},
      {"no steps read as linear", Easing::steps(0, StepPosition::JumpEnd), 0.3f, 0.3f},
      {"no steps with jump-none", Easing::steps(0, StepPosition::JumpNone), 0.3f, 0.3f},
      {"one jump-none step reads as linear", Easing::steps(1, StepPosition::JumpNone), 0.3f, 0.3f},
      {"one point at 0", Easing::piecewise_linear({{0.4f, 0.7f}}), 0.0f, 0.7f},
      {"one point at its x", Easing::piecewise_linear({{0.4f, 0.7f}}), 0.4f, 0.7f},
      {"one point at 1", Easing::piecewise_linear({{0.4f, 0.7f}}), 1.0f, 0.7f},
      {"no points read as linear", Easing::piecewise_linear({}), 0.3f, 0.3f},
      {"between points", Easing::piecewise_linear({{0, 0}, {0.5f, 1}, {1, 0}}), 0.25f, 0.5f},
      {"after the middle point", Easing::piecewise_linear({{0, 0}, {0.5f, 1}, {1, 0}}), 0.75f, 0.5f},
      {"before the first point", Easing::piecewise_linear({{0.2f, 0.1f}, {1, 1}}), 0.1f, 0.1f},
      {"a repeated x jumps to the later y", Easing::piecewise_linear({{0, 0}, {0.5f, 0.2f}, {0.5f, 0.8f}, {1, 1}}),
       0.5f, 0.8f},
      {"custom is not clamped", doubled, 0.75f, 1.5f},
      {"custom input is clamped", doubled, 2.0f, 2.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.easing.sample(c.t), c.expected, c.tolerance) << c.name;
}

TEST(MotionEasing, NamedCurvesStayInsideAndCubicBezierOvershoots) {
  float highest = 0;
  for (int i = 0; i <= 100; ++i) {
    // Dividing the counter instead of adding 0.01 each time keeps rounding from piling up and
    // makes the last sample exactly 1.
    float t = static_cast<float>(i) / 100;
    for (const Easing& named : {Easing::ease(), Easing::ease_in(), Easing::ease_out(), Easing::ease_in_out()}) {
      float v = named.sample(t);
      EXPECT_GE(v, 0.0f) << t;
      EXPECT_LE(v, 1.0f) << t;
    }
    // At t = 0.5 the curve parameter is also 0.5, where y = 0.375 * 1.5 + 0.375 * 1 + 0.125 =
    // 1.0625, so the samples do include a point above 1.
    highest = std::max(highest, Easing::cubic_bezier(0.3f, 1.5f, 0.7f, 1.0f).sample(t));
  }
  EXPECT_GT(highest, 1.0f) << "y1 = 1.5 rises above 1";
  // At x = 0.3 the curve parameter is about 0.31 and y about -0.29, far enough below 0 that
  // rounding cannot decide the check.
  EXPECT_LT(Easing::cubic_bezier(0.3f, -0.8f, 0.7f, 0.2f).sample(0.3f), 0.0f) << "and dips below 0";
}

// The expected values follow t^3 for ease-in and 1 - (1 - t)^3 for ease-out. Ease-in-out joins two
// halves: 4t^3 gives 0.0625 at 0.25, and 1 - (2 - 2t)^3 / 2 gives 0.9375 at 0.75. Inputs of -1 and
// 2 land on the end values, and NaN reads as 0.
TEST(MotionEasing, CubicFunctions) {
  using dedo_rive::animation::ease_in_cubic;
  using dedo_rive::animation::ease_in_out_cubic;
  using dedo_rive::animation::ease_out_cubic;
  struct Cubic {
    float (*f)(float);
    float t, expected;
  };
  // The temporary vector is itself the loop's range, so it lives until the loop ends.
  for (const Cubic& c : std::vector<Cubic>{
           {ease_in_cubic, 0.5f, 0.125f},
           {ease_in_cubic, -1.0f, 0.0f},
           {ease_in_cubic, 2.0f, 1.0f},
           {ease_out_cubic, 0.5f, 0.875f},
           {ease_out_cubic, -1.0f, 0.0f},
           {ease_out_cubic, 2.0f, 1.0f},
           {ease_in_out_cubic, 0.25f, 0.0625f},
           {ease_in_out_cubic, 0.5f, 0.5f},
           {ease_in_out_cubic, 0.75f, 0.9375f},
           {ease_in_out_cubic, kNan, 0.0f},
       })
    EXPECT_FLOAT_EQ(c.f(c.t), c.expected) << c.t;
}

}  // namespace
}  // namespace kit_motion_easing_test
