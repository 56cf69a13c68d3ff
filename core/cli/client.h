// The command line's connection to the server: its socket, reached directly (the server is
// started first when none runs, as `mirvo-core connect` does), one thread, calls answered as
// they come, and the frames of stream channels kept for whoever reads them.
#pragma once

#include <poll.h>

#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "src/control/socket_io.h"
#include "support/json.h"

namespace mirvo_core::cli {

struct Frame {
  uint32_t channel = 0;
  uint8_t kind = 0;
  std::string payload;
};

// A call that failed: the server's error, or the connection's.
struct CallError {
  std::string message;  // for a person: the server's message and hint
  std::string kind;     // the server's `data.kind`; empty when the connection failed
  bool lost() const { return kind.empty(); }
};

class Client {
 public:
  // How long the server may take to answer the hello, or a call.
  static constexpr int answer_within_ms = 30'000;

  [[nodiscard]] static std::expected<Client, std::string> connect();

  // One call; blocks until its answer.
  [[nodiscard]] std::expected<support::json::Value, CallError> call(std::string_view method,
                                                                    support::json::Value params);
  // Queues one frame; it goes out with the next wait (or flush).
  void send(uint32_t channel, uint8_t kind, std::string_view payload);
  // Writes everything queued; false when the connection failed.
  bool flush();

  // Waits for the socket (frames arrive in `frames`, queued frames go out) and the descriptors
  // of `others` (their `revents` are filled in) at most `timeout_ms` (negative: no limit).
  // False when the connection ended or failed.
  bool wait(std::span<pollfd> others, int timeout_ms);

  // Frames of stream channels, in arrival order.
  std::deque<Frame> frames;

 private:
  explicit Client(mirvo_app::control::io::Fd fd) : fd_(std::move(fd)) {}
  // Reads what is there and takes the whole frames out of it; false at the end or on failure.
  bool take_input();

  mirvo_app::control::io::Fd fd_;
  std::string in_;
  std::string out_;
  uint64_t next_id_ = 1;
  std::map<uint64_t, support::json::Value> replies_;
};

}  // namespace mirvo_core::cli
