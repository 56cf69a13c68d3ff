// Starting other programs as child processes, with their standard streams wired as asked.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/error.h"

namespace support::process {

enum class Stdio : uint8_t { Inherit, Null, Pipe };

struct Options {
  Stdio in = Stdio::Null;
  Stdio out = Stdio::Pipe;
  Stdio err = Stdio::Null;
  // The child leads a process group of its own, so kill_group reaches what it started too.
  bool own_group = false;
  // Variables set for the child on top of this process's environment.
  std::vector<std::pair<std::string, std::string>> env;
  // False: the child's environment is `env` alone, nothing of this process's.
  bool inherit_env = true;
  // The child's working folder (empty: this process's); a folder the child cannot enter fails
  // the start.
  std::string cwd;
};

// A started child. The pipe ends are this process's, close-on-exec; -1 where no pipe was asked.
struct Child {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
};

// Starts argv[0] with the arguments argv. A program name without "/" is looked up in PATH.
// The child starts with no blocked signals and the default action for SIGPIPE, whatever the
// calling thread has. The error is the operating system's reason (no such file, ...).
[[nodiscard]] std::expected<Child, Error> spawn(const std::vector<std::string>& argv, const Options& options = {});

// Closes the pipe ends that are still open and sets them to -1.
void close_pipes(Child& child);

// Kills the child (SIGKILL, or its whole group when `group`) and waits for it; errors are ignored.
void kill_and_reap(pid_t pid, bool group = false);

// The wait status of a child that ended.
struct Exit {
  int status = 0;
  bool success() const;  // exited with status 0
};

// Waits for the child to end (retrying on interrupts).
Exit wait(pid_t pid);

// A descriptor that turns readable when the child ends (a pidfd), for waiting on it together with
// its pipes; -1 where the kernel has none. The caller closes it.
int exit_fd(pid_t pid);

// Waits at most `timeout_ms` for the child to end, sleeping meanwhile (never spinning): its exit,
// or nothing while it still runs. The error is the operating system's reason.
[[nodiscard]] std::expected<std::optional<Exit>, Error> wait_for(pid_t pid, int64_t timeout_ms);

// What went wrong in run(), as the detail of its error (find<RunFailure>()): the program could not
// be started, waiting for it failed, or it ran past its time limit.
enum class RunFailure : uint8_t { start, wait, timeout };

struct Output {
  Exit exit;
  std::string out;
  std::string err;
  // An output was longer than the limit: the rest was read and dropped.
  bool truncated = false;
};

// Runs the program to its end, reading whatever it writes on its piped outputs (at most
// `max_output` bytes of each are kept). With a time limit (not negative), a program still running
// when it passes is killed (its group with `own_group`) and the error says it timed out.
[[nodiscard]] std::expected<Output, Error> run(const std::vector<std::string>& argv, const Options& options,
                                               size_t max_output = size_t(16) << 20, int64_t timeout_ms = -1);

}  // namespace support::process
