// Key names for `mrc send --keys` and the detach key of `mrc attach`, as the key file writes
// them: "enter", "ctrl-c", "up", "alt-x", "shift-tab", "f5", "a", "ctrl-\".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "terminal/input/key_encode.h"

namespace mirvo_core::cli {

// The bytes the keys send to a program, encoded by the terminal library's key encoder as the
// terminal's modes (`options`) ask. The error names the first key that is not known.
[[nodiscard]] std::expected<std::string, std::string> encode_keys(
    std::span<const std::string> names, const terminal::input::key_encode::Options& options);

// A detach key: ctrl and one character. What a terminal sends for it in the legacy encoding (a
// control byte) and under the kitty keyboard protocol ("ESC [ <code> ; 5 u").
struct DetachKey {
  char byte = 0x1C;
  std::string kitty = "\x1b[92;5u";
};
[[nodiscard]] std::optional<DetachKey> parse_detach_key(std::string_view name);

}  // namespace mirvo_core::cli
