// Running programs for scripts, on this machine or on another one the core reaches. Every run is
// bounded: 30 seconds, and 8 MiB of each output stream kept (the rest is read and dropped, so a
// chatty program never blocks); and all the runs of scripts together are bounded in how many run
// and how much output they hold. The blocking work never happens on the UI thread: scripts get a
// future that one worker thread per call settles.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/host_modules/host_value.h"
#include "zoda/async/async.h"

namespace mirvo_app::mods {

// A finished run: its standard output, exit code (-1 when a signal ended it) and standard error.
// Local runs give text (invalid UTF-8 replaced by U+FFFD); remote runs give the bytes.
struct ExecOutput {
  std::string out;
  int32_t code = 0;
  std::string err;
  friend bool operator==(const ExecOutput&, const ExecOutput&) = default;
};
// A run, or the one sentence that says why there is none.
using ExecResult = std::expected<ExecOutput, std::string>;

// What the programs scripts run may hold at once, over every mod copy together and for each
// copy: programs running (a call past the bound is refused at once) and output captured (a run
// whose output would pass the bound is stopped, with its process group). A call holds its share
// until its result is taken, and gives it all back then.
struct ExecBounds {
  size_t programs = 64;
  uint64_t bytes = uint64_t(256) << 20;
  size_t copy_programs = 16;
  uint64_t copy_bytes = uint64_t(64) << 20;
};
ExecBounds exec_bounds();
// For tests, with no call in flight.
void set_exec_bounds(ExecBounds bounds);

// One call's share of the bounds: its program slot and the bytes it holds. Its readers charge it
// from their own threads as their buffers grow.
class ExecShare {
 public:
  // A program slot for copy `copy`, or why there is none ("too many programs are running for
  // mods (64 at once); ...", "this mod runs 16 programs already ...").
  static std::expected<std::shared_ptr<ExecShare>, std::string> admit(uint64_t copy);
  ~ExecShare();
  ExecShare(const ExecShare&) = delete;
  ExecShare& operator=(const ExecShare&) = delete;

  // Takes `bytes` more; false, with nothing taken, when that would pass a bound.
  bool take(uint64_t bytes);
  void give(uint64_t bytes);
  // Why a take was refused, for the run of `program`; none while none was.
  std::optional<std::string> refusal(std::string_view program) const;

 private:
  explicit ExecShare(uint64_t copy) : copy_(copy) {}
  uint64_t copy_;
  std::atomic<uint64_t> held_{0};
  std::atomic<int> refused_{0};  // 1: the bound over every copy, 2: the copy's own
};

// What every call holds now: programs and bytes.
struct ExecHeld {
  size_t programs = 0;
  uint64_t bytes = 0;
};
ExecHeld exec_held();

struct RunLimits {
  // The program is stopped, with everything in its process group, once more than this has passed.
  int64_t time_limit_ms = 30'000;
  // Bytes kept of each output stream.
  size_t keep_bytes = 8'388'608;
  // How long the output is still read after the program ended, for what it started that keeps
  // the output open; what was read by then is kept.
  int64_t drain_ms = 1'000;
  // Charged for what the run holds; when it refuses, the run is stopped and fails saying why.
  ExecShare* share = nullptr;
};

// Runs `program` (looked up on PATH) with `args` in `folder` (else the user's home folder, else
// "/"), with this process's environment, standard input from /dev/null and a process group of its
// own, and waits for it. Blocking.
ExecResult run_blocking(const std::string& program, const std::vector<std::string>& args,
                        const std::optional<std::string>& folder, const RunLimits& limits = {});

// Runs `command` on `machine` through the core's tool ("mrc exec --json --on <machine> ..."),
// in `folder` there when one is given; `share` is charged as run_blocking charges it. Blocking.
ExecResult run_remote(const std::string& machine, const std::string& command, const std::vector<std::string>& args,
                      const std::optional<std::string>& folder, ExecShare* share = nullptr);
// What the tool's reply on its two streams means (the JSON on standard output, else on standard
// error): the run, or the failure it reports.
ExecResult exec_reply(std::string_view command, std::string_view machine, std::string_view out, std::string_view err);
// Standard base64 with padding; the error says what is wrong and where.
std::expected<std::string, std::string> decode_base64(std::string_view text);

// The text of the file at `path` on `machine` (at most 1 MiB); none when it cannot be read
// there (missing, no permission, a folder). Blocking.
std::expected<std::optional<std::string>, std::string> read_remote(const std::string& machine, const std::string& path);

// Starts a worker thread that runs the command here (no machine) or on the machine for mod copy
// `copy`, under the bounds, and returns at once; the future settles with {code, stdout, stderr}
// or the failure text (a call past the bounds at once).
zoda::Async<rizi_vivuz::host_modules::HostResult<rizi_vivuz::host_modules::HostValue>> exec_future(
    std::string command, std::vector<std::string> args, std::optional<std::string> folder,
    std::optional<std::string> machine, uint64_t copy = 0);
// What a script gets for a run's outcome; none: the worker ended without one.
rizi_vivuz::host_modules::HostResult<rizi_vivuz::host_modules::HostValue> exec_value(std::optional<ExecResult> outcome);

// Bytes the output readers of all runs hold now, and the most they held at once since the last
// reset: for measuring what a run costs.
struct CapturedBytes {
  uint64_t now = 0;
  uint64_t peak = 0;
};
CapturedBytes captured_bytes();
void reset_captured_peak();

}  // namespace mirvo_app::mods
