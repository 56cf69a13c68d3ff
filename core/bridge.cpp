#include "core/bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/log_file.h"
#include "core/paths.h"
#include "core/rpc.h"
#include "core/terminal.h"
#include "src/control/socket_io.h"
#include "src/mrc/io.h"

namespace mirvo_core::bridge {

namespace {

namespace io = mirvo_app::control::io;

constexpr int64_t bridge_start_wait_ms = 5000;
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

// Starts `mirvo-core server` detached: in a session of its own, reparented away from this
// process, with no descriptor of ours, its errors going to the state folder's core.log.
void bridge_start_server(const std::string& state_dir) {
  const std::string log = state_dir + "/core.log";
  rotate_log(log, LogFile::default_limit);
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

bool bridge_is_pipe(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// One direction of the relay. When one side is a pipe the kernel moves the bytes itself
// (splice) and none wait here: what the far side cannot take yet stays in the near one.
// Otherwise they pass through a buffer, written as soon as they are read.
struct BridgePipe {
  enum class Moved : uint8_t { Some, Waiting, Ended, Gone };

  int from;
  int to;
  bool splice;
  std::string buffer;
  size_t begin = 0;
  bool ended = false;     // `from` reached its end
  bool blocked = false;   // `to` takes nothing now: wait until it is writable

  // Moves what is there now. Gone: `to` is closed.
  Moved move() {
    if (!splice) return copy();
    const ssize_t n = ::splice(from, nullptr, to, nullptr, bridge_buffer, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (n > 0) return Moved::Some;
    if (n == 0) {
      ended = true;
      return Moved::Ended;
    }
    if (errno == EINTR) return Moved::Waiting;
    if (errno == EAGAIN) {
      // Either nothing came after all, or the far side is full.
      pollfd p{to, POLLOUT, 0};
      blocked = ::poll(&p, 1, 0) == 0;
      return Moved::Waiting;
    }
    if (errno == EINVAL) {  // these two descriptors cannot be spliced: copy instead
      splice = false;
      return copy();
    }
    return errno == EPIPE || errno == ECONNRESET ? Moved::Gone : (ended = true, Moved::Ended);
  }

  // The buffered way: write what waits, then read and write at once.
  Moved copy() {
    if (begin < buffer.size() && !flush()) return Moved::Gone;
    if (blocked) return Moved::Waiting;
    char chunk[65536];
    const ssize_t n = ::read(from, chunk, sizeof chunk);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      ended = true;
      return Moved::Ended;
    }
    if (n < 0) return Moved::Waiting;
    buffer.assign(chunk, static_cast<size_t>(n));
    begin = 0;
    return flush() ? Moved::Some : Moved::Gone;
  }

  // False when `to` is gone.
  bool flush() {
    while (begin < buffer.size()) {
      const ssize_t n = ::write(to, buffer.data() + begin, buffer.size() - begin);
      if (n > 0) {
        begin += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        blocked = true;
        return true;
      } else {
        return false;
      }
    }
    buffer.clear();
    begin = 0;
    blocked = false;
    return true;
  }

  // What to wait for: the far side's room while it is full, else the near side's bytes.
  short wait_for(int fd) const {
    if (blocked) return fd == to ? POLLOUT : 0;
    return fd == from && !ended ? POLLIN : 0;
  }
};

int bridge_relay(int socket) {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, socket}) mirvo_app::mrc::set_nonblocking(fd);
  BridgePipe up{STDIN_FILENO, socket, bridge_is_pipe(STDIN_FILENO)};
  BridgePipe down{socket, STDOUT_FILENO, bridge_is_pipe(STDOUT_FILENO)};
  bool shut = false;
  for (;;) {
    // The client is done: the server learns it once everything the client sent is passed on.
    if (up.ended && !up.blocked && !shut) {
      ::shutdown(socket, SHUT_WR);
      shut = true;
    }
    if (down.ended && !down.blocked) return 0;
    pollfd polls[3] = {{STDIN_FILENO, 0, 0}, {socket, 0, 0}, {STDOUT_FILENO, 0, 0}};
    for (pollfd& p : polls) p.events = static_cast<short>(up.wait_for(p.fd) | down.wait_for(p.fd));
    if (::poll(polls, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    const auto ready = [&polls](int fd, short events) {
      for (const pollfd& p : polls)
        if (p.fd == fd && (p.events & events) && p.revents) return true;
      return false;
    };
    // A side that became writable takes what waits for it first.
    if (ready(socket, POLLOUT)) up.blocked = false;
    if (ready(STDOUT_FILENO, POLLOUT)) down.blocked = false;
    if (ready(STDIN_FILENO, POLLIN) || (!up.blocked && ready(socket, POLLOUT))) {
      if (up.move() == BridgePipe::Moved::Gone) return 1;  // the server went away
    }
    if (ready(socket, POLLIN) || (!down.blocked && ready(STDOUT_FILENO, POLLOUT))) {
      if (down.move() == BridgePipe::Moved::Gone) return 0;  // the client went away
    }
  }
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
  bridge_start_server(state);
  const int64_t deadline = steady_ms() + bridge_start_wait_ms;
  for (;;) {
    auto fd = bridge_try_connect(socket);
    if (fd) return *fd;
    if (auto why = refused(fd.error())) return std::unexpected(*why);
    // Something appeared in the folder: the socket, perhaps.
    const int64_t left = deadline - steady_ms();
    pollfd p{watch.get(), POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) break;
    alignas(inotify_event) char events[4096];
    while (::read(watch.get(), events, sizeof events) > 0) {
    }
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
