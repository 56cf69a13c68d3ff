// The window's request channel: everything that is not the window (the control socket, the mods,
// the shared-state store and the usage reporter) asks the window for something by putting a
// Request here; the window drains the channel on the UI thread, one request at a time, in arrival
// order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/json.h"

namespace mirvo_app::mods {

namespace detail {
struct ReplySlot;
struct RequestQueue;
}  // namespace detail

// The sending half of a one-value channel. Dropping it unsent wakes the receiver at once.
class ReplySender {
 public:
  ReplySender() = default;
  explicit ReplySender(std::shared_ptr<detail::ReplySlot> slot) : slot_(std::move(slot)) {}
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&& other) noexcept;
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender();

  // False when the receiver has gone (it stopped waiting) or a value was already sent.
  bool send(support::json::Value value);

 private:
  void release();
  std::shared_ptr<detail::ReplySlot> slot_;
};

class ReplyReceiver {
 public:
  explicit ReplyReceiver(std::shared_ptr<detail::ReplySlot> slot) : slot_(std::move(slot)) {}
  ReplyReceiver(ReplyReceiver&&) noexcept = default;
  ReplyReceiver(const ReplyReceiver&) = delete;
  ReplyReceiver& operator=(const ReplyReceiver&) = delete;
  ~ReplyReceiver();

  // The value, or nothing when the sender was dropped unsent or the time ran out.
  std::optional<support::json::Value> wait_for(uint32_t milliseconds);
  // The same, giving up too once `stop` is requested.
  std::optional<support::json::Value> wait_for(uint32_t milliseconds, std::stop_token stop);

 private:
  std::shared_ptr<detail::ReplySlot> slot_;
};

std::pair<ReplySender, ReplyReceiver> reply_channel();

// Milliseconds of the system's monotonic clock.
int64_t monotonic_ms();

struct Request {
  // Run a command as a key binding would.
  struct Run {
    support::json::Value args;  // null when none were given
    std::string name;
  };
  // Open an overlay under an id (a mod's openOverlay and notify).
  struct OpenOverlay {
    std::string id;
    support::json::Value request;
  };
  struct CloseOverlay {
    std::string id;
  };
  // Render the mods again (a shared value or the usage state changed).
  struct Refresh {};
  // One control-socket request; the window answers with exactly one value on `reply`.
  struct Control {
    support::json::Value request;
    ReplySender reply;
    // When it was asked (monotonic_ms): a command that waits for the core counts its wait from then.
    int64_t asked_ms = monotonic_ms();
  };

  std::variant<Run, OpenOverlay, CloseOverlay, Refresh, Control> what;
};

// A sending end; copies share the channel. Sending never blocks: the queue has no bound.
class RequestSender {
 public:
  explicit RequestSender(std::shared_ptr<detail::RequestQueue> queue);
  RequestSender(const RequestSender& other);
  RequestSender(RequestSender&& other) noexcept = default;
  RequestSender& operator=(const RequestSender& other);
  RequestSender& operator=(RequestSender&& other) noexcept;
  ~RequestSender();

  // False (and the request dropped, with any reply sender inside it) when the receiver is gone.
  bool send(Request request) const;

 private:
  void release();
  std::shared_ptr<detail::RequestQueue> queue_;
};

// The one receiving end, drained by the window on the UI thread.
class RequestReceiver {
 public:
  explicit RequestReceiver(std::shared_ptr<detail::RequestQueue> queue) : queue_(std::move(queue)) {}
  RequestReceiver(RequestReceiver&&) noexcept = default;
  RequestReceiver(const RequestReceiver&) = delete;
  RequestReceiver& operator=(const RequestReceiver&) = delete;
  ~RequestReceiver();

  std::optional<Request> try_recv();
  // Puts requests taken but not handled back in front of those queued, in their order, for the
  // next receiver to take first.
  void put_back(std::vector<Request> requests);
  // Blocks until a request arrives; nothing once every sender is gone and the queue is empty.
  std::optional<Request> recv();
  // Closed and drained: no request will ever come again.
  bool closed() const;
  // Runs on the sending thread, with the queue locked, after each request and when the last
  // sender goes: it must only schedule work, never touch this channel.
  void set_waker(std::move_only_function<void()> waker);

 private:
  std::shared_ptr<detail::RequestQueue> queue_;
};

std::pair<RequestSender, RequestReceiver> request_channel();

// Creates the window's request channel and records its sending end as the process-wide one when
// none is recorded yet (the first installation wins; a later receiver never receives anything).
// Returns the receiving end for the window.
RequestReceiver install_request_channel();

// The process-wide sending end, once installed: what the control socket server is given.
std::optional<RequestSender> requests_sender();
// Empties the process-wide slot, as before the first installation. For tests, which must leave
// the process as they found it.
void forget_request_channel();

// Puts a request on the process-wide channel; dropped when there is none or the window is gone.
void request(Request request);

}  // namespace mirvo_app::mods
