// The executable's entry: the first argument alone decides between the command-line client, the
// mod checker, the help, version and agent-guide texts, and (with no argument, or a URL) the
// window.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/control/client.h"
#include "src/window/platform_hooks.h"

namespace zoda::platform {
class Platform;
}

namespace mirvo_app::cli {

// Makes the platform the window runs on (on the main thread), or says why there is none: no
// display to open a window on.
using PlatformMaker = std::function<std::expected<std::shared_ptr<zoda::platform::Platform>, std::string>()>;

// Makes the platform the script shell's checker runs on: headless, or with a display.
using HostPlatformMaker =
    std::function<std::expected<std::shared_ptr<zoda::platform::Platform>, std::string>(bool headless)>;

std::string_view help_text();
// The Markdown guide for coding agents printed by --skill: how to drive the window, and where
// the home folder's manual (AGENTS.md) is.
std::string agent_guide();

// `args` are the process arguments, the program name first. Returns the exit status.
// `host_platform` makes the script shell checker's platform; `hooks` are what the window hands to
// the platform beyond the framework.
int run(std::span<const std::string> args, control::Console console = {}, const PlatformMaker& platform = {},
        const HostPlatformMaker& host_platform = {}, const window::PlatformHooks& hooks = {});

// The window process: start-up in its fixed order, then the window until it quits. Problems are
// written to `console.err`; without a platform (no display) it ends with 1. `open_urls` (from a
// URL scheme handler) go to a window that already serves this home folder, else to this
// application's open-URLs callback once it has launched.
int start_window(control::Console console, const PlatformMaker& platform, std::vector<std::string> open_urls = {},
                 const window::PlatformHooks& hooks = {});

}  // namespace mirvo_app::cli
