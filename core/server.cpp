/*
 * Opens a locked, private Unix socket and runs the loop that turns epoll events into work for
 * clients, signals, the timer and terminals. A client's bytes gather in its input buffer, are cut
 * into one hello line and then frames, and go on to a method, a terminal or the event hub; what is
 * sent back passes through queue and flush_out. Handlers only mark a connection closing or dead.
 * finish_turn then resumes held clients, removes dead ones, sends events and sets the timer, in
 * that order. run needs a server that open returned.
 */
#include "core/server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/paths.h"
#include "core/version.h"
#include "src/control/socket_io.h"
#include "src/mrc/wire.h"
#include "support/log.h"

namespace mirvo_core {

namespace json = support::json;
namespace wire = mirvo_app::mrc::wire;

namespace {

constexpr const char* server_log = "mirvo_core::server";

// What an epoll event belongs to: the kind in the top byte, an id below it.
enum : uint64_t { token_listener = 1, token_signals = 2, token_timer = 3, token_client = 4, token_terminal = 5 };
// Kind 4 with id 7 becomes 4 << 56 | 7, which run takes apart again with a shift and a mask. Ids
// must stay below 2^56 or they would run into the kind.
constexpr uint64_t server_token(uint64_t kind, uint64_t id) { return kind << 56 | id; }

std::string server_errno_text(int error) { return mirvo_app::control::io::error_text(error); }

// The socket's folder part.
std::string server_folder_of(const std::string& path) {
  // "/run/x/core.sock" gives "/run/x"; "/core.sock" gives "/", because its only slash is the root
  // itself.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

const std::vector<std::string_view>& Server::methods() {
  static const std::vector<std::string_view> names = {
      "terminal.run",  "terminal.list", "terminal.kill",  "terminal.label",   "terminal.attach",
      "terminal.keep", "doc.get",       "doc.set",        "events.subscribe", "terminal.get",
      "terminal.read", "machine.list",  "server.status",
  };
  return names;
}

Server::Server(ServerOptions options) : options_(std::move(options)) {}

std::expected<std::unique_ptr<Server>, support::Error> Server::open(ServerOptions options) {
  // Each early return below destroys this half-built server. The destructor closes only
  // descriptors that are 0 or above and leaves the socket path alone while socket_inode_ is 0, so
  // a start that loses the lock does not remove the running server's socket.
  std::unique_ptr<Server> server(new Server(std::move(options)));
  Server& s = *server;
  const auto fail = [](std::string message) { return std::unexpected(support::Error(std::move(message))); };

  for (const std::string& folder : {server_folder_of(s.options_.socket_path), s.options_.state_dir})
    if (auto made = paths::make_private(folder); !made) return fail(made.error());

  // One server per socket: the lock is held for the server's life and names its process.
  s.lock_fd_ = ::open(s.options_.lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (s.lock_fd_ < 0) return fail("cannot open " + s.options_.lock_path + ": " + server_errno_text(errno));
  // The kernel drops this lock when the process ends, however it ends, so a lock file left on disk
  // does not keep a new server out. LOCK_NB makes a held lock fail at once with EWOULDBLOCK
  // instead of waiting for it.
  if (::flock(s.lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return fail("another mirvo-core server is running for " + s.options_.socket_path);
    return fail("cannot lock " + s.options_.lock_path + ": " + server_errno_text(errno));
  }
  // The pid is written only after the lock is won, so a refused start leaves the holder's pid in
  // place. Without the truncation a shorter pid would leave old digits behind: 99 written over
  // 12345 would be followed by a line reading 45. A failure here is only logged, as the lock does
  // not depend on the text.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(s.lock_fd_, 0) != 0 || ::pwrite(s.lock_fd_, pid.data(), pid.size(), 0) < 0)
    MIRVO_WARN(server_log, "cannot write the server's pid into {}", s.options_.lock_path);

  // The socket is made under a name of its own and moved into place once it listens, so whoever
  // sees it appear can connect at once (a bridge that started the server waits for that), and
  // whatever socket was left at the path by a server that is gone is replaced.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string fresh = s.options_.socket_path + "." + std::to_string(::getpid());
  // The length that counts is that of the temporary name, which is longer than the socket path by
  // a dot and the pid. Equality is refused too, because the last byte of sun_path must stay zero
  // to end the copied name.
  if (fresh.size() >= sizeof addr.sun_path) return fail("the socket path is too long: " + s.options_.socket_path);
  std::memcpy(addr.sun_path, fresh.data(), fresh.size());
  ::unlink(fresh.c_str());
  s.listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s.listener_ < 0) return fail("cannot make a socket: " + server_errno_text(errno));
  // bind creates the socket file with the mode the mask leaves, so the mask has to be tight before
  // the call; a chmod alone would leave a moment in which others could connect. The mask belongs
  // to the whole process and is put back right after.
  const mode_t old_mask = ::umask(077);
  const int bound = ::bind(s.listener_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  const int bind_error = errno;
  ::umask(old_mask);
  if (bound != 0) return fail("cannot bind " + fresh + ": " + server_errno_text(bind_error));
  ::chmod(fresh.c_str(), 0600);
  // The backlog the system allows at most (it cuts larger numbers down to its own maximum).
  if (::listen(s.listener_, std::numeric_limits<int>::max()) != 0 ||
      ::rename(fresh.c_str(), s.options_.socket_path.c_str()) != 0) {
    // Kept before the unlink, which may set errno itself.
    const int error = errno;
    ::unlink(fresh.c_str());
    return fail("cannot serve on " + s.options_.socket_path + ": " + server_errno_text(error));
  }
  // The rename keeps the inode, so this number identifies the socket made above. The destructor
  // compares it to tell this socket from one that has since taken its place. If stat fails the
  // number stays 0 and the path is left alone on exit.
  struct stat st{};
  if (::stat(s.options_.socket_path.c_str(), &st) == 0) s.socket_inode_ = st.st_ino;

  // Children and stop requests arrive through the loop; hang-ups and broken pipes are ignored.
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  // A signalfd delivers only signals that are blocked; unblocked, SIGTERM and SIGINT would end the
  // process by their default action before the loop saw them. The blocked mask carries over to
  // forked children and through exec.
  sigset_t handled;
  sigemptyset(&handled);
  sigaddset(&handled, SIGCHLD);
  sigaddset(&handled, SIGTERM);
  sigaddset(&handled, SIGINT);
  ::sigprocmask(SIG_BLOCK, &handled, nullptr);
  s.signals_ = ::signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC);
  s.timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  s.epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (s.signals_ < 0 || s.timer_ < 0 || s.epoll_ < 0) return fail("cannot set up the event loop: " + server_errno_text(errno));
  s.watch(s.listener_, EPOLLIN, server_token(token_listener, 0), true);
  s.watch(s.signals_, EPOLLIN, server_token(token_signals, 0), true);
  s.watch(s.timer_, EPOLLIN, server_token(token_timer, 0), true);

  s.docs_ = std::make_unique<DocStore>(s.options_.state_dir + "/docs.json");
  s.started_ms_ = wall_ms();
  MIRVO_INFO(server_log, "mirvo-core {} serving {} (pid {})", version(), s.options_.socket_path, ::getpid());
  return server;
}

Server::~Server() {
  for (auto& [id, c] : connections_) ::close(c->fd);
  for (auto& [serial, t] : terminals_)
    if (t->master >= 0) ::close(t->master);
  for (int fd : {epoll_, listener_, signals_, timer_})
    if (fd >= 0) ::close(fd);
  // The socket is removed only while it is still ours.
  struct stat st{};
  if (socket_inode_ != 0 && ::stat(options_.socket_path.c_str(), &st) == 0 && st.st_ino == socket_inode_)
    ::unlink(options_.socket_path.c_str());
  // The lock goes last. Another server needs it before it can put its own socket at the path, so
  // while it is held no new socket can slip in between the inode check above and the unlink.
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

// The given events replace the whole set watched before; they are not added to it. Watching is
// level-triggered, so a descriptor that is left partly read is reported again on the next turn,
// which on_readable relies on. add must be true only for a descriptor that is not in the epoll set
// yet.
void Server::watch(int fd, uint32_t events, uint64_t token, bool add) {
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = token;
  if (::epoll_ctl(epoll_, add ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &ev) != 0)
    MIRVO_ERROR(server_log, "cannot watch descriptor {}: {}", fd, server_errno_text(errno));
}

void Server::unwatch(int fd) { ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr); }

void Server::run() {
  epoll_event events[64];
  while (!stopping_) {
    // The wait has no limit of its own because every deadline is kept by the timer descriptor,
    // which arm_timer sets at the end of each turn. Before the first turn nothing is due.
    const int n = ::epoll_wait(epoll_, events, 64, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      MIRVO_ERROR(server_log, "the event loop failed: {}", server_errno_text(errno));
      break;
    }
    for (int i = 0; i < n; ++i) {
      const uint64_t token = events[i].data.u64;
      const uint64_t id = token & ((uint64_t(1) << 56) - 1);
      switch (token >> 56) {
        case token_listener: accept_clients(); break;
        case token_signals: on_signal(); break;
        case token_timer: on_timer(); break;
        case token_client:
          // An earlier event of the same batch may have marked this client dead, so it is looked
          // up by id and checked again. Ids are counted upwards and not reused, so a late event
          // cannot hit a newer connection.
          if (Connection* c = connection(id); c && !c->dead) {
            // Hang-ups and errors go to the read path as well, since the read there reports the
            // end or the error and starts the closing.
            if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) on_readable(*c);
            if (!c->dead && (events[i].events & EPOLLOUT)) on_writable(*c);
          }
          break;
        case token_terminal:
          if (auto it = terminals_.find(id); it != terminals_.end()) on_terminal_io(*it->second, events[i].events);
          break;
      }
    }
    // Dead connections are erased only here, after the whole batch, so references held by the
    // handlers above stay valid while they run.
    finish_turn();
  }

  // Stopping: every terminal ends; its views are told so.
  MIRVO_INFO(server_log, "stopping; ending {} terminal(s)", terminals_.size());
  for (auto& [serial, t] : terminals_) {
    if (t->state != Terminal::State::Live) continue;
    kill_terminal(*t, SIGHUP);
    t->reason = "finished";
    finish(*t);
  }
  // finish_turn no longer runs once the loop has ended, so events published by the endings above
  // need this extra flush.
  flush_events();
  // A short, bounded wait for the clients to take what is queued for them.
  const int64_t deadline = steady_ms() + 1000;
  for (auto& [id, c] : connections_) {
    // The one second is shared by all clients, not given to each. The poll below waits at least 1
    // ms, because a negative timeout would make it wait without end if the deadline passed in the
    // meantime.
    while (!c->dead && c->out_bytes > 0 && steady_ms() < deadline) {
      flush_out(*c);
      if (c->out_bytes == 0 || c->dead) break;
      pollfd p{c->fd, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(std::max<int64_t>(deadline - steady_ms(), 1)));
    }
  }
}

void Server::finish_turn() {
  // Resuming may fill a queue again and schedule another resume: each connection once a turn.
  std::vector<uint64_t> ids = std::move(to_resume_);
  // A moved-from vector has unspecified contents, so it is emptied explicitly before resume can
  // add to it.
  to_resume_.clear();
  // flush_out may add the same client several times in a turn; sorting brings equal ids together
  // so unique can drop them: 3, 1, 3 becomes 1, 3.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (uint64_t id : ids)
    if (Connection* c = connection(id)) resume(*c);
  remove_dead();
  flush_events();
  // Last, so that it takes in the deadlines set by the steps before it.
  arm_timer();
}

void Server::on_signal() {
  signalfd_siginfo info;
  while (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT) stopping_ = true;
  }
  // Signals of one kind merge, so every ended child is collected whatever was read.
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    // 0 means children are left but none has ended, and -1 means there are none to wait for or the
    // call failed; both end the collecting.
    if (pid <= 0) break;
    on_child_exit(pid, status);
  }
}

void Server::accept_clients() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        // Out of descriptors: stop accepting for a moment instead of spinning on the listener.
        warnings_.warn(server_log, "descriptors", "out of file descriptors; not accepting clients for a moment");
        unwatch(listener_);
        // arm_timer counts this time among its deadlines, and on_timer adds the listener back once
        // it has passed. Clients that connect meanwhile wait in the backlog.
        accept_again_at_ = steady_ms() + 250;
      } else if (errno != EAGAIN) {
        warnings_.warn(server_log, "accept", "accepting a client failed: " + server_errno_text(errno));
      }
      return;
    }
    warnings_.clear("descriptors");
    warnings_.clear("accept");
    // The folder is private already; the peer's user is checked all the same.
    const std::optional<uid_t> uid = mirvo_app::control::io::peer_uid(fd);
    if (!uid || *uid != ::getuid()) {
      const std::string who = uid ? std::to_string(*uid) : "unknown";
      warnings_.warn(server_log, "user " + who, "refused a client of another user (" + who + ")");
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->id = next_connection_++;
    c->fd = fd;
    c->due_ms = steady_ms() + options_.hello_within_ms;
    watch(fd, EPOLLIN, server_token(token_client, c->id), true);
    MIRVO_DEBUG(server_log, "client {} connected", c->id);
    // std::move is only a cast, so c->id can still be read in the same call; the pointer itself
    // moves inside emplace. Afterwards c is empty, which is why this comes last.
    connections_.emplace(c->id, std::move(c));
  }
}

// The map owns the connection, and the pointer stays good until remove_dead erases it, so it must
// not be kept beyond the turn. The id can be kept.
Server::Connection* Server::connection(uint64_t id) {
  const auto it = connections_.find(id);
  return it == connections_.end() ? nullptr : it->second.get();
}

void Server::on_readable(Connection& c) {
  // A bounded amount per turn, so one busy client cannot starve the others.
  char buffer[65536];
  // The bound is 1 MiB, or sixteen full buffers. It is tested before each read, so the last read
  // may go a little past it.
  for (size_t taken = 0; taken < (size_t(1) << 20);) {
    const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
    if (n > 0) {
      c.in.append(buffer, static_cast<size_t>(n));
      taken += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // The end of the client's input: serve what came, send what is queued, then close.
    handle_input(c);
    // Set only after handle_input, whose loop stops as soon as closing is set and would leave the
    // last requests unserved. With nothing queued, the flush that follows marks the connection
    // dead at once.
    c.closing = true;
    flush_out(c);
    return;
  }
  handle_input(c);
}

void Server::on_writable(Connection& c) { flush_out(c); }

void Server::handle_input(Connection& c) {
  bool completed = false;  // a hello or frame was taken whole
  while (!c.dead && !c.closing) {
    // While its answers pile up unread, a client's requests wait.
    if (c.out_bytes >= pause_reading_at) {
      // Requests stop at 8 MiB waiting. resume lifts this once less than half of that is left.
      c.input_held = true;
      break;
    }
    // The line and payloads handed to the handlers are views into c.in, so the buffer must not
    // change while this loop runs. That is why consuming only moves in_begin and the erase waits
    // until after the loop.
    const std::string_view pending = std::string_view(c.in).substr(c.in_begin);
    if (!c.framed) {
      const size_t feed = pending.find('\n');
      if (feed == std::string_view::npos) {
        if (pending.size() > max_hello_line) {
          send_line(c, rpc::error_reply(json::Value(), {"the hello line is too long", "invalid_request", "", rpc::invalid_request}));
          c.closing = true;
        }
        break;
      }
      c.in_begin += feed + 1;
      completed = true;
      answer_hello(c, pending.substr(0, feed));
      continue;
    }
    if (pending.size() < wire::header_size) break;
    const wire::Header header = wire::decode_header(pending.data());
    // Tested before waiting for the payload, so a header that announces more than 16 MiB ends the
    // connection without its bytes being gathered first. Marking it dead instead of closing drops
    // whatever was still queued for it.
    if (header.length > max_frame_payload) {
      MIRVO_WARN(server_log, "client {} sent a frame of {} bytes on channel {}; disconnecting", c.id, header.length,
                 header.channel);
      c.dead = true;
      break;
    }
    if (pending.size() < wire::header_size + header.length) break;
    c.in_begin += wire::header_size + header.length;
    completed = true;
    handle_frame(c, header.channel, header.kind, pending.substr(wire::header_size, header.length));
  }
  // Erasing only once at least half is consumed means a move never shifts more bytes than it
  // frees. With 100 bytes held and 40 consumed nothing moves; at 50 consumed the other 50 move to
  // the front.
  if (c.in_begin > 0 && c.in_begin * 2 >= c.in.size()) {
    c.in.erase(0, c.in_begin);
    c.in_begin = 0;
  }
  // A frame that began must be finished soon (the hello keeps the time it had from the start).
  if (c.framed) {
    // Extra bytes of the same frame do not extend its deadline. With the default 10 s, a frame
    // begun at 2000 ms is due at 12000 even if more of it comes at 9000; only a frame that follows
    // a completed one gets a new time. Input held back by the server does not count against the
    // client.
    const bool unfinished = c.in.size() > c.in_begin && !c.input_held;
    if (!unfinished)
      c.due_ms = 0;
    else if (completed || c.due_ms == 0)
      c.due_ms = steady_ms() + options_.frame_within_ms;
  }
  if (c.closing) flush_out(c);  // a refused hello: close once the answer is out
}

void Server::answer_hello(Connection& c, std::string_view line) {
  json::ParseOptions limits;
  limits.max_depth = max_json_depth;
  auto request = json::parse(line, limits);
  const json::Value* method = request ? request->find("method") : nullptr;
  // A hello that does not parse or has no id is answered with id 0.
  const json::Value id = request && request->find("id") ? *request->find("id") : json::Value(0);
  if (!method || !method->is_string() || *method->as_string() != "hello") {
    send_line(c, rpc::error_reply(id, {"expected a hello request", "invalid_request",
                                       "send {\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"hello\",\"params\":{\"framed\":true}}",
                                       rpc::invalid_request}));
    c.closing = true;
    return;
  }
  const json::Value* params = request->find("params");
  const json::Value* framed = params ? params->find("framed") : nullptr;
  // as_bool gives an optional, so a missing member, a value that is not a boolean and a plain
  // false are all refused by this one test.
  if (!framed || framed->as_bool() != true) {
    send_line(c, rpc::error_reply(id, {"this core only speaks the framed protocol", "unsupported",
                                       "ask with \"framed\": true", rpc::invalid_request}));
    c.closing = true;
    return;
  }
  json::Value result = json::Value::object();
  result.set("generation", 1);
  result.set("version", version());
  json::Value names = json::Value::array();
  for (std::string_view name : methods()) names.push_back(name);
  result.set("methods", std::move(names));
  json::Value features = json::Value::array();
  features.push_back("automatic_input");
  result.set("features", std::move(features));
  result.set("pid", static_cast<long long>(::getpid()));
  send_line(c, rpc::reply(id, std::move(result)));
  // From here handle_input cuts the buffer into frames, including bytes that came in the same read
  // as the hello. It also makes the end of handle_input drop or replace the hello's deadline.
  c.framed = true;
}

void Server::handle_frame(Connection& c, uint32_t channel, uint8_t kind, std::string_view payload) {
  if (channel == wire::rpc_channel) {
    handle_request(c, payload);
    return;
  }
  // A frame for a channel whose terminal is gone is dropped without an answer, since the client
  // may have sent it before learning of the end.
  if (const auto it = c.terminal_channels.find(channel); it != c.terminal_channels.end()) {
    if (Terminal* t = terminal(it->second)) on_view_frame(c, channel, *t, kind, payload);
    return;
  }
  if (!events_.subscribed(c.id, channel)) return;  // a channel that is over, or never was
  if (kind == static_cast<uint8_t>(wire::Kind::Acknowledgement) && payload.size() == 4) {
    uint32_t n = 0;
    std::memcpy(&n, payload.data(), 4);  // little-endian, as every host this runs on
    events_.grant(c.id, channel, n);
  } else if (kind == static_cast<uint8_t>(wire::Kind::Close)) {
    events_.unsubscribe(c.id, channel);
  }
}

void Server::handle_request(Connection& c, std::string_view payload) {
  json::ParseOptions limits;
  limits.max_depth = max_json_depth;
  auto request = json::parse(payload, limits);
  // Without a parsed request there is no id to echo, so the error carries a null one.
  if (!request) {
    send_frame(c, wire::rpc_channel, 0,
               rpc::error_reply(json::Value(), {"not JSON: " + request.error().to_string(), "invalid_request", "",
                                               rpc::parse_error}));
    return;
  }
  const json::Value* id = request->find("id");
  const json::Value* method = request->find("method");
  if (!method || !method->is_string()) {
    if (id)
      send_frame(c, wire::rpc_channel, 0,
                 rpc::error_reply(*id, {"a request needs a `method` text", "invalid_request", "", rpc::invalid_request}));
    return;
  }
  static const json::Value no_params = json::Value::object();
  const json::Value* params = request->find("params");
  if (!params || params->is_null()) params = &no_params;
  rpc::Result result = params->is_object() ? call(c, *method->as_string(), *params)
                                           : std::unexpected(rpc::invalid_params("`params` must be an object"));
  // A request without an id is a notification: its method has run by now, but neither a result nor
  // a failure is sent for it.
  if (id) {
    std::string reply = result ? rpc::reply(*id, std::move(*result)) : rpc::error_reply(*id, result.error());
    // An answer too large to send whole is an error, never a lost connection.
    if (reply.size() > max_reply)
      reply = rpc::error_reply(*id, {"the answer to " + *method->as_string() + " would take " + std::to_string(reply.size()) +
                                         " bytes, more than the " + std::to_string(max_reply) + " one answer may take",
                                     "too_large", "ask for less", rpc::refused});
    send_frame(c, wire::rpc_channel, 0, reply);
  }
  // The steps run after the reply is queued, so their output follows it on the wire. They are
  // moved out first so that a step which adds another does not change the list being walked.
  std::vector<std::function<void()>> after = std::move(after_reply_);
  after_reply_.clear();
  for (auto& step : after) step();
}

void Server::send_line(Connection& c, std::string_view line) {
  std::string bytes(line);
  bytes.push_back('\n');
  queue(c, std::move(bytes));
}

void Server::send_frame(Connection& c, uint32_t channel, uint8_t kind, std::string_view payload) {
  queue(c, wire::encode_frame(channel, kind, payload));
}

void Server::queue(Connection& c, std::string bytes) {
  if (c.dead) return;
  if (c.out.empty()) c.progress_ms = steady_ms();  // the client's time to take it starts now
  const size_t size = bytes.size();
  c.out.push_back(std::move(bytes));
  c.out_bytes += size;
  c.queued_total += size;
  if (c.out_bytes > disconnect_at) {
    MIRVO_WARN(server_log, "client {} does not read what it is sent ({} bytes waiting); disconnecting", c.id, c.out_bytes);
    c.dead = true;
    return;
  }
  // Set before the flush, because flush_out clears it again and schedules a resume when the socket
  // takes enough to leave less than 2 MiB.
  if (c.out_bytes >= full_at) c.full = true;
  flush_out(c);
}

void Server::flush_out(Connection& c) {
  while (!c.dead && !c.out.empty()) {
    iovec parts[64];
    int count = 0;
    // Up to 64 queued pieces go out in one call. Only the first can be partly sent already, so
    // only it is entered at out_front.
    for (auto it = c.out.begin(); it != c.out.end() && count < 64; ++it, ++count) {
      const size_t skip = count == 0 ? c.out_front : 0;
      parts[count].iov_base = const_cast<char*>(it->data() + skip);
      parts[count].iov_len = it->size() - skip;
    }
    const ssize_t n = ::writev(c.fd, parts, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      // EAGAIN just means the socket is full; the piece stays queued and update_client_watch asks
      // for EPOLLOUT. A vanished reader shows up here as an error because SIGPIPE is ignored.
      if (errno != EAGAIN) {
        MIRVO_DEBUG(server_log, "client {} is gone: {}", c.id, server_errno_text(errno));
        c.dead = true;
      }
      break;
    }
    size_t written = static_cast<size_t>(n);
    c.out_bytes -= written;
    c.written_total += written;
    c.progress_ms = steady_ms();
    while (written > 0) {
      // With pieces of 100 and 50 bytes, out_front at 30 and 90 bytes written, the first 70 finish
      // the front piece and the other 20 become the new out_front.
      const size_t left = c.out.front().size() - c.out_front;
      if (written < left) {
        c.out_front += written;
        break;
      }
      written -= left;
      c.out.pop_front();
      c.out_front = 0;
    }
  }
  if (c.closing && c.out.empty()) c.dead = true;
  // Room again: its terminals and requests go on, once this turn's work is done.
  const bool room = c.full ? c.out_bytes < full_at / 2 : c.input_held && c.out_bytes < pause_reading_at / 2;
  if (room && !c.dead) {
    c.full = false;
    to_resume_.push_back(c.id);
  }
  update_client_watch(c);
}

void Server::resume(Connection& c) {
  if (c.dead) return;
  // Checked again because the queue may have grown since the id was noted. The flag is cleared
  // first so that handle_input can set it anew if the answers pile up again.
  if (c.input_held && c.out_bytes < pause_reading_at / 2) {
    c.input_held = false;
    handle_input(c);
  }
  for (const auto& [channel, address] : c.terminal_channels) {
    Terminal* t = terminal(address);
    if (!t) continue;
    if (View* v = t->view(c.id, channel)) pump_owed(c, *v);
    update_terminal_watch(*t);
  }
}

void Server::update_client_watch(Connection& c) {
  if (c.dead) return;
  // A client that does not take its output is not read from until it catches up.
  const bool read = !c.closing && (c.reading ? c.out_bytes < pause_reading_at : c.out_bytes < pause_reading_at / 2);
  const bool write = !c.out.empty();
  if (read == c.reading && write == c.polling_out) return;
  // A frame that was cut off while the client was not read gets its time again.
  if (read && !c.reading && c.due_ms > 0 && c.framed) c.due_ms = steady_ms() + options_.frame_within_ms;
  c.reading = read;
  c.polling_out = write;
  watch(c.fd, (read ? EPOLLIN : 0u) | (write ? EPOLLOUT : 0u), server_token(token_client, c.id), false);
}

void Server::remove_dead() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    Connection& c = *it->second;
    if (!c.dead) {
      ++it;
      continue;
    }
    for (const auto& [channel, address] : c.terminal_channels)
      if (Terminal* t = terminal(address)) detach(*t, c.id, channel);
    events_.drop_connection(c.id);
    unwatch(c.fd);
    ::close(c.fd);
    MIRVO_DEBUG(server_log, "client {} disconnected", c.id);
    // This destroys c, so everything that needs its id, channels or descriptor has to come before
    // it.
    it = connections_.erase(it);
  }
}

void Server::flush_events() {
  // The hub names clients by id, so one that is already gone is simply skipped. The terminal list
  // is passed as a function and is built only if the hub calls it.
  events_.flush(
      [this](uint64_t id, uint32_t channel, std::string bytes) {
        if (Connection* c = connection(id)) send_frame(*c, channel, 0, bytes);
      },
      [this] { return terminal_list_json(); });
}

void Server::arm_timer() {
  int64_t next = accept_again_at_;
  // 0 stands for no deadline and must not win as the smallest number: 0, 5000 and 3000 give 3000.
  // If all are 0 the spec stays zero, which disarms the timer.
  const auto sooner = [&next](int64_t due) {
    if (due > 0 && (next == 0 || due < next)) next = due;
  };
  for (const auto& [serial, t] : terminals_)
    for (int64_t due : {t->probe_at, t->kill_at, t->give_up_at, t->remove_at}) sooner(due);
  for (const auto& [id, c] : connections_) sooner(c->due_ms);
  sooner(stall_check_at_);
  itimerspec spec{};
  if (next > 0) {
    // An overdue deadline would give zero or less, and a zero time would disarm the timer instead
    // of firing it, so at least 1 ms is set. 1500 ms becomes 1 s and 500,000,000 ns.
    const int64_t wait = std::max<int64_t>(next - steady_ms(), 1);
    spec.it_value.tv_sec = wait / 1000;
    spec.it_value.tv_nsec = (wait % 1000) * 1'000'000;
  }
  ::timerfd_settime(timer_, 0, &spec, nullptr);
}

void Server::on_timer() {
  uint64_t expirations;
  // The read is needed to make the timer descriptor quiet again; its count is not, since every
  // deadline below is compared with the clock.
  [[maybe_unused]] const ssize_t n = ::read(timer_, &expirations, sizeof expirations);
  const int64_t now = steady_ms();
  if (accept_again_at_ > 0 && accept_again_at_ <= now) {
    accept_again_at_ = 0;
    watch(listener_, EPOLLIN, server_token(token_listener, 0), true);
  }
  for (auto& [id, c] : connections_) {
    // A client whose input is not being read is spared, as the rest of its frame may already be
    // waiting in the socket.
    if (c->due_ms == 0 || c->due_ms > now || c->dead || !c->reading) continue;
    MIRVO_DEBUG(server_log, "client {} {}; closing it", c->id,
                c->framed ? "stopped in the middle of a frame" : "did not say hello in time");
    c->dead = true;
  }
  if (stall_check_at_ > 0 && stall_check_at_ <= now) check_stalls(now);
  std::vector<uint64_t> gone;
  for (auto& [serial, t] : terminals_) {
    if (t->probe_at > 0 && t->probe_at <= now) probe_foreground(*t);
    if (t->kill_at > 0 && t->kill_at <= now) {
      // Cleared before acting, so the forced kill is not repeated on each later timer turn.
      t->kill_at = 0;
      if (t->state == Terminal::State::Live) {
        kill_terminal(*t, SIGKILL);
        // The program is gone but something it left keeps the terminal open: end it now.
        if (t->reaped) finish(*t);
      }
    }
    if (t->give_up_at > 0 && t->give_up_at <= now) {
      t->give_up_at = 0;
      // A view that has not caught up yet is waited for: what is left is still to reach it.
      if (t->state == Terminal::State::Live && room(*t) <= 0)
        t->give_up_at = now + Terminal::give_up_ms;
      else if (t->state == Terminal::State::Live)
        finish(*t);
    }
    if (t->remove_at > 0 && t->remove_at <= now) gone.push_back(serial);
  }
  // Removal waits until the walk over terminals_ is done, because erasing the current entry there
  // would break the loop's iterator.
  for (uint64_t serial : gone) remove_terminal(*terminals_.at(serial));
}

}  // namespace mirvo_core
