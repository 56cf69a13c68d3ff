// Momentum after a touch pan is released: how long a fling lasts and how far it has gone after a
// given time, under an exponential decay of the speed or a spline friction model; the release
// velocity measured from the last touch samples; and the touch settings a platform may give.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zoda/base/geometry.h"
#include "zoda/async/time.h"

namespace zoda::gestures {

struct ScrollPhysics {
  enum class Mode : uint8_t { Decay = 0, Spline = 1 };
  Mode mode = Mode::Decay;
  // Decay: the fraction of the speed kept per millisecond. Spline: the friction factor.
  double decay = 0.998;
  // Spline only: multiplies the physical deceleration coefficient.
  double density = 0;

  // How long a fling released at `speed` px/s runs; zero when it does not run at all (too slow,
  // or a model that never stops or cannot move).
  Duration fling_duration(double speed) const;
  // The pixels travelled `elapsed` after the release (all of them once the fling is over).
  double fling_distance(double speed, Duration elapsed) const;
};

// What the platform says about touches, or these defaults.
struct GestureSettings {
  Duration multi_tap_interval = Duration::milliseconds(400);  // from one tap to the next
  Duration long_press_delay = Duration::milliseconds(500);
  double touch_slop = 8;           // px a touch may move and still be a tap
  double multi_tap_slop = 16;      // px between taps that still count as repeated
  double min_fling_velocity = 50;  // px/s
  ScrollPhysics physics;
};

// The spline model's share of the whole distance travelled at each hundredth of the fling's
// duration: 101 values rising from 0 to 1.
const std::array<float, 101>& spline_position_table();

// One touch point as the recogniser records it.
struct TouchSample {
  Instant at;
  Point<Pixels> position;
};

// The last touch samples of a contact, oldest first; a full ring drops the oldest.
class TouchSamples {
 public:
  static constexpr size_t capacity = 20;

  void push(Instant at, Point<Pixels> position);
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The `i`-th sample, oldest first.
  const TouchSample& operator[](size_t i) const { return samples_[(first_ + i) % capacity]; }
  const TouchSample& newest() const { return (*this)[size_ - 1]; }

 private:
  std::array<TouchSample, capacity> samples_{};
  size_t first_ = 0;
  size_t size_ = 0;
};

struct Velocity {
  float x = 0;  // px/s
  float y = 0;
  friend bool operator==(Velocity, Velocity) = default;
};

// The velocity at the newest sample: the slope of a quadratic least-squares fit over the samples
// of the last 100 ms without a gap over 40 ms, or the slope between the oldest and the newest of
// them when there are too few to fit.
Velocity touch_velocity(const TouchSamples& samples);

}  // namespace zoda::gestures

namespace zoda {
using gestures::GestureSettings;
using gestures::ScrollPhysics;
using gestures::TouchSamples;
using gestures::Velocity;
}  // namespace zoda
