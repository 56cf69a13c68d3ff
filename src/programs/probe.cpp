/*
 * Finds out which commands a machine can run by passing their names to a shell and reading back
 * marked words. `installed` drops names unfit for a command, builds the script for the shell at
 * hand, sends it through the local or remote runner and keeps the names that came back. The
 * runners sit in one shared `ProbeRunner` behind a mutex and are copied out for each probe.
 * `run_local`, the default local runner, collects a program's output under a time and a size
 * limit.
 */
#include "src/programs/probe.h"

#include <fmt/core.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "src/programs/programs.h"
#include "src/remote_shell/remote_shell.h"
#include "support/channel.h"
#include "support/log.h"
#include "support/process.h"
#include "support/text.h"

namespace mirvo_app::programs {

namespace {

// Names reach the shell as arguments, never as script text, so no name can change what the
// script does; the scripts read them from their positional parameters.
constexpr std::string_view probe_posix =
    R"(for c; do unalias -- "$c" 2>/dev/null; command -v "$c" >/dev/null 2>&1 && printf 'mirvo-has:%s\n' "$c"; done)";
// fish puts all words after the script into `$argv`, including the shell path that `installed`
// passes first and a POSIX shell takes as `$0`; the names therefore begin at 2.
constexpr std::string_view probe_fish =
    R"(for c in $argv[2..]; command -v $c >/dev/null 2>&1; and printf 'mirvo-has:%s\n' $c; end)";
// Sets answers apart from other text an interactive shell may print while starting. The scripts
// spell it out themselves, so a change here must be made in each of them.
constexpr std::string_view probe_marker = "mirvo-has:";
// `installed` looks for this text in a remote error to decide on PowerShell, so it has to match
// the wording of the remote runner.
constexpr std::string_view probe_no_sh = "cannot start sh: program not found";

// 30 s in nanoseconds; the error text in `run_local` names the same figure and must change with
// it.
constexpr int64_t probe_limit_ns = 30'000'000'000;
constexpr size_t probe_max_output = 8u << 20;

std::expected<std::string, std::string> probe_no_remote(const std::string& machine, const std::string&,
                                                        const std::vector<std::string>&) {
  return std::unexpected(fmt::format("cannot reach {}: no core connection", machine));
}

// An empty SHELL counts as unset.
std::string probe_default_shell() {
  const char* shell = std::getenv("SHELL");
  return shell && *shell ? shell : "/bin/sh";
}

ProbeRunner probe_defaults() { return ProbeRunner{run_local, probe_no_remote, probe_default_shell}; }

std::mutex probe_mutex;
ProbeRunner probe_runner = probe_defaults();

// Gives a copy, so the lock is not held during a run that can take 30 s, and replacing the runner
// does not disturb a probe under way.
ProbeRunner probe_current() {
  std::lock_guard lock(probe_mutex);
  return probe_runner;
}

// For git and node the list becomes @('git','node'); the quoting keeps each name a literal.
std::string probe_powershell_script(const std::vector<std::string>& names) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += ',';
    list += powershell_quote(names[i]);
  }
  return "[Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false); foreach($c in @(" + list +
         ")){ if(Get-Command $c -ErrorAction SilentlyContinue){ \"mirvo-has:$c\" } }";
}

// The first word after every marker.
std::vector<std::string> probe_found(std::string_view output) {
  // Each piece ends at the next marker, so "hello mirvo-has:git\nmirvo-has:node\n" gives git and
  // node, and a marker followed by nothing but blanks gives no word.
  std::vector<std::string> found;
  size_t at = output.find(probe_marker);
  while (at != std::string_view::npos) {
    size_t start = at + probe_marker.size();
    size_t next = output.find(probe_marker, start);
    std::string_view piece = output.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    constexpr std::string_view blanks = " \t\n\r\v\f";
    size_t word = piece.find_first_not_of(blanks);
    if (word != std::string_view::npos) {
      size_t end = piece.find_first_of(blanks, word);
      found.emplace_back(piece.substr(word, end == std::string_view::npos ? std::string_view::npos : end - word));
    }
    at = next;
  }
  return found;
}

}  // namespace

void set_probe_runner(ProbeRunner runner) {
  std::lock_guard lock(probe_mutex);
  if (runner.run_local) probe_runner.run_local = std::move(runner.run_local);
  if (runner.run_remote) probe_runner.run_remote = std::move(runner.run_remote);
  if (runner.login_shell) probe_runner.login_shell = std::move(runner.login_shell);
}

void reset_probe_runner() {
  std::lock_guard lock(probe_mutex);
  probe_runner = probe_defaults();
}

// "g++" passes; "bin/ls" fails on the slash, and "-v" on its leading hyphen, which a command could
// read as an option. The ranges are spelled out so the locale has no say.
bool probe_name_ok(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.front() == '-') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The exit status is not examined: the output counts even after a non-zero exit, which the POSIX
// probe can end with merely because its last name is not installed.
std::expected<std::string, std::string> run_local(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // A group of its own: a run that overstays is stopped together with everything it started.
  auto started = support::process::spawn(argv, {.own_group = true});
  if (!started) return std::unexpected(fmt::format("cannot run {}: {}", program, started.error().message()));
  support::process::Child child = *started;
  // Waits on the output and on the program's end together: a program that closes its output
  // and keeps running is waited for asleep, not by asking again and again.
  const int exited = support::process::exit_fd(child.pid);
  std::string output;
  const int64_t deadline = support::monotonic_ns() + probe_limit_ns;
  // An interrupted or not yet ready read is left for the next round; end of output or a real error
  // closes the pipes. The loops below test `child.out >= 0` and so rely on `close_pipes` making it
  // negative.
  auto read_some = [&] {
    char buffer[16384];
    ssize_t n = ::read(child.out, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      support::process::close_pipes(child);
      return;
    }
    // Past the limit the output is read and dropped, so the program never blocks on a full pipe.
    size_t keep = std::min(static_cast<size_t>(n), probe_max_output - std::min(probe_max_output, output.size()));
    // With room for 100 more bytes and 16384 read, 100 are kept; once the limit is reached, `keep`
    // is 0.
    output.append(buffer, keep);
  };
  // Each return after the spawn goes through here, or the exit descriptor and the pipes would
  // leak. The pipes may have been closed before, by `read_some` or on a timeout.
  auto finish = [&](std::expected<std::string, std::string> result) {
    if (exited >= 0) ::close(exited);
    support::process::close_pipes(child);
    return result;
  };
  for (;;) {
    int status = 0;
    // Asked before the deadline is checked, so a program that has already ended still gives its
    // output even if time has run out.
    pid_t done = ::waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) {
      // What is left in the pipe; a descendant holding it open is not waited for.
      for (pollfd p{child.out, POLLIN, 0}; child.out >= 0 && ::poll(&p, 1, 0) > 0; p.fd = child.out) read_some();
      return finish(std::move(output));
    }
    // The message is built before `finish` closes descriptors, which could overwrite `errno`.
    if (done < 0 && errno != EINTR) return finish(std::unexpected(support::Error::os(errno).message()));
    // Rounds down to whole milliseconds: with 900,000 ns left this is 0 and the run is stopped.
    const int64_t left_ms = (deadline - support::monotonic_ns()) / 1'000'000;
    if (left_ms <= 0) {
      support::process::close_pipes(child);
      support::process::kill_and_reap(child.pid, true);
      return finish(std::unexpected(fmt::format("{} took longer than 30 s and was stopped", program)));
    }
    pollfd fds[2];
    nfds_t count = 0;
    // Goes in first when open, since the test after `poll` reads `fds[0]` as the output.
    if (child.out >= 0) fds[count++] = {child.out, POLLIN, 0};
    if (exited >= 0) fds[count++] = {exited, POLLIN, 0};
    // Without a pidfd, a closed output leaves nothing to wait on: look again every 25 ms.
    const int wait_ms = static_cast<int>(std::min<int64_t>(left_ms, exited >= 0 ? 60'000 : child.out >= 0 ? 1'000 : 25));
    // The exit descriptor needs no handling here: it merely ends the wait, and `waitpid` at the
    // top of the loop notices the end. A timeout or an interrupted wait also just starts another
    // round.
    if (::poll(fds, count, wait_ms) > 0 && child.out >= 0 && fds[0].revents) read_some();
  }
}

std::vector<std::string> installed(std::span<const std::string> names, std::optional<std::string_view> machine) {
  std::vector<std::string> asked;
  for (const std::string& name : names) {
    if (probe_name_ok(name)) asked.push_back(name);
    else MIRVO_DEBUG("mirvo_app::programs", "not probing {}: not a command name", support::text::quote(name));
  }
  if (asked.empty()) return {};
  ProbeRunner runner = probe_current();
  std::expected<std::string, std::string> output;
  if (machine) {
    std::string where(*machine);
    std::vector<std::string> argv = remote_shell::in_shell(probe_posix, probe_fish, probe_posix, asked);
    output = runner.run_remote(where, argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
    if (!output && output.error().find(probe_no_sh) != std::string::npos)  // a Windows machine
      output = runner.run_remote(where, "powershell.exe", {"-NoLogo", "-Command", probe_powershell_script(asked)});
  } else {
    std::string shell = runner.login_shell();
    size_t slash = shell.rfind('/');
    // Goes by the last path part, so "/usr/bin/fish" and a plain "fish" both select the fish
    // script.
    bool fish = (slash == std::string::npos ? shell : shell.substr(slash + 1)) == "fish";
    // `-i` makes the shell read its interactive start-up files, where PATH is often extended. The
    // shell path after the script fills `$0`; without it the first name would land there and not
    // be probed.
    std::vector<std::string> arguments = {"-ic", std::string(fish ? probe_fish : probe_posix), shell};
    arguments.insert(arguments.end(), asked.begin(), asked.end());
    output = runner.run_local(shell, arguments);
  }
  if (!output) {
    MIRVO_DEBUG("mirvo_app::programs", "program probe failed: {}", output.error());
    // To the caller a failed probe looks the same as nothing installed; the log line is what tells
    // them apart.
    return {};
  }
  std::vector<std::string> found = probe_found(*output);
  std::vector<std::string> answer;
  // Walks the caller's names rather than the output, which keeps their order and lets no unasked
  // word through. Duplicates stay: git, vim, git with only git found gives git, git.
  for (const std::string& name : names)
    if (probe_name_ok(name) && std::find(found.begin(), found.end(), name) != found.end()) answer.push_back(name);
  return answer;
}

}  // namespace mirvo_app::programs
