// The executable's entry: the first argument alone decides between the command-line client, the
// mod checker, the help, version and agent-guide texts, and (with no argument) the window.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "src/control/client.h"

namespace mirvo_app::cli {

std::string_view help_text();
// The Markdown guide for coding agents printed by --skill.
std::string_view agent_guide();

// `args` are the process arguments, the program name first. Returns the exit status.
int run(std::span<const std::string> args, control::Console console = {});

// The window process: start-up in its fixed order, then the window until it quits. Problems are
// written to `console.err`.
int start_window(control::Console console = {});

}  // namespace mirvo_app::cli
