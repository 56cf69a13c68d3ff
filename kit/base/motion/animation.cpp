/*
 * Evaluates cubic easing curves on a clamped progress and keeps one shared ease-out function per
 * thread.
 */
#include "kit/base/motion/animation.h"

#include <algorithm>

namespace dedo_rive::animation {

namespace {
// [0, 1], a NaN taken as 0.
float clamp_cubic_input(float t) { return t > 0.0f ? std::min(t, 1.0f) : 0.0f; }
}  // namespace

float ease_in_cubic(float t) {
  t = clamp_cubic_input(t);
  return t * t * t;
}

float ease_out_cubic(float t) {
  float u = 1.0f - clamp_cubic_input(t);
  return 1.0f - u * u * u;
}

float ease_in_out_cubic(float t) {
  t = clamp_cubic_input(t);
  // The halves meet at 0.5 and mirror each other: 0.25 gives 0.0625 and 0.75 gives 0.9375.
  if (t < 0.5f) return 4.0f * t * t * t;
  float u = 2.0f - 2.0f * t;
  return 1.0f - u * u * u / 2.0f;
}

// Per thread because the handle's count is not atomic.
motion::EasingFunction shared_ease_out_cubic() {
  static thread_local motion::EasingFunction shared =
      zoda::make_rc<zoda::Callback<float(float)>>([](float t) { return ease_out_cubic(t); });
  return shared;
}

}  // namespace dedo_rive::animation
