// Reading the state files the application keeps for itself ("window.json", "shared.json", the
// click state of layouts, "view.json"): start-up must never depend on their size or shape. A file
// past its limits, or one that cannot be read, is moved out of the way as "<name>.bad" (kept for
// the person, logged and noted for a notice) and the caller starts from defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "src/persist/persist.h"
#include "support/json.h"

namespace mirvo_app::persist {

enum class StateFault : uint8_t {
  // No file there (a dangling link counts as none).
  Missing,
  // Read whole, within the limits, but not JSON: each caller has its own rule for that.
  Invalid,
  // Past a limit or unreadable, and moved aside to `aside`.
  SetAside,
  // Past a limit or unreadable, and moving it aside failed: it is where it was and must not be
  // replaced, or it would be lost.
  Kept,
};

struct StateError {
  StateFault fault = StateFault::Missing;
  // Why: the reader's or the operating system's words.
  std::string message;
  // Where a file set aside now is.
  std::string aside;
};

// Reads and parses the state file at `path` within `limits`. `log_target` names the logger of the
// caller's subsystem for the warning about a file set aside or kept.
[[nodiscard]] std::expected<support::json::Value, StateError> read_state(const std::string& path, StateLimits limits,
                                                                       const char* log_target);

// A free name for a bad file: "<path>.bad", then "<path>.bad-2", "-3", ... while that is taken.
std::string bad_name(const std::string& path);

// The files set aside since the last call, as lines for a notice ("<path>: <why>; kept as
// <aside>"), oldest first. The window shows them; start-up reads some files before it exists.
std::vector<std::string> take_set_aside_notes();

}  // namespace mirvo_app::persist
