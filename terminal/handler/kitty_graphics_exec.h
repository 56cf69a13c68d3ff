#pragma once
// Runs kitty graphics commands on a terminal's active screen: query, transmit (in one piece or
// in chunks), display, delete, animation frames, animation control and compose. Each command
// yields one reply; whether it reaches the program is `encode_reply`'s business.
#include <string_view>

#include "terminal/handler/kitty_graphics_reply.h"
#include "terminal/screen/kitty/loading.h"
#include "terminal/stream/kitty_graphics_command.h"

namespace terminal {
struct Terminal;
}

namespace terminal::kitty {

// Runs `command` (its payload already decoded) on the active screen's image storage; the
// caller has checked that the storage is enabled. A chunk that completes a transfer leaves the
// transfer's quiet setting in `command.quiet`, which the reply is sent under.
Reply execute(Terminal& terminal, Command& command);

// The reply text of a loading error.
std::string_view encode_error(LoadError error);

}  // namespace terminal::kitty
