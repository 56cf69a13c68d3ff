/*
 * Starts programs with posix_spawn, connects their standard streams, and waits for them or kills
 * them. spawn() hands the caller a pid to reap and the open pipe ends to close. run() does the
 * whole round itself: it spawns, drains both outputs through poll, then reaps the child, with one
 * deadline over all of it. Failures come back as Error values, and descriptors are set to -1 once
 * closed, so the cleanup paths may overlap.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/channel.h"

extern char** environ;

namespace support::process {

namespace {

// posix_spawn's file actions and attributes, released however spawn returns.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Wires one standard stream of the child; for a pipe, `ours` gets this process's end.
int wire_stdio(SpawnSetup& setup, Stdio how, int target, int& ours, int& theirs) {
  // Returns 0 or an errno code, as the posix_spawn calls do. Both pipe ends are stored before the
  // last step that can fail, so spawn() can close them.
  switch (how) {
    case Stdio::Inherit:
      return 0;
    case Stdio::Null:
      return posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", O_RDWR, 0);
    case Stdio::Pipe: {
      int fds[2];
      // Close-on-exec keeps both original ends out of the new program; only the copy made by dup2
      // stays open there. An inherited writing end would keep the child's input from ever reaching
      // its end.
      if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
      // fds[0] reads, fds[1] writes: the child reads its input and writes its outputs.
      ours = target == STDIN_FILENO ? fds[1] : fds[0];
      theirs = target == STDIN_FILENO ? fds[0] : fds[1];
      return posix_spawn_file_actions_adddup2(&setup.actions, theirs, target);
    }
  }
  return 0;
}

// This process's environment (when `inherit`) with `extra` set on top, as NAME=value texts.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& extra,
                                           bool inherit) {
  std::vector<std::string> out;
  for (char** e = environ; inherit && e && *e; ++e) {
    std::string_view entry(*e);
    // An inherited variable is dropped when `extra` names it, so with PATH in `extra` only the new
    // PATH is passed on.
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : extra) replaced = replaced || key == name;
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [key, value] : extra) out.push_back(key + "=" + value);
  return out;
}

// The pointers lead into `texts`, which must outlive them and stay unchanged. The closing null
// marks the end of the list for exec.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::expected<Child, Error> spawn(const std::vector<std::string>& argv, const Options& options) {
  if (argv.empty()) return std::unexpected(Error::os(EINVAL));
  SpawnSetup setup;
  Child child;
  int theirs[3] = {-1, -1, -1};
  auto fail = [&](int code) -> std::expected<Child, Error> {
    for (int& fd : theirs) close_fd(fd);
    close_pipes(child);
    return std::unexpected(Error::os(code));
  };
  // The first failure skips the remaining steps, and fail() closes whatever was opened until then.
  int rc = wire_stdio(setup, options.in, STDIN_FILENO, child.in, theirs[0]);
  if (rc == 0) rc = wire_stdio(setup, options.out, STDOUT_FILENO, child.out, theirs[1]);
  if (rc == 0) rc = wire_stdio(setup, options.err, STDERR_FILENO, child.err, theirs[2]);
  if (rc == 0 && !options.cwd.empty()) rc = posix_spawn_file_actions_addchdir_np(&setup.actions, options.cwd.c_str());
  if (rc != 0) return fail(rc);

  // A blocked signal mask and an ignored SIGPIPE would both survive exec, so the child gets an
  // empty mask and the default SIGPIPE action.
  sigset_t none, pipe_signal;
  sigemptyset(&none);
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &pipe_signal);
  if (options.own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group numbered like the child's own pid, which is what lets
    // kill_and_reap() address it as -pid.
    posix_spawnattr_setpgroup(&setup.attr, 0);
  }
  posix_spawnattr_setflags(&setup.attr, flags);

  std::vector<std::string> args = argv;
  std::vector<char*> c_args = c_strings(args);
  std::vector<std::string> env;
  std::vector<char*> c_env;
  const bool own_env = !options.env.empty() || !options.inherit_env;
  if (own_env) {
    env = child_environment(options.env, options.inherit_env);
    c_env = c_strings(env);
  }
  char* const* envp = own_env ? c_env.data() : environ;
  const bool search = argv[0].find('/') == std::string::npos;
  rc = search ? ::posix_spawnp(&child.pid, c_args[0], &setup.actions, &setup.attr, c_args.data(), envp)
              : ::posix_spawn(&child.pid, c_args[0], &setup.actions, &setup.attr, c_args.data(), envp);
  if (rc != 0) return fail(rc);
  // The child has its own copies now. If this process kept the writing end of an output pipe,
  // reading it would never reach the end.
  for (int& fd : theirs) close_fd(fd);
  return child;
}

void close_pipes(Child& child) {
  close_fd(child.in);
  close_fd(child.out);
  close_fd(child.err);
}

void kill_and_reap(pid_t pid, bool group) {
  // kill() gives 0 and negative numbers a wider meaning, whole groups or nearly every process, so
  // they must not get through. `group` is right only for a child started with own_group.
  if (pid <= 0) return;
  ::kill(group ? -pid : pid, SIGKILL);
  wait(pid);
}

bool Exit::success() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

Exit wait(pid_t pid) {
  Exit exit;
  while (::waitpid(pid, &exit.status, 0) < 0 && errno == EINTR) {
  }
  return exit;
}

// The descriptor becomes readable when the process ends, so poll can wait for it with a time
// limit. The caller closes it; -1 means there is none.
int exit_fd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// An empty optional means the time ran out and the child is still to be reaped. The child is
// checked before the clock, so a timeout of 0 still takes one look.
std::expected<std::optional<Exit>, Error> wait_for(pid_t pid, int64_t timeout_ms) {
  const int64_t deadline = monotonic_ns() + timeout_ms * 1'000'000;
  const int fd = exit_fd(pid);
  for (;;) {
    Exit exit;
    const pid_t done = ::waitpid(pid, &exit.status, WNOHANG);
    if (done == pid) {
      if (fd >= 0) ::close(fd);
      return exit;
    }
    if (done < 0 && errno != EINTR) {
      const int code = errno;
      if (fd >= 0) ::close(fd);
      return std::unexpected(Error::os(code));
    }
    // Rounded up, so 400000 ns left counts as 1 ms and the wait does not give up early.
    const int64_t left_ms = (deadline - monotonic_ns() + 999'999) / 1'000'000;
    if (left_ms <= 0) {
      if (fd >= 0) ::close(fd);
      return std::optional<Exit>();
    }
    // Sleeps until the child ends; without a pidfd, looks again every 25 ms.
    pollfd p{fd, POLLIN, 0};
    if (fd >= 0) ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left_ms, 60'000)));
    else ::poll(nullptr, 0, static_cast<int>(std::min<int64_t>(left_ms, 25)));
  }
}

std::expected<Output, Error> run(const std::vector<std::string>& argv, const Options& options, size_t max_output,
                                 int64_t timeout_ms) {
  auto started = spawn(argv, options);
  if (!started) return std::unexpected(Error::with(started.error().message(), RunFailure::start));
  Child child = *started;
  // The child gets no input from here; closing a piped input at once lets it read the end instead
  // of waiting.
  close_fd(child.in);
  const int64_t deadline = timeout_ms < 0 ? -1 : support::monotonic_ns() / 1'000'000 + timeout_ms;
  auto left_ms = [&]() -> int64_t {
    // A passed deadline is held at 0, since a negative result stands for no limit and would make
    // poll wait forever.
    return deadline < 0 ? -1 : std::max<int64_t>(0, deadline - support::monotonic_ns() / 1'000'000);
  };
  auto timed_out = [&]() -> std::expected<Output, Error> {
    close_pipes(child);
    kill_and_reap(child.pid, options.own_group);
    return std::unexpected(Error::with("timed out after " + std::to_string(timeout_ms) + " ms", RunFailure::timeout));
  };
  Output output;
  // Pointers to the Child's own fields, so closing a stream below also sets the -1 that the loop
  // condition looks for.
  int* fds[2] = {&child.out, &child.err};
  std::string* sinks[2] = {&output.out, &output.err};
  char buffer[16384];
  // Both outputs are drained together: a child blocked on a full error pipe would never finish the
  // output being read.
  while (child.out >= 0 || child.err >= 0) {
    pollfd polls[2];
    nfds_t count = 0;
    int which[2];
    for (int i = 0; i < 2; ++i)
      if (*fds[i] >= 0) {
        polls[count] = {*fds[i], POLLIN, 0};
        // Open streams are packed to the front of `polls`, and `which` leads from a slot back to
        // its stream. With only the error output open, slot 0 stands for stream 1.
        which[count++] = i;
      }
    const int64_t wait_ms = left_ms();
    if (wait_ms == 0) return timed_out();
    const int ready = ::poll(polls, count, wait_ms < 0 ? -1 : static_cast<int>(std::min<int64_t>(wait_ms, 1 << 30)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t k = 0; k < count; ++k) {
      // A hang-up also sets revents; the read then returns what is left and finally 0, which
      // closes the stream.
      if (polls[k].revents == 0) continue;
      const int i = which[k];
      const ssize_t n = ::read(*fds[i], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close_fd(*fds[i]);
        continue;
      }
      // With a limit of 10 and 8 bytes held, a read of 5 keeps 2 and marks the output truncated.
      // Reading goes on past the limit, so the child does not block on a full pipe.
      const size_t room = max_output - std::min(max_output, sinks[i]->size());
      if (static_cast<size_t>(n) > room) output.truncated = true;
      sinks[i]->append(buffer, std::min(room, static_cast<size_t>(n)));
    }
  }
  close_pipes(child);
  if (deadline >= 0) {
    // The outputs closed; the program may still run (it closed them itself).
    auto ended = wait_for(child.pid, left_ms());
    if (!ended) {
      kill_and_reap(child.pid, options.own_group);
      return std::unexpected(Error::with(ended.error().message(), RunFailure::wait));
    }
    if (!*ended) return timed_out();
    output.exit = **ended;
    return output;
  }
  output.exit = wait(child.pid);
  return output;
}

}  // namespace support::process
