// Key presses as bytes for the program in a terminal: control aliases that shells expect, the
// Windows console input records, and everything else through the terminal library's encoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zoda/platform/keystroke.h"

namespace mirvo_app::vt {
class Vt;
}

namespace mirvo_app::terminal {

// The bytes of one key press; none when the key is not the terminal's (it propagates). An empty
// result is the terminal's key that sends nothing.
std::optional<std::string> key_bytes(vt::Vt& vt, const zoda::Keystroke& key);

// Ctrl+I, Ctrl+[, Ctrl+M and Ctrl+- as the library reports them when the program asked for the
// modify-other-keys form; `fallback` (Tab, Escape, Enter, 0x1F) otherwise.
std::string control_alias_bytes(vt::Vt& vt, uint16_t code, std::string_view text, bool shift, std::string fallback);

}  // namespace mirvo_app::terminal
