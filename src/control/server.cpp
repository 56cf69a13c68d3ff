#include "src/control/server.h"
#include "support/text.h"

#include <pthread.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "src/control/claim.h"
#include "src/control/respond.h"
#include "src/control/slots.h"
#include "src/control/workers.h"
#include "src/mods/app_dir.h"
#include "support/log.h"

namespace mirvo_app::control {

namespace {

namespace json = support::json;
constexpr const char* server_log = "mirvo_app::control";

std::string server_folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The home folder as one text for every way of naming it: its real path when it exists, else
// its absolute form; no "/" at the end.
std::string server_home_key() {
  const std::string home = mods::app_dir();
  std::string key;
  if (char* real = ::realpath(home.c_str(), nullptr)) {
    key = real;
    std::free(real);
  } else {
    std::error_code failed;
    key = std::filesystem::absolute(home, failed).lexically_normal().string();
    if (failed) key = home;
  }
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

void server_name_thread(const char* name) {
  // Linux keeps 15 characters of a thread's name.
  char shortened[16] = {};
  std::strncpy(shortened, name, sizeof shortened - 1);
  ::pthread_setname_np(::pthread_self(), shortened);
}

}  // namespace

struct Server::State {
  io::Fd listener;
  io::Fd wake;  // eventfd: stop() asks the accept loop to end
  mods::RequestSender requests;
  ServerOptions options;
  std::thread accepter;
  Slots slots;
  // The connections' threads: as many kept waiting as clients usually come at once.
  Workers workers{std::chrono::seconds(10), 8};
  std::chrono::steady_clock::time_point busy_logged;  // accept thread only
  uint64_t busy_unlogged = 0;

  State(io::Fd l, io::Fd w, mods::RequestSender r, ServerOptions o)
      : listener(std::move(l)),
        wake(std::move(w)),
        requests(std::move(r)),
        options(o),
        slots(o.max_connections, std::chrono::milliseconds(o.stall_ms)) {}
};

namespace {

// Every place is taken by a connection that is not stalled: the newcomer is told so at once, in
// one write that cannot block (the answer is far smaller than a socket's buffer), and closed.
void server_refuse_busy(Server::State& state, io::Fd connection) {
  if (io::peer_uid(connection.get()) != state.options.peer_uid) return;
  // A storm may refuse thousands: one line a second says how many.
  const auto now = std::chrono::steady_clock::now();
  ++state.busy_unlogged;
  if (now - state.busy_logged >= std::chrono::seconds(1)) {
    MIRVO_WARN(server_log, "too many control connections at once; {} answered busy", state.busy_unlogged);
    state.busy_logged = now;
    state.busy_unlogged = 0;
  }
  static constexpr std::string_view busy = "{\"error\":\"busy: the window is serving too many requests; try again\"}\n";
  (void)::send(connection.get(), busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void server_accept_loop(const std::shared_ptr<Server::State>& state) {
  server_name_thread("mirvo-app-control");
  for (;;) {
    pollfd fds[2] = {{state->listener.get(), POLLIN, 0}, {state->wake.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    if (!fds[0].revents) continue;
    io::Fd connection(::accept4(state->listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) {
      // A failed accept is skipped; out of descriptors or memory, pause rather than spin.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        pollfd pause{state->wake.get(), POLLIN, 0};
        (void)::poll(&pause, 1, 50);
      }
      continue;
    }
    std::shared_ptr<Slot> slot = state->slots.take();
    if (!slot) {
      server_refuse_busy(*state, std::move(connection));
      continue;
    }
    // The connection's job keeps the state alive; stop() ends it at once.
    const bool taken = state->workers.run([state, slot, c = std::move(connection)]() mutable {
      // The client that got its answer may connect again at once: this thread takes that one.
      serve(std::move(c), state->requests, state->options, *slot, [&] { state->workers.almost_done(); });
      state->slots.give_back(slot);
    });
    if (!taken) {
      // The connection (dropped with the job) is closed already.
      MIRVO_WARN(server_log, "cannot serve a control connection: no thread could be started");
      state->slots.give_back(slot);
    }
  }
}

}  // namespace

std::string socket_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    // FNV-1a: a short, stable name for the home folder, the same in every process.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : server_home_key()) hash = (hash ^ c) * 0x100000001b3ull;
    char name[32];
    std::snprintf(name, sizeof name, "mirvo-app-%016llx", static_cast<unsigned long long>(hash));
    std::string folder = runtime;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/" + name;
  }
  std::string home = mods::app_dir();
  if (!home.empty() && home.back() != '/') home.push_back('/');
  return home + ".run";
}

std::string socket_path() { return socket_folder() + "/mirvo-app.sock"; }

uint32_t wait_limit_ms(const json::Value& request, const ServerOptions& options) {
  if (!request.is_object()) return options.wait_ms;
  if (const json::Value* name = request.find("do"); name && name->is_string()) return options.do_wait_ms;
  return request.find("shot") ? options.shot_wait_ms : options.wait_ms;
}

void Server::stop() {
  if (!state_) return;
  uint64_t one = 1;
  if (::write(state_->wake.get(), &one, sizeof one) < 0) {
    // An eventfd write only fails on overflow; the loop is woken either way.
  }
  if (state_->accepter.joinable()) state_->accepter.join();
  state_->listener.reset();
  state_->slots.cancel_all_and_wait();
  // The connections' jobs hold the state: none may be the last to let it go, on its own thread.
  state_->workers.stop();
  state_.reset();
}

std::expected<std::unique_ptr<Server>, std::string> listen_at(const std::string& path, mods::RequestSender requests,
                                                              ServerOptions options) {
  const auto fail = [&](std::string why) { return std::unexpected("cannot serve " + path + ": " + why); };
  // Anyone who can reach the socket can drive the window: its folder must be the user's alone.
  if (auto problem = private_folder(server_folder_of(path), ::geteuid())) return fail(std::move(*problem));
  if (auto probe = io::connect_unix(path))
    return std::unexpected("another Mirvo is serving " + path + "; `mirvo-app do` goes there");
  // Nobody answers: a socket left by a process that ended is replaced, anything else stays.
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return fail("a file that is not a socket is in the way");
    (void)::unlink(path.c_str());
  }

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path)
    return fail(io::error_text(ENAMETOOLONG) + " (a socket path holds at most " + std::to_string(sizeof addr.sun_path - 1) +
                " bytes)");
  std::memcpy(addr.sun_path, path.data(), path.size());
  io::Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener || ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(listener.get(), 64) != 0)
    return fail(io::error_text(errno));
  io::Fd wake(::eventfd(0, EFD_CLOEXEC));
  if (!wake) return fail(io::error_text(errno));

  auto state = std::make_shared<Server::State>(std::move(listener), std::move(wake), std::move(requests), options);
  try {
    state->accepter = std::thread([state] { server_accept_loop(state); });
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return std::make_unique<Server>(state);
}

std::expected<std::unique_ptr<Server>, std::string> listen(mods::RequestSender requests) {
  return listen_at(socket_path(), std::move(requests), ServerOptions{});
}

void serve(io::Fd connection, const mods::RequestSender& requests, const ServerOptions& options, Slot& slot,
           const std::function<void()>& answered) {
  std::optional<uid_t> peer = io::peer_uid(connection.get());
  if (peer != options.peer_uid) {
    MIRVO_WARN(server_log, "refused a control connection from user id {}", peer ? std::to_string(*peer) : "unknown");
    return;
  }
  auto line = io::read_line(connection.get(), options.max_line, static_cast<int>(options.read_ms), slot.cancel_fd());
  json::Value reply;
  if (!line) {
    if (line.error() != io::IoFailure::TooLong) return;  // closed without a reply
    reply = error_reply("bad request: longer than " + std::to_string(options.max_line) + " bytes");
  } else if (!support::text::is_utf8(*line)) {
    return;
  } else if (auto request = json::parse(*line); !request) {
    reply = error_reply("bad request: " + request.error().to_string());
  } else {
    uint32_t limit = wait_limit_ms(*request, options);
    auto [reply_sender, reply_receiver] = mods::reply_channel();
    slot.waits_on(Slot::Waits::Window);
    (void)requests.send(mods::Request{mods::Request::Control{std::move(*request), std::move(reply_sender)}});
    auto answer = reply_receiver.wait_for(limit, slot.stop_token());
    reply = answer ? std::move(*answer) : error_reply("the window did not answer");
    slot.waits_on(Slot::Waits::Client);
  }
  // The answer goes out as far as the client takes it; one that stops reading is let go. A small
  // answer fits whole in the socket buffer of a connection that has taken nothing yet: writing it
  // does not wait, so this thread counts as free before the client can have it (and connect again).
  const std::string answer_line = json::to_string(reply) + "\n";
  const bool small = answer_line.size() <= 16'384;
  if (small && answered) answered();
  auto written = io::write_within(connection.get(), answer_line, static_cast<int>(options.write_ms), slot.cancel_fd());
  if (!written && written.error() == io::IoFailure::TimedOut)
    MIRVO_WARN(server_log, "a control client took no answer for {} ms; its connection was closed", options.write_ms);
  if (!small && answered) answered();
}

}  // namespace mirvo_app::control
