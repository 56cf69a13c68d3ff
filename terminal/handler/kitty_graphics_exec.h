#pragma once
// Runs kitty graphics commands on a terminal's active screen: query, transmit (in one piece or
// in chunks), display, delete, animation frames, animation control and compose. Each command
// yields one reply; whether it reaches the program is `encode_reply`'s business.
#include "terminal/handler/kitty_graphics_reply.h"
#include "terminal/stream/kitty_graphics_command.h"

namespace terminal {
struct Terminal;
}

namespace terminal::kitty {

// Runs `command` (its payload already decoded) on the active screen's image storage. The
// caller has checked that the storage is enabled.
Reply execute(Terminal& terminal, Command& command);

}  // namespace terminal::kitty
