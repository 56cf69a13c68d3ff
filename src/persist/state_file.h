// Reading the state files the application keeps for itself ("window.json", "shared.json", the
// click state of layouts, "view.json"): start-up must never depend on their size or shape. A file
// past its limits, or one that cannot be read, is moved out of the way as "<name>.bad" (kept for
// the person, logged, noted for a notice and reported in "<stem>.error") and the caller starts
// from defaults; a caller that cannot use a file it read moves it aside the same way.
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
// caller's subsystem for the warning about a file set aside or kept. A file read whole and parsed
// lets go of the report of an earlier one set aside once its copy is gone (clear_report).
[[nodiscard]] std::expected<support::json::Value, StateError> read_state(const std::string& path, StateLimits limits,
                                                                       const char* log_target);

// Moves a file the caller cannot use (`why`) out of the way, to `aside` (default: bad_name), so
// that nothing the person may have written is replaced without a copy. Logs it, notes it for a
// notice and reports it beside the file (report_path): "<name> was set aside as <aside>: <why>".
// When it cannot be moved it is left alone (StateFault::Kept, reported too) and the caller must
// not write over it.
StateError set_aside(const std::string& path, std::string why, const char* log_target, std::string aside = {});

// A free name for a bad file: "<path>.bad", then "<path>.bad-2", "-3", ... while that is taken.
std::string bad_name(const std::string& path);

// Where the report of a state file set aside is: "<stem>.error" beside it ("window.json" gives
// "window.error"). The window lists these reports among its errors.
std::string report_path(const std::string& path);
// Removes the report of `path` once it no longer applies: the file is usable again and the copy
// the report names is gone (a copy still there keeps the report, so that it is not missed).
void clear_report(const std::string& path);

// The files set aside since the last call, as lines for a notice ("<path>: <why>; kept as
// <aside>"), oldest first. The window shows them; start-up reads some files before it exists.
std::vector<std::string> take_set_aside_notes();

}  // namespace mirvo_app::persist
