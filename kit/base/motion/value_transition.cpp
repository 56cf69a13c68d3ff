/*
 * Emits the two instantiations that the header declares extern.
 */
#include "kit/base/motion/value_transition.h"

namespace dedo_rive::motion {

template struct ValueTransition<float>;
template struct ValueTransition<zoda::Pixels>;

}  // namespace dedo_rive::motion
