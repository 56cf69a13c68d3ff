/*
 * Nests the value name under the element, so two values of one element keep separate states.
 */
#include "kit/base/motion/transition_id.h"

namespace dedo_rive::motion {

TransitionId::TransitionId(ElementId element, zoda::SharedString value_name)
    : state_id_(ElementId(std::move(element), std::move(value_name)),
                zoda::SharedString::from_static("__base-transition-state")) {}

}  // namespace dedo_rive::motion
