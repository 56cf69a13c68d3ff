// Where the core keeps its socket and its state. Both derive from the environment, so two
// environments (a test's and the user's, say) never share a server.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

namespace mirvo_core::paths {

// The private folder that holds the server's socket and lock:
// "$XDG_RUNTIME_DIR/mirvo-core" when XDG_RUNTIME_DIR is set and absolute, else
// "${TMPDIR:-/tmp}/mirvo-core-<uid>".
std::string runtime_dir();
std::string socket_path();  // runtime_dir() + "/core.sock"
std::string lock_path();    // runtime_dir() + "/server.lock": held by the running server, holds its pid

// Where documents and the server's log live: "$XDG_STATE_HOME/mirvo-core" when XDG_STATE_HOME is
// set and absolute, else "~/.local/state/mirvo-core".
std::string state_dir();

// Makes `folder` (and its parents) if missing and checks that it is a real folder of this user
// that nobody else can enter; tightens its permissions to 0700 when they are looser. The error
// says what is wrong, naming the folder.
[[nodiscard]] std::expected<void, std::string> make_private(const std::string& folder);

// This program's own path, for starting itself again.
std::string self_exe();

}  // namespace mirvo_core::paths
