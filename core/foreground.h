// The process a terminal's user is talking to right now: the leader of the terminal's
// foreground process group, with its command line and folder as /proc tells them.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "support/json.h"

namespace mirvo_core {

struct Foreground {
  pid_t pid = -1;
  std::vector<std::string> argv;
  std::string cwd;  // empty when the system does not tell
  friend bool operator==(const Foreground&, const Foreground&) = default;

  // {"pid": n, "argv": [...], "cwd": "..." or null}
  support::json::Value to_json() const;
};

// Nothing when the terminal has no foreground group (its program is gone) or it cannot be read.
std::optional<Foreground> foreground_of(int master);

}  // namespace mirvo_core
