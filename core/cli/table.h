// The command line's tables for people: terminals and machines as aligned columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/json.h"

namespace mirvo_core::cli {

// ADDRESS NAME PROGRAM FOLDER SIZE STATE STATUS TURN LABELS AGE, one row per record (in the
// core's record form), each line ended by a line feed; "no terminals" when there are none.
// `home` is shown as "~" in folders; ages count to `now_ms`.
std::string terminal_table(const std::vector<support::json::Value>& records, int64_t now_ms, const std::string& home);

// NAME and the machine's other texts, or "no machines".
std::string machine_table(const std::vector<support::json::Value>& machines);

// A terminal's state for people: "live", "exited 3", "exited (signal 15)", "killed".
std::string state_text(const support::json::Value& record);

// "12s", "5m", "3h", "4d".
std::string age_text(int64_t ms);

}  // namespace mirvo_core::cli
