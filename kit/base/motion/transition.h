// Time-based transitions: a delay, a duration and an easing. A transition never keeps a clock:
// its owner records when it started and asks it where it stands after some elapsed time.
//
// The delay is signed: a positive delay is a wait (the transition starts that long after its start
// instant), a negative one an advance (it starts already that far in).
#pragma once

#include <cstdint>
#include <optional>

#include "kit/base/motion/easing.h"
#include "zoda/async/time.h"

namespace dedo_rive::motion {

using zoda::Duration;

struct TransitionProgress {
  enum class Kind : uint8_t { Waiting, Running, Finished };
  Kind kind = Kind::Waiting;
  float fraction = 0;  // in [0, 1) while running, otherwise 0

  static TransitionProgress waiting() { return {Kind::Waiting, 0}; }
  static TransitionProgress running(float fraction) { return {Kind::Running, fraction}; }
  static TransitionProgress finished() { return {Kind::Finished, 0}; }
  friend bool operator==(const TransitionProgress&, const TransitionProgress&) = default;
};

// The time into the motion `elapsed` after its start instant: none while a wait lasts; an advance
// is added, up to the longest duration. An elapsed time below zero (a clock that went back)
// counts as zero.
std::optional<Duration> time_after_delay(Duration elapsed, Duration delay);

struct Transition {
  Duration delay;
  Duration duration;
  Easing easing;

  // No delay, and the shared `ease_out_cubic` as its easing.
  explicit Transition(Duration duration);

  // Where the transition stands `elapsed` after its start, for the `duration` recorded when it
  // started (a zero or negative duration is finished at once).
  TransitionProgress progress(Duration elapsed, Duration duration) const;
  float sample(float fraction) const { return easing.sample(fraction); }
};

}  // namespace dedo_rive::motion
