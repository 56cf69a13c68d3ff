#include "zoda/gestures/physics.h"

#include <algorithm>
#include <cmath>

namespace zoda::gestures {

namespace {

// Below this speed in px/s the decay model counts a fling as stopped.
constexpr double decay_stop_speed = 10;
// The spline model: gravity in inches/s^2 times pixels per inch, the inflexion point of the
// spline, and the exponents of its duration and distance.
constexpr double spline_gravity = 386.08781049999993 * 0.84;
constexpr double spline_inflexion = static_cast<double>(0.35f);
constexpr double spline_duration_exponent = 1.3582018154259448;
constexpr double spline_distance_exponent = 1.736267606656372;
// Fractions this close to 1 count as the end of the fling.
constexpr double spline_end_fraction = 0.9999999701976776;

// Velocity fit: how far back samples count, and the largest gap between two of them.
constexpr Duration velocity_horizon = Duration::milliseconds(100);
constexpr Duration velocity_max_gap = Duration::milliseconds(40);

double spline_coefficient(const ScrollPhysics& physics) { return physics.density * spline_gravity * physics.decay; }

// A duration in seconds as the clock counts it; what is not a positive finite number runs for no
// time at all.
Duration physics_duration(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds) || seconds > 1e9) return {};
  return Duration::nanoseconds(static_cast<int64_t>(seconds * 1e9));
}

}  // namespace

Duration ScrollPhysics::fling_duration(double speed) const {
  if (mode == Mode::Decay) {
    // A decay that never lowers the speed would fling for ever: no fling.
    if (speed <= decay_stop_speed || !(decay > 0 && decay < 1)) return {};
    double milliseconds = std::log(decay_stop_speed / speed) / std::log(decay);
    return physics_duration(milliseconds / 1000);
  }
  double k = spline_coefficient(*this);
  // Without friction or density nothing slows the content down: no fling rather than a division
  // by zero.
  if (speed <= 0 || !(k > 0)) return {};
  return physics_duration(std::exp(std::log(spline_inflexion * speed / k) / spline_duration_exponent));
}

double ScrollPhysics::fling_distance(double speed, Duration elapsed) const {
  Duration total_time = fling_duration(speed);
  if (total_time.is_zero()) return 0;
  Duration t = std::clamp(elapsed, Duration{}, total_time);
  if (mode == Mode::Decay) {
    double milliseconds = static_cast<double>(t.nanos) / 1e6;
    return speed / 1000 * (std::pow(decay, milliseconds) - 1) / std::log(decay);
  }
  double k = spline_coefficient(*this);
  double total = k * std::exp(std::log(spline_inflexion * speed / k) * spline_distance_exponent);
  double fraction = static_cast<double>(t.nanos) / static_cast<double>(total_time.nanos);
  if (fraction >= spline_end_fraction) return total;
  const std::array<float, 101>& table = spline_position_table();
  float f = static_cast<float>(fraction);
  size_t i = std::min(static_cast<size_t>(std::floor(f * 100.0f)), size_t{99});
  float low = static_cast<float>(i) / 100.0f;
  float high = static_cast<float>(i + 1) / 100.0f;
  float position = table[i] + (f - low) * (table[i + 1] - table[i]) / (high - low);
  return total * position;
}

const std::array<float, 101>& spline_position_table() {
  static const std::array<float, 101> table = [] {
    std::array<float, 101> out{};
    float x_min = 0;
    for (size_t i = 0; i < 100; ++i) {
      float alpha = static_cast<float>(i) / 100.0f;
      float x_max = 1;
      float x = 0;
      float coef = 0;
      // Bisection for the x at which the spline's time reaches alpha.
      while (true) {
        x = x_min + (x_max - x_min) / 2.0f;
        coef = 3.0f * x * (1.0f - x);
        float tx = coef * ((1.0f - x) * 0.175f + x * 0.35000002f) + x * x * x;
        if (std::fabs(tx - alpha) < 1e-5f) break;
        if (tx > alpha) x_max = x;
        else x_min = x;
      }
      out[i] = coef * ((1.0f - x) * 0.5f + x) + x * x * x;
    }
    out[100] = 1.0f;
    return out;
  }();
  return table;
}

void TouchSamples::push(Instant at, Point<Pixels> position) {
  if (size_ == capacity) {
    samples_[first_] = {at, position};
    first_ = (first_ + 1) % capacity;
    return;
  }
  samples_[(first_ + size_) % capacity] = {at, position};
  ++size_;
}

Velocity touch_velocity(const TouchSamples& samples) {
  if (samples.empty()) return {};
  // Times in seconds before the newest sample (negative), newest first.
  std::array<double, TouchSamples::capacity> t{}, x{}, y{};
  size_t n = 0;
  const TouchSample& newest = samples.newest();
  Instant younger = newest.at;
  for (size_t i = samples.size(); i-- > 0;) {
    const TouchSample& sample = samples[i];
    Duration age = newest.at - sample.at;
    if (age > velocity_horizon || younger - sample.at > velocity_max_gap) break;
    t[n] = -age.as_seconds();
    x[n] = sample.position.x.value;
    y[n] = sample.position.y.value;
    younger = sample.at;
    ++n;
  }
  auto two_point = [&](const std::array<double, TouchSamples::capacity>& v) {
    double oldest_age = -t[n - 1];
    if (oldest_age <= 2.220446049250313e-16) return 0.0;
    return (v[0] - v[n - 1]) / oldest_age;
  };
  if (n <= 2) return {static_cast<float>(two_point(x)), static_cast<float>(two_point(y))};

  // Least squares for v(t) = a + b t + c t^2: the normal equations, solved for b by Cramer's rule.
  double s0 = static_cast<double>(n), s1 = 0, s2 = 0, s3 = 0, s4 = 0;
  for (size_t i = 0; i < n; ++i) {
    double t2 = t[i] * t[i];
    s1 += t[i];
    s2 += t2;
    s3 += t2 * t[i];
    s4 += t2 * t2;
  }
  double det = s0 * (s2 * s4 - s3 * s3) - s1 * (s1 * s4 - s3 * s2) + s2 * (s1 * s3 - s2 * s2);
  auto slope = [&](const std::array<double, TouchSamples::capacity>& v) {
    if (std::fabs(det) < 1e-12) return two_point(v);
    double v0 = 0, v1 = 0, v2 = 0;
    for (size_t i = 0; i < n; ++i) {
      v0 += v[i];
      v1 += t[i] * v[i];
      v2 += t[i] * t[i] * v[i];
    }
    // The determinant with the middle column replaced by the right-hand side.
    double det_b = s0 * (v1 * s4 - s3 * v2) - v0 * (s1 * s4 - s3 * s2) + s2 * (s1 * v2 - v1 * s2);
    return det_b / det;
  };
  return {static_cast<float>(slope(x)), static_cast<float>(slope(y))};
}

}  // namespace zoda::gestures
