// The WebSocket connection behind a script's connection object: the opening (TCP, TLS for wss,
// the handshake, within one 30 s budget) and the actor thread that alone touches the socket
// afterwards. The script's methods reach it through a bounded command queue and are answered
// through actor completions.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/shell/host/background.h"
#include "zoda/async/time.h"

namespace rizi_vivuz::websocket {

inline constexpr uint64_t message_limit = 8'388'608;  // written, and read (messages and frames)
inline constexpr size_t command_capacity = 8;
inline constexpr size_t unread_limit = 8;
inline constexpr size_t buffer_bytes = 131'072;
// Resolving, connecting and both handshakes together.
inline constexpr zoda::Duration opening_budget = zoda::Duration::seconds(30);

struct IncomingMessage {
  bool binary = false;
  std::string bytes;
};

struct Command {
  enum class Kind : uint8_t { Send, Read, Close };
  Kind kind = Kind::Read;
  IncomingMessage message;  // Send
  engine::quickjs::host::ActorCompletion completion;
};

// Commands from the UI thread to the actor: at most 8 waiting, never waited on by the sender.
class CommandQueue {
 public:
  // Refused when full or when the actor has ended; the command is then still the caller's.
  std::optional<std::string> offer(Command& command);
  enum class Taken : uint8_t { Command, Empty, Disconnected };
  // The next command, waiting up to `wait` for one (zero: only what is there).
  Taken take(Command& out, std::chrono::milliseconds wait);
  // Every sender is gone: the actor ends at its next wait.
  void disconnect_senders();
  // The actor has ended: later commands are refused; the waiting ones are handed back, so they
  // are answered as a later offer would be.
  std::deque<Command> close_receiver();
  // Called after each command is offered: the actor stops waiting for the socket and takes it.
  void set_waker(std::function<void()> wake);

 private:
  std::function<void()> wake_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Command> commands_;
  bool senders_gone_ = false;
  bool receiver_gone_ = false;
};

// What the script's connection object holds. When the last holder goes, the actor ends.
struct Connection {
  std::shared_ptr<CommandQueue> queue = std::make_shared<CommandQueue>();
  std::shared_ptr<std::atomic<bool>> read_flag = std::make_shared<std::atomic<bool>>(false);
  ~Connection() { queue->disconnect_senders(); }
};

struct OpenRequest {
  std::string host;    // as the URL serialises it; IPv6 in brackets
  uint16_t port = 0;
  bool secure = false;
  std::string target;  // path and query
  std::vector<std::pair<std::string, std::string>> headers;
  zoda::Duration budget = opening_budget;  // tests shorten it
};

// Connects, shakes hands and starts the actor. Blocks: runs on a background thread.
std::expected<std::shared_ptr<Connection>, std::string> open(OpenRequest request);

// The public roots wss trusts (PEM); tests put a test authority in their place and restore it.
const std::string& root_certificates();
void set_root_certificates(std::optional<std::string> pem);

}  // namespace rizi_vivuz::websocket
