// Damped springs: the exact propagator in the three regimes and at the band around critical
// damping, springs built from a response time, the settled test, and springs whose stiffness or
// mass has no defined motion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "zoda/gestures/spring.h"

namespace zoda_spring_test {
namespace {

using zoda::Duration;
using zoda::SpringConfig;
using zoda::gestures::SpringPropagator;
using zoda::gestures::SpringState;

// A config with unit mass whose damping ratio is exactly `zeta` at ω = 1.
SpringConfig with_ratio(float zeta) { return SpringConfig{1.0f, 2.0f * zeta, 1.0f}; }

// The position after `steps` equal steps over `total` seconds, from rest at displacement 1.
std::vector<float> trajectory(const SpringConfig& spring, float total, int steps) {
  std::vector<float> positions;
  SpringState s{1.0f, 0.0f};
  for (int i = 0; i < steps; ++i) {
    // Each step starts from the position and velocity the last one left, with the target at 0. The
    // starting 1.0 is not recorded, so entry i is the position after i + 1 steps.
    s = spring.step(s.position, s.velocity, 0.0f, total / steps);
    positions.push_back(s.position);
  }
  return positions;
}

TEST(SpringTest, ZeroTimeIsTheIdentityInEveryRegime) {
  // The ratios cover oscillating, critical and overdamped springs, and 0.9999 and 1.0001 lie in
  // the narrow band that is treated as critical.
  for (float ratio : {0.3f, 0.9999f, 1.0f, 1.0001f, 2.5f}) {
    SpringPropagator p = with_ratio(ratio).propagator(0.0f);
    EXPECT_EQ(p.pp, 1.0f) << ratio;
    EXPECT_EQ(p.pv, 0.0f) << ratio;
    EXPECT_EQ(p.vp, 0.0f) << ratio;
    EXPECT_EQ(p.vv, 1.0f) << ratio;
    // The target is 1, so the displacement is 2 and the result is 1 + 2 = 3. With no time passed,
    // position and velocity must come back exactly.
    SpringState s = with_ratio(ratio).step(3.0f, -2.0f, 1.0f, 0.0f);
    EXPECT_EQ(s.position, 3.0f);
    EXPECT_EQ(s.velocity, -2.0f);
  }
}

TEST(SpringTest, TheBandAroundCriticalUsesTheCriticalFormulas) {
  // At ω = 1 the critical propagator for t = 1 is e⁻¹·(2, 1, -1, 0).
  const float e = std::exp(-1.0f);
  for (float ratio : {0.9999f, 1.0f, 1.0001f}) {
    SpringPropagator p = with_ratio(ratio).propagator(1.0f);
    EXPECT_FLOAT_EQ(p.pp, 2 * e) << ratio;
    EXPECT_FLOAT_EQ(p.pv, e) << ratio;
    EXPECT_FLOAT_EQ(p.vp, -e) << ratio;
    // The expected value is zero, where a comparison relative to the size of the numbers leaves
    // almost no room, so an absolute tolerance is used.
    EXPECT_NEAR(p.vv, 0.0f, 1e-7f) << ratio;
  }
  // Just outside the band the other formulas take over, and agree closely.
  SpringPropagator under = with_ratio(0.999f).propagator(1.0f);
  SpringPropagator over = with_ratio(1.001f).propagator(1.0f);
  EXPECT_NEAR(under.pp, 2 * e, 1e-3f);
  EXPECT_NEAR(over.pp, 2 * e, 1e-3f);
}

TEST(SpringTest, RegimesCrossOrApproachTheTarget) {
  const float response = 0.5f;
  std::vector<float> critical = trajectory(SpringConfig::from_response(response, 1.0f), 2.0f, 200);
  std::vector<float> bouncy = trajectory(SpringConfig::from_response(response, 0.5f), 2.0f, 200);
  std::vector<float> heavy = trajectory(SpringConfig::from_response(response, 2.0f), 2.0f, 200);

  // Counts changes between positive and not positive, so touching zero from above counts as a
  // crossing.
  auto crossings = [](const std::vector<float>& xs) {
    int n = 0;
    for (size_t i = 1; i < xs.size(); ++i)
      if ((xs[i - 1] > 0) != (xs[i] > 0)) ++n;
    return n;
  };
  for (float x : critical) EXPECT_GE(x, 0.0f) << "critical damping never crosses the target";
  for (float x : heavy) EXPECT_GE(x, 0.0f);
  EXPECT_GE(crossings(bouncy), 2) << "a ratio of 0.5 oscillates";
  // Its swings shrink.
  float first_min = 0, later_min = 0;
  // 200 steps over 2 s make 10 ms a step, so the first hundred entries are the first second. The
  // deepest swing below the target in each second shows the decay.
  for (size_t i = 0; i < 100; ++i) first_min = std::min(first_min, bouncy[i]);
  for (size_t i = 100; i < 200; ++i) later_min = std::min(later_min, bouncy[i]);
  EXPECT_LT(std::fabs(later_min), std::fabs(first_min));
  // Overdamped is slower than critical.
  EXPECT_GT(heavy[50], critical[50]);
  EXPECT_LT(critical.back(), 1e-3f);
}

TEST(SpringTest, OneLongStepEqualsManyShortOnes) {
  for (float ratio : {0.4f, 1.0f, 3.0f}) {
    SpringConfig spring = SpringConfig::from_response(0.8f, ratio);
    // The propagator is the exact solution over a step, so one step of 1 s and ten of 0.1 s must
    // meet apart from rounding. The motion then does not depend on the frame rate; a step-by-step
    // approximation would drift apart here.
    SpringState one = spring.step(10.0f, 5.0f, 2.0f, 1.0f);
    SpringState many{10.0f, 5.0f};
    for (int i = 0; i < 10; ++i) many = spring.step(many.position, many.velocity, 2.0f, 0.1f);
    EXPECT_NEAR(one.position, many.position, 1e-4f) << ratio;
    EXPECT_NEAR(one.velocity, many.velocity, 1e-4f) << ratio;
  }
}

TEST(SpringTest, FromResponseGivesTheNaturalPeriodAndRatio) {
  SpringConfig spring = SpringConfig::from_response(0.5f, 0.7f);
  // The response time is the period of the undamped spring, so omega is 2π / 0.5, about 12.57.
  // With unit mass the stiffness is its square, about 157.9, and the damping 2 · 0.7 · 12.57,
  // about 17.6.
  const float omega = 6.2831855f / 0.5f;
  EXPECT_FLOAT_EQ(spring.stiffness, omega * omega);
  EXPECT_FLOAT_EQ(spring.damping, 2 * 0.7f * omega);
  EXPECT_EQ(spring.mass, 1.0f);
  EXPECT_FLOAT_EQ(zoda::gestures::spring_seconds(Duration::milliseconds(1500)), 1.5f);
}

TEST(SpringTest, SettledWithinToleranceOnly) {
  SpringConfig spring = SpringConfig::from_response(1.0f, 1.0f);  // ω = 2π
  const float omega = 6.2831855f;
  struct Case {
    float position, velocity, tolerance;
    bool settled;
  };
  const float denormal = std::numeric_limits<float>::denorm_min();
  // Velocity is divided by omega before it is compared, which turns it into a distance: omega ·
  // 0.0099 counts as 0.0099 and passes a tolerance of 0.01. With a tolerance that is zero,
  // negative, denormal or not finite, even a spring at rest on its target does not count as
  // settled.
  for (const Case& c : std::vector<Case>{
           {0.01f, 0.0f, 0.01f, true},
           {0.011f, 0.0f, 0.01f, false},
           {0.0f, omega * 0.0099f, 0.01f, true},
           {0.0f, omega * 0.0101f, 0.01f, false},
           {0.0f, 0.0f, 0.0f, false},
           {0.0f, 0.0f, -1.0f, false},
           {0.0f, 0.0f, denormal, false},
           {0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), false},
           {0.0f, 0.0f, std::numeric_limits<float>::infinity(), false},
       }) {
    EXPECT_EQ(spring.is_settled(c.position, c.velocity, 0.0f, c.tolerance), c.settled)
        << c.position << " " << c.velocity << " " << c.tolerance;
  }
}

TEST(SpringTest, UndefinedSpringsRestOnTheirTarget) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A stiffness or mass that is zero, negative, infinite or NaN gives no usable frequency. step()
  // then goes straight to the target at rest, and is_settled() holds even 5 units away, so a loop
  // that waits for the spring to settle still ends.
  for (SpringConfig spring : std::vector<SpringConfig>{
           {0, 1, 1}, {-4, 1, 1}, {inf, 1, 1}, {nan, 1, 1}, {4, 1, 0}, {4, 1, -1}, {4, 1, inf}, {4, 1, nan}}) {
    SpringState s = spring.step(7.0f, 3.0f, 2.0f, 0.016f);
    EXPECT_EQ(s.position, 2.0f) << spring.stiffness << " " << spring.mass;
    EXPECT_EQ(s.velocity, 0.0f);
    EXPECT_TRUE(spring.is_settled(7.0f, 3.0f, 2.0f, 0.01f));
  }
}

}  // namespace
}  // namespace zoda_spring_test
