// The control socket: "mirvo-app.sock" in a private folder of the home folder's own, through
// which the command line (and a second start of the application) drives the running window. One
// JSON request line and one JSON reply line per connection. The server answers nothing itself:
// each request goes with a reply channel to the window through its request channel, and the
// window answers on its own thread.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "src/control/socket_io.h"
#include "src/mods/request.h"
#include "support/json.h"

namespace mirvo_app::control {

// The folder of the home folder's control socket, which only the user may enter: in
// XDG_RUNTIME_DIR (when it names an absolute folder) "mirvo-app-" and 16 hexadecimal digits that
// tell home folders apart; else ".run" inside the home folder. Folders the person chose keep
// their modes: only this folder is made private.
std::string socket_folder();
// The socket folder joined with "mirvo-app.sock".
std::string socket_path();

struct ServerOptions {
  uid_t peer_uid = ::geteuid();             // the only user allowed to connect
  uint32_t wait_ms = 5'000;                 // for the window's answer
  uint32_t shot_wait_ms = 30'000;           // ... to a request with a `shot` member
  uint32_t do_wait_ms = 30'000;             // ... to a command, which may start terminals
  uint32_t read_ms = 10'000;                // for the whole request line
  uint32_t write_ms = 5'000;                // for the client to take the whole answer
  size_t max_line = 4u << 20;               // bytes of one request line
  uint32_t max_connections = 64;            // served at once
  uint32_t stall_ms = 1'000;                // when all are taken, one waiting this long on its
                                            // client gives its place to a newcomer; with none,
                                            // the newcomer is answered "busy"
};

// How long to wait for the window's answer to `request`.
uint32_t wait_limit_ms(const support::json::Value& request, const ServerOptions& options);

// A serving control socket. Dropping it, or calling stop(), closes the listening socket and ends
// the connections in flight at once: no client holds it up.
class Server {
 public:
  struct State;

  explicit Server(std::shared_ptr<State> state) : state_(std::move(state)) {}
  Server(Server&&) noexcept = default;
  Server& operator=(Server&&) noexcept = default;
  ~Server() { stop(); }

  void stop();

 private:
  std::shared_ptr<State> state_;
};

// Serves `path`, unless another process already answers there. A socket file left by a process
// that ended is replaced; any other kind of file is left alone. The socket's folder is made
// (0700) when missing and must be a real folder of the user's that nobody else may enter; its
// mode is never changed. The socket itself is 0600, and every connection from another user is
// refused. The error says why nothing is served.
std::expected<std::unique_ptr<Server>, std::string> listen_at(const std::string& path, mods::RequestSender requests,
                                                              ServerOptions options);

// Serves the home folder's socket (socket_path); returns at once.
std::expected<std::unique_ptr<Server>, std::string> listen(mods::RequestSender requests);

class Slot;

// Answers one accepted connection (on one of the server's connection threads, which serve one
// connection at a time), giving up whenever `slot` is cancelled. `answered`, when given, is
// called when all that is left is writing an answer that cannot wait (or once a larger one was
// written or given up).
void serve(io::Fd connection, const mods::RequestSender& requests, const ServerOptions& options, Slot& slot,
           const std::function<void()>& answered = {});

}  // namespace mirvo_app::control
