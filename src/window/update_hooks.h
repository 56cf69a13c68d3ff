// The window's hooks into updates and release notes.
#pragma once

#include "src/window/ports.h"

namespace mirvo_app::window {

// Fills the update and release-note hooks with the process's update checker, core record,
// staged update and release notes.
void fill_update_hooks(Hooks& hooks);

}  // namespace mirvo_app::window
