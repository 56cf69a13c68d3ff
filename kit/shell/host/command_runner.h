// Running one external command for a script under hard bounds: a byte limit per output stream,
// a time limit and cancellation. Whatever goes wrong, the command's whole process group is
// killed before the runner returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/error.h"
#include "zoda/async/time.h"

namespace rizi_vivuz::process {

struct Limits {
  uint64_t stdout_limit = 0;
  uint64_t stderr_limit = 0;
  zoda::Duration timeout;
};

// What `process.run` passes: 8 MiB per stream and 30 seconds.
inline constexpr Limits script_limits{8'388'608, 8'388'608, zoda::Duration::seconds(30)};

struct Output {
  std::string stdout;  // UTF-8, invalid sequences replaced by U+FFFD
  std::string stderr;
  int32_t code = 0;  // the exit status, or -1 when a signal ended the process
};

// The work of one reader thread (one pipe), defined where it runs.
struct ReaderWork;

// Starts a detached thread running `work`; the error text says why it could not. Tests put
// their own in place to see a start fail.
using ReaderStart = std::optional<std::string> (*)(ReaderWork& work);
std::optional<std::string> start_reader_thread(ReaderWork& work);

// Runs `command` with `args` and collects its output. A command without a slash is looked up on
// this process's PATH (a regular file with an execute bit); one with a slash is used as given,
// relative to the current folder. The child gets an empty environment, /dev/null as input and
// a process group of its own. Blocks: call it from a background thread. The clock is the
// shell's (rizi_vivuz::clock), so tests can move time on; `cancel` is read every 5 ms.
std::expected<Output, support::Error> run_bounded(std::string_view command, std::span<const std::string> args,
                                                  const Limits& limits, const std::atomic<bool>& cancel,
                                                  ReaderStart start_reader = start_reader_thread);

}  // namespace rizi_vivuz::process
