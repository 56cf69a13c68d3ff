#include "core/bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/paths.h"
#include "core/rpc.h"
#include "src/control/socket_io.h"
#include "src/mrc/io.h"

namespace mirvo_core::bridge {

namespace {

namespace io = mirvo_app::control::io;

constexpr int64_t bridge_start_wait_ms = 5000;
constexpr size_t bridge_buffer = size_t(256) << 10;
// The server's log is started afresh beyond this size (the previous one kept as core.log.old).
constexpr off_t bridge_log_limit = off_t(1) << 20;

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

// Starts `mirvo-core server` detached: in a session of its own, reparented away from this
// process, with no descriptor of ours, its errors going to the state folder's core.log.
void bridge_start_server(const std::string& state_dir) {
  const std::string log = state_dir + "/core.log";
  struct stat st{};
  if (::stat(log.c_str(), &st) == 0 && st.st_size > bridge_log_limit) ::rename(log.c_str(), (log + ".old").c_str());
  const std::string self = paths::self_exe();
  const pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    ::setsid();
    const pid_t server = ::fork();
    if (server != 0) _exit(server < 0 ? 1 : 0);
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
  int status;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// One direction of the relay: bytes read from one descriptor wait here until the other takes them.
struct BridgePipe {
  int from;
  int to;
  std::string buffer;
  size_t begin = 0;
  bool ended = false;  // `from` reached its end

  bool want_read() const { return !ended && buffer.size() - begin < bridge_buffer; }
  bool want_write() const { return begin < buffer.size(); }

  // False when `from` failed.
  bool read_some() {
    char chunk[65536];
    const ssize_t n = ::read(from, chunk, sizeof chunk);
    if (n > 0) {
      if (begin > 0 && begin == buffer.size()) buffer.clear(), begin = 0;
      buffer.append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      ended = true;
    } else if (errno != EINTR && errno != EAGAIN) {
      ended = true;
      return false;
    }
    return true;
  }

  // False when `to` is gone.
  bool write_some() {
    const ssize_t n = ::write(to, buffer.data() + begin, buffer.size() - begin);
    if (n > 0) {
      begin += static_cast<size_t>(n);
      if (begin == buffer.size()) buffer.clear(), begin = 0;
      return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
  }
};

int bridge_relay(int socket) {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, socket}) mirvo_app::mrc::set_nonblocking(fd);
  BridgePipe up{STDIN_FILENO, socket, {}};
  BridgePipe down{socket, STDOUT_FILENO, {}};
  bool shut = false;
  for (;;) {
    // The client is done: the server learns it once everything the client sent is passed on.
    if (up.ended && !up.want_write() && !shut) {
      ::shutdown(socket, SHUT_WR);
      shut = true;
    }
    if (down.ended && !down.want_write()) return 0;
    pollfd polls[4];
    int count = 0;
    const auto add = [&](int fd, short events) {
      polls[count] = {fd, events, 0};
      return count++;
    };
    const int up_in = up.want_read() ? add(STDIN_FILENO, POLLIN) : -1;
    const int up_out = up.want_write() ? add(socket, POLLOUT) : -1;
    const int down_in = down.want_read() ? add(socket, POLLIN) : -1;
    const int down_out = down.want_write() ? add(STDOUT_FILENO, POLLOUT) : -1;
    if (::poll(polls, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    const auto ready = [&](int i) { return i >= 0 && polls[i].revents != 0; };
    if (ready(up_in)) up.read_some();
    if (ready(up_out) && !up.write_some()) return 1;     // the server went away
    if (ready(down_in) && !down.read_some()) down.ended = true;
    if (ready(down_out) && !down.write_some()) return 0;  // the client went away
  }
}

}  // namespace

std::expected<int, std::string> connect_or_start() {
  const std::string socket = paths::socket_path();
  if (auto made = paths::make_private(paths::runtime_dir()); !made) return std::unexpected(made.error());
  auto first = bridge_try_connect(socket);
  if (first) return *first;
  if (first.error() == EPERM) return std::unexpected(socket + " is served by another user");
  if (first.error() != ENOENT && first.error() != ECONNREFUSED)
    return std::unexpected("cannot connect to " + socket + ": " + io::error_text(first.error()));

  const std::string state = paths::state_dir();
  if (auto made = paths::make_private(state); !made) return std::unexpected(made.error());
  bridge_start_server(state);
  for (int waited = 0; waited < bridge_start_wait_ms; waited += 10) {
    auto fd = bridge_try_connect(socket);
    if (fd) return *fd;
    if (fd.error() == EPERM) return std::unexpected(socket + " is served by another user");
    ::usleep(10'000);
  }
  return std::unexpected("the mirvo-core server did not start; its log is " + state + "/core.log");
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
  // Standard input and output may be shared with others (a terminal): their flags are put back.
  const int in_flags = ::fcntl(STDIN_FILENO, F_GETFL);
  const int out_flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  const int status = bridge_relay(*socket);
  if (in_flags >= 0) ::fcntl(STDIN_FILENO, F_SETFL, in_flags);
  if (out_flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, out_flags);
  ::close(*socket);
  return status;
}

}  // namespace mirvo_core::bridge
