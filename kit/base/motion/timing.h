// Repeating schedules: a delay, a count of iterations (or none to stop), the length of one
// iteration, an easing and the direction of each run. Sampled with the time elapsed since the
// schedule's start; the arithmetic on times is done in whole nanoseconds, wide enough that no
// count of iterations overflows it.
#pragma once

#include <cstdint>
#include <variant>

#include "kit/base/motion/easing.h"
#include "zoda/async/time.h"

namespace dedo_rive::motion::timing {

using zoda::Duration;

struct Infinite {
  friend bool operator==(Infinite, Infinite) { return true; }
};
// A count of iterations, or no end.
using Iterations = std::variant<uint64_t, Infinite>;

enum class Direction : uint8_t { Normal, Reverse, Alternate, AlternateReverse };
enum class TimingPhase : uint8_t { Before, Active, After };

struct TimingSample {
  uint64_t iteration = 0;
  float value = 0;
  TimingPhase phase = TimingPhase::Before;
  bool active = false;    // only while `Active`
  bool finished = false;  // only once `After`
};

struct Timing {
  Duration delay;  // a wait when positive, an advance when negative
  Iterations iterations = uint64_t{1};
  Duration duration;
  Easing easing;
  Direction direction = Direction::Normal;

  // Iteration `k` runs from 1 to 0.
  bool runs_backwards(uint64_t k) const;
  TimingSample sample(Duration elapsed) const;
};

}  // namespace dedo_rive::motion::timing

namespace dedo_rive::motion {
using timing::Direction;
using timing::Infinite;
using timing::Iterations;
using timing::Timing;
using timing::TimingPhase;
using timing::TimingSample;
}  // namespace dedo_rive::motion
