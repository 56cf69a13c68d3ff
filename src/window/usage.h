// The window's usage events, handed to the usage reporter.
#pragma once

#include "src/window/ports.h"

namespace mirvo_app::window {

// Fills the usage hooks: the window's events become the reporter's ("window_open", "command"
// with the command's name, "core_lost", "observe" with the window's totals), and the switch,
// the setting and the status are the reporter's.
void usage_hooks(Hooks& hooks);

}  // namespace mirvo_app::window
