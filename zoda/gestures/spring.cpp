/*
 * Moves a damped spring forward by a closed-form solution. A step turns stiffness, damping, mass
 * and the elapsed time into a 2×2 propagator, chosen by the damping ratio, and applies it to the
 * displacement from the target and to the velocity. Nothing is kept between calls: the caller
 * passes the returned position and velocity back in. The propagator itself does not check its
 * spring, so step rules out invalid ones before it divides by the mass.
 */
#include "zoda/gestures/spring.h"

#include <cmath>

namespace zoda::gestures {

namespace {

// The band around ζ = 1 that takes the critical formulas, where ω_d and r1 - r2 vanish.
constexpr float kUnderdampedBelow = 0.9999f;
constexpr float kOverdampedAbove = 1.0001f;
constexpr float kTwoPi = 6.2831855f;

bool positive_finite(float v) { return std::isfinite(v) && v > 0; }

}  // namespace

SpringConfig SpringConfig::from_response(float response, float damping_ratio) {
  // With response 0.5 and ratio 1, ω is about 12.57, giving a stiffness of about 157.9 and a
  // damping of about 25.1.
  float omega = kTwoPi / response;
  return SpringConfig{omega * omega, 2 * damping_ratio * omega, 1};
}

bool SpringConfig::is_valid() const { return positive_finite(stiffness) && positive_finite(mass); }

SpringPropagator SpringConfig::propagator(float t) const {
  float omega = std::sqrt(stiffness / mass);
  float zeta = damping / (2 * std::sqrt(stiffness * mass));
  if (zeta < kUnderdampedBelow) {
    float omega_d = omega * std::sqrt(1 - zeta * zeta);
    float e = std::exp(-zeta * omega * t);
    float s = std::sin(omega_d * t) / omega_d;
    float co = std::cos(omega_d * t);
    float g = zeta * omega * s;
    return {e * (co + g), e * s, -e * omega * omega * s, e * (co - g)};
  }
  if (zeta > kOverdampedAbove) {
    float q = zeta + std::sqrt(zeta * zeta - 1);
    // The slow root is ω divided by q rather than ω·(ζ - √(ζ² - 1)), which would lose its digits
    // to cancellation when ζ is large.
    float r1 = -omega / q;
    float r2 = -omega * q;
    float e1 = std::exp(r1 * t);
    float e2 = std::exp(r2 * t);
    float delta = r1 - r2;
    return {(r1 * e2 - r2 * e1) / delta, (e1 - e2) / delta, r1 * r2 * (e2 - e1) / delta, (r1 * e1 - r2 * e2) / delta};
  }
  float e = std::exp(-omega * t);
  return {e * (1 + omega * t), t * e, -omega * omega * t * e, e * (1 - omega * t)};
}

SpringState SpringConfig::step(float position, float velocity, float target, float t) const {
  if (!is_valid()) return {target, 0};
  SpringPropagator p = propagator(t);
  float x = position - target;
  return {target + x * p.pp + velocity * p.pv, x * p.vp + velocity * p.vv};
}

bool SpringConfig::is_settled(float position, float velocity, float target, float tolerance) const {
  if (!is_valid()) return true;
  if (!std::isnormal(tolerance) || tolerance < 0) return false;
  return std::fabs(position - target) <= tolerance && std::fabs(velocity) <= std::sqrt(stiffness) * tolerance;
}

float spring_seconds(Duration elapsed) {
  // Splitting first keeps the fraction's precision: 1,500,000,000 ns becomes 1 + 0.5.
  int64_t whole = elapsed.nanos / 1'000'000'000;
  int64_t nanos = elapsed.nanos % 1'000'000'000;
  return static_cast<float>(whole) + static_cast<float>(nanos) / 1e9f;
}

}  // namespace zoda::gestures
