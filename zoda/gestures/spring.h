// Damped springs that move a value towards a target. A caller keeps a position and a velocity per
// animated value and, every frame, advances them by the time since the last frame with `step`.
// The step applies the closed-form solution of the damped oscillator, so it is exact for any
// interval: one long frame lands where many short ones would, and nothing overshoots or explodes.
#pragma once

#include "zoda/async/time.h"

namespace zoda::gestures {

// How a displacement x = position - target and a velocity v evolve over one interval:
// x' = pp·x + pv·v, v' = vp·x + vv·v.
struct SpringPropagator {
  float pp = 1, pv = 0, vp = 0, vv = 1;
};

struct SpringState {
  float position = 0;
  float velocity = 0;
};

struct SpringConfig {
  float stiffness = 0;  // k
  float damping = 0;    // c
  float mass = 1;       // m

  // A spring whose natural period is `response` seconds and whose damping ratio is
  // `damping_ratio` (1: critical), with unit mass.
  static SpringConfig from_response(float response, float damping_ratio);

  // Stiffness and mass positive and finite; anything else has no defined motion and counts as
  // already at rest on its target.
  bool is_valid() const;
  SpringPropagator propagator(float t) const;
  // The state `t` seconds later. A spring that is not valid answers the target at rest.
  SpringState step(float position, float velocity, float target, float t) const;
  // Within `tolerance` of the target and moving slower than ω·tolerance. A tolerance that is not
  // a positive normal number never settles a valid spring.
  bool is_settled(float position, float velocity, float target, float tolerance) const;
};

// An interval in seconds as a step takes it: whole seconds plus nanoseconds / 10⁹, in single
// precision.
float spring_seconds(Duration elapsed);

}  // namespace zoda::gestures

namespace zoda {
using gestures::SpringConfig;
}
