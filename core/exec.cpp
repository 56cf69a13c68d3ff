/*
 * Forks a child whose output goes into two pipes, while a third pipe tells the parent whether the
 * program could be started at all. The parent waits for that answer first, then alternates between
 * checking for the child's exit, checking the deadline and collecting output. Exit status and
 * captured text come back together in one Outcome.
 */
#include "core/exec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/terminal.h"
#include "src/control/socket_io.h"

namespace mirvo_core::exec {

namespace {

// Reads what is there; false at the end of the stream.
bool exec_drain(int fd, std::string& into, bool& truncated) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      // Reading goes on past the limit so the program does not block on a full pipe. With
      // 2,999,000 bytes held and 4,096 read, room is 1,000: that much is kept and truncated is
      // set.
      const size_t room = into.size() < max_output ? max_output - into.size() : 0;
      into.append(buffer, std::min(room, static_cast<size_t>(n)));
      truncated |= static_cast<size_t>(n) > room;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means empty for now, so the stream stays open; end of stream or another error closes
    // it. This relies on the descriptor being non-blocking.
    return n < 0 && errno == EAGAIN;
  }
}

}  // namespace

std::expected<Outcome, std::string> run(const std::vector<std::string>& argv, const std::string& cwd,
                                        int64_t timeout_ms) {
  namespace io = mirvo_app::control::io;
  if (argv.empty()) return std::unexpected("nothing to run");
  int out[2], err[2], status[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(status, O_CLOEXEC) != 0)
    return std::unexpected("cannot start `" + argv[0] + "`: " + io::error_text(errno));
  // Prepared before the fork, so the child has nothing to allocate. The pointers borrow the
  // strings in argv.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const pid_t pid = ::fork();
  // The child leads its own process group, which is what lets the timeout kill reach the processes
  // it started too.
  if (pid == 0) {
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    int error = 0;
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
      error = errno;
    } else {
      // Blocked signals and an ignored SIGPIPE would both survive exec, so the program gets the
      // defaults back.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::signal(SIGPIPE, SIG_DFL);
      ::execvp(args[0], args.data());
      error = errno;
    }
    [[maybe_unused]] const ssize_t n = ::write(status[1], &error, sizeof error);
    // Ends without running the exit handlers or flushing the stdio buffers inherited from the
    // parent.
    _exit(127);
  }
  // The parent's write ends must be closed before the read below, or it would never see the end of
  // the status pipe.
  for (int fd : {out[1], err[1], status[1]}) ::close(fd);
  if (pid < 0) {
    for (int fd : {out[0], err[0], status[0]}) ::close(fd);
    return std::unexpected("cannot start `" + argv[0] + "`: " + io::error_text(errno));
  }
  int error = 0;
  ssize_t got;
  do {
    got = ::read(status[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(status[0]);
  // A whole int means chdir or exec failed. A successful exec closes the pipe through O_CLOEXEC,
  // and the read returns 0.
  if (got == static_cast<ssize_t>(sizeof error)) {
    int ignored;
    ::waitpid(pid, &ignored, 0);
    ::close(out[0]);
    ::close(err[0]);
    return std::unexpected("cannot start `" + argv[0] + "`" + (cwd.empty() ? "" : " in " + cwd) + ": " +
                           io::error_text(error));
  }

  Outcome outcome;
  const int64_t deadline = timeout_ms > 0 ? steady_ms() + timeout_ms : 0;
  for (int fd : {out[0], err[0]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  bool out_open = true, err_open = true;
  int wait_status = 0;
  for (;;) {
    // The program's end decides; what it left running may keep the pipes open.
    const pid_t ended = ::waitpid(pid, &wait_status, WNOHANG);
    if (ended == pid) {
      // Output written just before the exit may still sit in the pipes, so they are drained once
      // more.
      if (out_open) exec_drain(out[0], outcome.out, outcome.truncated);
      if (err_open) exec_drain(err[0], outcome.err, outcome.truncated);
      break;
    }
    if (deadline > 0 && steady_ms() >= deadline) {
      outcome.timed_out = true;
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    // poll skips negative descriptors, so a closed stream does not wake it again and again.
    pollfd polls[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
    int wait = out_open || err_open ? 50 : 10;
    // The wait is short because an exit need not wake poll when something else holds the pipes
    // open. With 20 ms left, 50 becomes 20; past the deadline it becomes 1.
    if (deadline > 0) wait = static_cast<int>(std::clamp<int64_t>(deadline - steady_ms(), 1, wait));
    if (::poll(polls, 2, wait) < 0 && errno != EINTR) break;
    if (out_open && polls[0].revents) out_open = exec_drain(out[0], outcome.out, outcome.truncated);
    if (err_open && polls[1].revents) err_open = exec_drain(err[0], outcome.err, outcome.truncated);
  }
  ::close(out[0]);
  ::close(err[0]);
  if (!outcome.timed_out) {
    if (WIFEXITED(wait_status)) outcome.code = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) outcome.signal = WTERMSIG(wait_status);
  }
  return outcome;
}

}  // namespace mirvo_core::exec
