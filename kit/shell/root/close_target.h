// What an application's close reads of the root that mounts it: the loaded view, its script
// instance and policy, the generation, and how that generation is released.
#pragma once

#include <memory>

#include "kit/shell/root/shell_root.h"
#include "kit/shell/scheduler/closing.h"

namespace rizi_vivuz::root {

std::shared_ptr<engine::quickjs::scheduler::CloseTarget> close_target(const zoda::Entity<ShellRoot>& root);

}  // namespace rizi_vivuz::root
