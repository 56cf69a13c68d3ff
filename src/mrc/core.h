// The one connection to the core program: a child process started with `connect`, one hello
// line each way, then frames in both directions. Two threads do all pipe input and output:
// `mrc-writer` writes queued frames, `mrc-reader` reads frames and routes them (routes.h).
//
// Always held through a shared handle; every operation may run on any thread. Releasing the
// last handle kills and reaps the child. Once the core is lost (it died, closed its output or
// sent garbage) the connection stays lost: every call fails with "<method>: lost the core",
// every stream ends, and `lost` closes; recovering means connecting again.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "src/mrc/stream.h"
#include "support/channel.h"
#include "support/error.h"
#include "support/json.h"

namespace mirvo_app::mrc {

class Routes;

// The time limit of the calls that terminals and the event stream make.
inline constexpr int64_t call_timeout_ms = 10'000;
// How long the core may take to answer the hello before connecting gives up.
inline constexpr int64_t hello_timeout_ms = 10'000;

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

  // Queues one frame for the writer thread. Never waits and never fails: once the writer has
  // stopped, the frame is dropped. Frames queued by one thread are written in call order.
  void send(uint32_t channel, uint8_t kind, std::string_view payload) const;

  // One JSON-RPC call: the reply's `result`, or an error whose detailed form is
  // "<method>: <core's error text>" (with the RpcError as its cause),
  // "<method>: lost the core" or "<method>: no reply from core". Blocks the calling thread.
  [[nodiscard]] std::expected<support::json::Value, support::Error> call_timeout(std::string_view method,
                                                                                  support::json::Value params,
                                                                                  int64_t timeout_ms) const;

  // Opens the consumer's end of a stream channel the core named in a reply: frames that already
  // arrived for it come first. `automatic` marks it as taking automatic-input frames.
  support::Receiver<Stream> open_stream(uint32_t channel, bool automatic = false) const;
  // Stops routing the channel to its consumer (its queue closes) and drops what is held for it.
  void close_stream(uint32_t channel) const;

  // The `result` member of the core's hello reply (null when it had none). Never changes.
  const support::json::Value hello;
  // Closes when the connection is lost; nothing is ever sent on it.
  support::Receiver<support::Unit> lost;

 private:
  struct Internals;
  Core(support::json::Value hello, support::Receiver<support::Unit> lost, std::unique_ptr<Internals> internals,
       std::shared_ptr<Routes> routes);

  std::unique_ptr<Internals> internals_;
  std::shared_ptr<Routes> routes_;
  mutable std::atomic<uint64_t> next_id_{1};
};

}  // namespace mirvo_app::mrc
