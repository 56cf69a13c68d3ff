// Starts a core server for a test, as a child of the test's own (stopped by its process id), and
// waits for the event that says it serves: its socket moved into place. Only a generous bound
// fails a start, so a start slowed by a loaded machine is waited for, not taken for a failure.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <filesystem>
#include <string>

#include "support/channel.h"
#include "support/process.h"

namespace mirvo_test {

// How long a test waits for the core to start or to answer its hello: a bound for a broken run
// only; a healthy start under load takes a fraction of it.
inline constexpr int64_t core_start_bound_ms = 120'000;

// The inode of the socket at `path`; 0 when there is none.
inline ino_t core_socket_inode(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) ? st.st_ino : 0;
}

// Runs `program server` with this process's environment (which names the server's folders) and
// returns its pid once `socket` (in the runtime folder `folder`) is a new socket: the server moves
// it there once it listens. The error says why not: the server ended, or the bound passed.
inline std::expected<pid_t, std::string> start_core_server(const std::string& program, const std::string& folder,
                                                           const std::string& socket) {
  // The folder is made as the server makes it, so that it can be watched from the start.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  ::chmod(folder.c_str(), 0700);
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CREATE) < 0) {
    if (watch >= 0) ::close(watch);
    return std::unexpected("cannot watch " + folder);
  }
  const ino_t before = core_socket_inode(socket);  // one left by a server that is gone
  support::process::Options options;
  options.out = support::process::Stdio::Null;
  options.err = support::process::Stdio::Inherit;  // what the sanitizers report shows in the test
  auto child = support::process::spawn({program, "server"}, options);
  if (!child) {
    ::close(watch);
    return std::unexpected("cannot run " + program + ": " + child.error().detailed());
  }
  const int ended = support::process::exit_fd(child->pid);
  const int64_t deadline = support::monotonic_ns() / 1'000'000 + core_start_bound_ms;
  std::string failure;
  for (;;) {
    const ino_t now = core_socket_inode(socket);
    if (now != 0 && now != before) break;
    const int64_t left = deadline - support::monotonic_ns() / 1'000'000;
    if (left <= 0) {
      failure = "the core server did not listen within " + std::to_string(core_start_bound_ms) + " ms";
      break;
    }
    pollfd polls[2] = {{watch, POLLIN, 0}, {ended, POLLIN, 0}};
    if (::poll(polls, ended >= 0 ? 2 : 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      failure = "cannot wait for the core server";
      break;
    }
    if (polls[1].revents & POLLIN) {
      failure = "the core server ended before it listened";
      break;
    }
    alignas(inotify_event) char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
  }
  ::close(watch);
  if (ended >= 0) ::close(ended);
  if (!failure.empty()) {
    support::process::kill_and_reap(child->pid);
    return std::unexpected(failure);
  }
  return child->pid;
}

}  // namespace mirvo_test
