// The one connection to the core program: a child process started with `connect`, one hello
// line each way, then frames in both directions. A sending thread writes its frame to the pipe
// itself while nothing is queued; `mrc-writer` writes what a full pipe left queued, and
// `mrc-reader` reads frames and routes them (routes.h).
//
// Always held through a shared handle; every operation may run on any thread. Releasing the
// last handle kills and reaps the child. Once the core is lost (it died, closed its output or
// sent garbage) the connection stays lost: every call fails with "<method>: lost the core",
// every stream ends, and `lost` closes; recovering means connecting again.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/mrc/stream.h"
#include "support/channel.h"
#include "support/error.h"
#include "support/json.h"

namespace mirvo_app::mrc {

class Routes;

// The time limit of the calls that terminals and the event stream make.
inline constexpr int64_t call_timeout_ms = 10'000;
// How long the core may take to answer the hello before connecting gives up: longer than the
// bridge waits for a server it starts (a minute), so a failed start arrives as the bridge's reason.
inline constexpr int64_t hello_timeout_ms = 90'000;

// The environment of every terminal the application starts: exactly these, in this order.
struct EnvVar {
  std::string_view name;
  std::string_view value;
};
inline constexpr EnvVar terminal_env[] = {
    {"TERM", "xterm-256color"},
    {"COLORTERM", "truecolor"},
    {"TERM_PROGRAM", "mirvo"},
};

// Lines of scrollback the core replays when a view attaches.
inline constexpr uint32_t attach_history = 2000;
// The flow credit an event subscription opens with.
inline constexpr uint32_t event_credit = uint32_t(1) << 20;

struct TerminalSize {
  uint16_t cols = 0;
  uint16_t rows = 0;
};

// A view attached to a terminal: the core's record of it (null when the reply had none), the
// channel's stream, and the channel to send input, acknowledgements, resizes and the like on.
struct Attached {
  support::json::Value terminal;
  support::Receiver<Stream> receiver;
  uint32_t channel = 0;
  // The length of the replay of the screen that opens the stream ("replay_bytes"; 0 when the
  // core does not say).
  uint64_t replay_bytes = 0;
};

// An event subscription: its channel and stream, and the whole `events.subscribe` reply (the
// terminal records and the sequence number they include), to seed EventLines from.
struct Subscription {
  uint32_t channel = 0;
  support::Receiver<Stream> receiver;
  support::json::Value reply;
};

// The `terminal.run` parameters that start a terminal: terminal_env, kept by the core, `on`
// another machine (none: the core's own), `size` only when given.
support::json::Value run_params(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                                support::json::Value labels, const std::optional<std::string>& on,
                                std::optional<TerminalSize> size, support::json::Value display);
// The new terminal's address from a `terminal.run` answer.
std::expected<std::string, support::Error> run_address(std::expected<support::json::Value, support::Error> reply);
// Whether one `terminal.get` answer says the terminal ended: it exited or was killed, or the core
// does not know it. Any other failure counts as running.
bool says_ended(const std::expected<support::json::Value, support::Error>& answer);
// Whether a failed call says the core does not know the terminal (kind "not_found").
bool says_unknown(const std::expected<support::json::Value, support::Error>& answer);

class Core {
 public:
  // Starts the core program in use (core_bin::path) with the single argument `connect`.
  [[nodiscard]] static std::expected<std::shared_ptr<Core>, support::Error> connect();
  // The same with a given program and hello time limit.
  [[nodiscard]] static std::expected<std::shared_ptr<Core>, support::Error> connect_program(
      const std::string& program, int64_t hello_limit_ms = hello_timeout_ms);

  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Writes one frame, or queues it for the writer thread when the pipe cannot take it now. Never
  // waits and never fails: once writing has stopped, the frame is dropped. Frames sent by one
  // thread are written in call order.
  void send(uint32_t channel, uint8_t kind, std::string_view payload) const;

  // One JSON-RPC call: the reply's `result`, or an error whose detailed form is
  // "<method>: <core's error text>" (with the RpcError as its cause),
  // "<method>: lost the core" or "<method>: no reply from core". Blocks the calling thread.
  [[nodiscard]] std::expected<support::json::Value, support::Error> call_timeout(std::string_view method,
                                                                                  support::json::Value params,
                                                                                  int64_t timeout_ms) const;

  // Starts a terminal in the core and answers its address. It always gets terminal_env and is
  // kept by the core; `on` names another machine (none: the core's own), `size` is sent only
  // when given. Blocks up to call_timeout_ms.
  [[nodiscard]] std::expected<std::string, support::Error> run(const std::vector<std::string>& argv,
                                                               const std::optional<std::string>& cwd,
                                                               support::json::Value labels,
                                                               const std::optional<std::string>& on,
                                                               std::optional<TerminalSize> size,
                                                               support::json::Value display) const;

  // Attaches a view to a terminal: the core first replays the screen and up to attach_history
  // lines, then streams its output. Output that came before the reply was handled arrives
  // first. No credit is granted here: the view acknowledges each chunk it consumed.
  [[nodiscard]] std::expected<Attached, support::Error> attach(std::string_view terminal, uint16_t cols,
                                                               uint16_t rows, support::json::Value display) const;

  // The view no longer shows the terminal: its queue closes and the core is told.
  void detach(uint32_t channel) const;

  // Bytes the emulator produced by itself (answers to queries): as automatic input when the
  // channel negotiated it at attach time, else as ordinary input. Nothing for no bytes.
  void automatic_input(uint32_t channel, std::string_view bytes) const;
  // Typed, pasted or reported input.
  void input(uint32_t channel, std::string_view bytes) const;
  // Gives back the credit of `bytes` consumed bytes of one stream chunk.
  void acknowledge(uint32_t channel, uint32_t bytes) const;
  void resize(uint32_t channel, uint16_t cols, uint16_t rows) const;
  void focus(uint32_t channel, bool focused) const;
  // The view's display facts, passed through to the terminal as they are.
  void facts(uint32_t channel, const support::json::Value& display) const;

  // Whether the core says the terminal has ended: it exited or was killed, or the core does not
  // know it. Any failure to ask (time-out, lost core, other errors) counts as running, so a
  // broken connection never makes terminals look ended. Blocks up to call_timeout_ms.
  [[nodiscard]] bool ended(std::string_view terminal) const;
  // The candidates that have ended, in their order, asking about one after the other.
  [[nodiscard]] std::vector<std::string> ended_among(std::span<const std::string> candidates) const;

  // Opens the event stream and grants it event_credit; the owner acknowledges every chunk it
  // consumed and subscribes again once the stream ends.
  [[nodiscard]] std::expected<Subscription, support::Error> subscribe() const;

  // Opens the consumer's end of a stream channel the core named in a reply: frames that already
  // arrived for it come first. `automatic` marks it as taking automatic-input frames.
  support::Receiver<Stream> open_stream(uint32_t channel, bool automatic = false) const;
  // Stops routing the channel to its consumer (its queue closes) and drops what is held for it.
  void close_stream(uint32_t channel) const;

  // The `result` member of the core's hello reply (null when it had none). Never changes.
  const support::json::Value hello;
  // Closes when the connection is lost; nothing is ever sent on it.
  mutable support::Receiver<support::Unit> lost;
  // Calls `wake` once, on any thread, when the connection is lost (at once when it already is).
  // The one waiter: a later call replaces an earlier one that has not been called yet.
  void when_lost(std::move_only_function<void()> wake) const;

 private:
  struct Internals;
  Core(support::json::Value hello, support::Receiver<support::Unit> lost, std::unique_ptr<Internals> internals,
       std::shared_ptr<Routes> routes);

  std::unique_ptr<Internals> internals_;
  std::shared_ptr<Routes> routes_;
  mutable std::atomic<uint64_t> next_id_{1};
};

}  // namespace mirvo_app::mrc
