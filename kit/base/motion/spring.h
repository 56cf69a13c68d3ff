// Springs that keep their state from frame to frame. `spring` is called while a view renders, with
// a key naming the animated value and the value it should reach; it answers the value to draw in
// this frame and, while the value moves, asks the window for the next frame. The state (an entity
// kept under the key in the window's keyed state) starts at rest on the first target, so a spring
// never animates in its first frame, and a new target takes effect from the frame that first sees
// it: the interval up to then is integrated toward the old one. A step that would leave the
// finite numbers (toward a target that is not one) lands on the target instead of moving for ever.
//
//   float x = motion::spring(motion::TransitionId(ElementId("toast"), "offset"),
//                            motion::Spring(Duration::milliseconds(400)), window, app, target_x);
//
// UI thread only.
#pragma once

#include "zoda/async/time.h"
#include "zoda/fwd.h"

namespace dedo_rive::motion {

using zoda::Duration;
using zoda::Instant;

// The parameters of one spring motion. `response` is the period of the undamped oscillation (zero:
// no motion, the value jumps); `damping` the damping ratio (1: critical, no overshoot; 0: the
// spring never comes to rest); `epsilon` how close, in the value's own units, counts as arrived.
struct Spring {
  Duration response;
  float damping = 1.0f;
  float epsilon = 0.001f;
  bool enabled = true;

  Spring() = default;
  explicit Spring(Duration response) : response(response) {}

  // Fatal unless `damping` is finite and not negative (-0 is accepted).
  Spring with_damping(float damping) const;
  // Fatal unless `epsilon` is finite and above zero. A subnormal epsilon is raised to the
  // smallest normal float, the least tolerance at which the spring can still come to rest.
  Spring with_epsilon(float epsilon) const;
};

// The keyed state of one spring: where it was at `last_step`, how fast it moved and toward what.
struct SpringTransition {
  Instant last_step;
  float position = 0;
  float velocity = 0;  // units per second
  float target = 0;    // the target in force since `last_step`

  // A new course from `at`: the position and velocity given, toward `new_target`.
  void restart(Instant at, float position_now, float velocity_now, float new_target) {
    last_step = at;
    position = position_now;
    velocity = velocity_now;
    target = new_target;
  }
  // At rest on `value` from `at`.
  void rest(Instant at, float value) { restart(at, value, 0.0f, value); }
};

class TransitionId;  // kit/base/motion/transition_id.h

// The value to draw this frame for the spring under `key` moving toward `target`.
float spring(const TransitionId& key, const Spring& spring, zoda::Window& window, zoda::App& app, float target);
// The same; `at_rest` tells whether the spring now rests on `target`: it asked for no frame and,
// while its target stays, answers the target without touching its state.
float spring(const TransitionId& key, const Spring& spring, zoda::Window& window, zoda::App& app, float target,
             bool& at_rest);

}  // namespace dedo_rive::motion
