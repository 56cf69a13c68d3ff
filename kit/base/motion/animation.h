// The cubic easing functions of the kit's enter and exit effects, and the shared easing that
// transitions start with. Each function clamps its input to [0, 1] first.
#pragma once

#include "kit/base/motion/easing.h"

namespace dedo_rive::animation {

float ease_in_cubic(float t);
float ease_out_cubic(float t);
float ease_in_out_cubic(float t);

// `ease_out_cubic` as one shared function of this thread: every transition and effect made with
// the default easing holds a count on it instead of a copy.
motion::EasingFunction shared_ease_out_cubic();

}  // namespace dedo_rive::animation
