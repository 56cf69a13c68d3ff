#include "kit/base/motion/reduce_motion.h"

#include "zoda/app/app.h"

namespace dedo_rive::reduce_motion {

void apply_system_reduce_motion(zoda::App& app, std::optional<bool> system_value) {
  if (!system_value) return;
  const SystemReduceMotion* adopted = app.try_global<SystemReduceMotion>();
  const std::optional<bool> applied = adopted ? adopted->applied_value : std::nullopt;
  // Someone else set the flag (before the kit ever did, or since): theirs stands.
  const bool adopt = applied ? app.reduce_motion() == *applied : !app.reduce_motion();
  if (!adopt) return;
  app.set_reduce_motion(*system_value);
  app.set_global(SystemReduceMotion{system_value});
}

}  // namespace dedo_rive::reduce_motion
