// The motion settings of charts, as the theme carries them: a transition for marks that appear,
// one for marks that change, one for marks that leave, and a spring. By default every transition
// is instant (with the shared default easing) and the spring has no response, so nothing moves
// until a writer says otherwise.
#pragma once

#include "kit/base/motion/spring.h"
#include "kit/base/motion/transition.h"

namespace dedo_rive::motion {

struct PlotMotion {
  Transition enter{Duration{}};
  Transition update{Duration{}};
  Transition exit{Duration{}};
  Spring spring;  // response 0, damping 1, epsilon 0.001, enabled
};

// The theme's chart section.
struct PlotTheme {
  PlotMotion motion;
};

}  // namespace dedo_rive::motion
