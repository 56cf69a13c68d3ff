// Adopting the system's reduce-motion preference. The kit reads it once, at start, and sets the
// application's flag from it, but only where nobody else has decided: the first time only when the
// flag is still off, later only while the flag still holds what the kit set last.
#pragma once

#include <optional>

#include "zoda/fwd.h"

namespace dedo_rive::reduce_motion {

// The system value last adopted (an application global).
struct SystemReduceMotion {
  std::optional<bool> applied_value;
};

// `system_value` is the system's preference; without one (no setting to read) nothing changes.
void apply_system_reduce_motion(zoda::App& app, std::optional<bool> system_value);

}  // namespace dedo_rive::reduce_motion

namespace dedo_rive {
using reduce_motion::apply_system_reduce_motion;
using reduce_motion::SystemReduceMotion;
}  // namespace dedo_rive
