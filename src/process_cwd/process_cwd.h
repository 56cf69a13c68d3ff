// Where a local process is now: its current folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mirvo_app::process_cwd {

// The folder's path as the system gives it, or nothing for a process id outside 1 to
// 2147483647, a process that is gone, one the system will not tell about, or a folder that was
// removed while the process was in it.
std::optional<std::string> read(uint64_t pid);

}  // namespace mirvo_app::process_cwd
