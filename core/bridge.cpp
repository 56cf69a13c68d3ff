#include "core/bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <string_view>
#include <thread>

#include "core/log_file.h"
#include "core/paths.h"
#include "core/rpc.h"
#include "core/terminal.h"
#include "src/control/socket_io.h"
#include "support/process.h"

namespace mirvo_core::bridge {

namespace {

namespace io = mirvo_app::control::io;

// A server started here either listens or ends; one that does neither for this long is stuck
// (a loaded machine starts it in well under a second) and is stopped.
constexpr int64_t bridge_start_wait_ms = 60'000;
constexpr size_t bridge_buffer = size_t(256) << 10;

// A server socket of this user, or the errno of the failure.
std::expected<int, int> bridge_try_connect(const std::string& socket) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket.size() >= sizeof addr.sun_path) return std::unexpected(ENAMETOOLONG);
  std::memcpy(addr.sun_path, socket.data(), socket.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno);
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  const int error = rc != 0 ? errno : 0;
  // The folder is private; whoever answers must be this user all the same.
  const std::optional<uid_t> uid = rc == 0 ? io::peer_uid(fd) : std::nullopt;
  if (rc == 0 && (!uid || *uid != ::getuid())) {
    ::close(fd);
    return std::unexpected(EPERM);
  }
  if (rc != 0) {
    ::close(fd);
    return std::unexpected(error);
  }
  return fd;
}

// The server this bridge started: its pid, and a descriptor that turns readable when it ends
// (none where the kernel has no pidfd).
struct StartedServer {
  pid_t pid = -1;
  io::Fd ended;
};

// Starts `mirvo-core server` detached: in a session of its own, reparented away from this
// process, with no descriptor of ours, its errors going to the state folder's core.log.
std::optional<StartedServer> bridge_start_server(const std::string& state_dir) {
  const std::string log = state_dir + "/core.log";
  rotate_log(log, LogFile::default_limit);
  const std::string self = paths::self_exe();
  // The intermediate process names the server over this pair, then stays until this one has
  // taken hold of it: while the intermediate lives, the server's pid cannot be another's.
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
  io::Fd ours(pair[0]);
  io::Fd theirs(pair[1]);
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::setsid();
    const pid_t server = ::fork();
    if (server != 0) {
      ::close(pair[0]);
      if (server > 0 && ::write(pair[1], &server, sizeof server) == sizeof server) {
        char done;
        while (::read(pair[1], &done, 1) < 0 && errno == EINTR) {
        }
      }
      _exit(server < 0 ? 1 : 0);
    }
    const int null = ::open("/dev/null", O_RDWR);
    const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err >= 0 ? err : null, 2);
    ::close_range(3, ~0U, 0);
    if (::chdir("/") != 0) _exit(127);
    char* const argv[] = {const_cast<char*>("mirvo-core"), const_cast<char*>("server"), nullptr};
    ::execv(self.c_str(), argv);
    _exit(127);
  }
  theirs.reset();
  StartedServer started;
  ssize_t n;
  while ((n = ::read(ours.get(), &started.pid, sizeof started.pid)) < 0 && errno == EINTR) {
  }
  if (n == sizeof started.pid && started.pid > 0)
    started.ended = io::Fd(support::process::exit_fd(started.pid));
  else
    started.pid = -1;
  ours.reset();  // lets the intermediate process go
  int status;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (started.pid < 0) return std::nullopt;
  return started;
}

// Whether some server holds the lock: one that runs, or one that is starting.
bool bridge_server_starting() {
  io::Fd lock(::open(paths::lock_path().c_str(), O_RDONLY | O_CLOEXEC));
  return lock && ::flock(lock.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

void bridge_kill(const StartedServer& server) {
#ifdef SYS_pidfd_send_signal
  // Through its pidfd, which never reaches another process that took over the pid.
  if (server.ended) {
    ::syscall(SYS_pidfd_send_signal, server.ended.get(), SIGKILL, nullptr, 0);
    return;
  }
#endif
  ::kill(server.pid, SIGKILL);
}

bool bridge_is_pipe(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// Waits until `fd` is ready for `events` (a descriptor someone else left non-blocking).
void bridge_wait(int fd, short events) {
  pollfd p{fd, events, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

enum class BridgeEnd : uint8_t { Ended, FarSideGone };

// One direction of the relay, blocking until `from` ends: with a pipe on either side the kernel
// moves the bytes itself (one splice per message, nothing copied or held here); otherwise a read
// and a write. Each direction has a thread of its own, so a message costs no more than in a plain
// copy between two descriptors.
BridgeEnd bridge_pump(int from, int to) {
  bool spliced = bridge_is_pipe(from);
  char buffer[65536];
  for (;;) {
    ssize_t n;
    if (spliced) {
      n = ::splice(from, nullptr, to, nullptr, bridge_buffer, SPLICE_F_MOVE);
      if (n < 0 && errno == EINVAL) {  // these two cannot be spliced: copy instead
        spliced = false;
        continue;
      }
      if (n < 0 && errno == EAGAIN) {  // the near side is empty, or the far side full
        bridge_wait(from, POLLIN);
        bridge_wait(to, POLLOUT);
        continue;
      }
    } else {
      n = ::read(from, buffer, sizeof buffer);
      if (n < 0 && errno == EAGAIN) {
        bridge_wait(from, POLLIN);
        continue;
      }
      for (ssize_t at = 0; n > 0 && at < n;) {
        const ssize_t w = ::write(to, buffer + at, static_cast<size_t>(n - at));
        if (w > 0) {
          at += w;
        } else if (w < 0 && errno == EAGAIN) {
          bridge_wait(to, POLLOUT);
        } else if (!(w < 0 && errno == EINTR)) {
          return BridgeEnd::FarSideGone;
        }
      }
    }
    if (n == 0) return BridgeEnd::Ended;
    if (n < 0 && errno != EINTR) return errno == EPIPE || errno == ECONNRESET ? BridgeEnd::FarSideGone : BridgeEnd::Ended;
  }
}

int bridge_relay(int socket) {
  // Up: the client's bytes to the server; when the client is done, the server learns it. When
  // the server cannot take them any more, the way down is cut too.
  std::atomic<bool> server_gone = false;
  std::thread([socket, &server_gone] {
    const BridgeEnd end = bridge_pump(STDIN_FILENO, socket);
    if (end == BridgeEnd::FarSideGone) server_gone = true;
    ::shutdown(socket, end == BridgeEnd::FarSideGone ? SHUT_RDWR : SHUT_WR);
  }).detach();
  // Down: the server's bytes to the client, until the server closes or the client is gone (the
  // thread above may still wait on the client's input; the process ends all the same).
  bridge_pump(socket, STDOUT_FILENO);
  return server_gone ? 1 : 0;
}

}  // namespace

std::expected<int, std::string> connect_or_start() {
  const std::string socket = paths::socket_path();
  const std::string folder = paths::runtime_dir();
  if (auto made = paths::make_private(folder); !made) return std::unexpected(made.error());
  const auto refused = [&socket](int error) -> std::optional<std::string> {
    if (error == EPERM) return socket + " is served by another user";
    if (error != ENOENT && error != ECONNREFUSED) return "cannot connect to " + socket + ": " + io::error_text(error);
    return std::nullopt;
  };
  auto first = bridge_try_connect(socket);
  if (first) return *first;
  if (auto why = refused(first.error())) return std::unexpected(*why);

  // A server puts its socket in place once it listens: watch the folder for that, then start
  // one (another bridge may be starting one at the same time; whichever wins serves both).
  io::Fd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!watch || ::inotify_add_watch(watch.get(), folder.c_str(), IN_MOVED_TO | IN_CREATE) < 0)
    return std::unexpected("cannot watch " + folder + ": " + io::error_text(errno));
  if (auto again = bridge_try_connect(socket)) return *again;
  const std::string state = paths::state_dir();
  if (auto made = paths::make_private(state); !made) return std::unexpected(made.error());
  std::optional<StartedServer> server = bridge_start_server(state);
  if (!server) return std::unexpected("cannot start the mirvo-core server; its log is " + state + "/core.log");
  const std::string see_log = "; its log is " + state + "/core.log";
  const int64_t deadline = steady_ms() + bridge_start_wait_ms;
  bool ours_ended = false;
  for (;;) {
    auto fd = bridge_try_connect(socket);
    if (fd) return *fd;
    if (auto why = refused(fd.error())) return std::unexpected(*why);
    // Ours may have lost the race to another bridge's server, which then is about to listen.
    if (ours_ended && !bridge_server_starting())
      return std::unexpected("the mirvo-core server ended before it listened" + see_log);
    // Something appeared in the folder (the socket, perhaps), or the server ended.
    const int64_t left = deadline - steady_ms();
    pollfd p[2] = {{watch.get(), POLLIN, 0}, {ours_ended ? -1 : server->ended.get(), POLLIN, 0}};
    if (left <= 0 || ::poll(p, 2, static_cast<int>(left)) == 0) break;
    if (p[1].revents & (POLLIN | POLLHUP)) ours_ended = true;
    alignas(inotify_event) char events[4096];
    while (::read(watch.get(), events, sizeof events) > 0) {
    }
  }
  // Stuck before listening: it is stopped rather than left behind.
  if (!ours_ended) bridge_kill(*server);
  return std::unexpected("the mirvo-core server did not listen within " + std::to_string(bridge_start_wait_ms / 1000) +
                         " s" + see_log);
}

int run() {
  ::signal(SIGPIPE, SIG_IGN);
  auto socket = connect_or_start();
  if (!socket) {
    // The client waits for one line: answer its hello with the reason.
    const std::string line =
        rpc::error_reply(0, rpc::Failure{"cannot reach the mirvo-core server: " + socket.error(), "unavailable", "", rpc::refused}) + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
    std::fprintf(stderr, "mirvo-core: %s\n", socket.error().c_str());
    return 1;
  }
  return bridge_relay(*socket);
}

}  // namespace mirvo_core::bridge
