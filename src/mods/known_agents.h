// The agent programs a person can start from a menu, each marked with whether it is installed
// where it would run. Finding out means starting a shell on the machine, which is slow, so the
// answer is remembered per machine for up to a minute, for the same program names only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/json.h"

namespace mirvo_app::mods {

// `entries` (program table entries with a `run` command line) in their order, each given
// `installed`: whether the program its `run` starts with is installed on `machine` (none: this
// one). Blocking: call it from a worker thread. `now_ms` is the monotonic clock's time.
support::json::Value known_agents(const std::optional<std::string>& machine, std::vector<support::json::Value> entries,
                                  int64_t now_ms = -1);

// Forgets every remembered answer, as at start. For tests.
void forget_known_agents();

}  // namespace mirvo_app::mods
