/*
 * Carries requests to the window and single answers back, over two channels whose ends share a
 * mutex-guarded object through shared_ptr. Dropping an end is a signal in itself: when the reply
 * sender or the last request sender goes away, a wait on an empty channel ends without a value.
 * The two meet in a Control request, whose reply sender travels in the queue, so discarding the
 * request also frees whoever waits for its answer. One request sender is kept for the whole
 * process behind requests_mutex, and request() sends through a copy of it.
 */
#include "src/mods/request.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>

namespace mirvo_app::mods {

namespace json = support::json;

namespace detail {

struct ReplySlot {
  std::mutex mutex;
  std::condition_variable_any ready;  // a waiter may also be stopped
  std::optional<json::Value> value;
  bool sender_gone = false;
  bool receiver_gone = false;
};

struct RequestQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Request> items;
  // Live RequestSenders on this queue. A move leaves its source without a queue, so it changes no
  // count.
  size_t senders = 0;
  bool receiver_gone = false;
  std::move_only_function<void()> waker;

  // With the mutex held.
  void wake() {
    if (waker) waker();
  }
};

}  // namespace detail

// --- one-value reply channel ---

ReplySender& ReplySender::operator=(ReplySender&& other) noexcept {
  if (this != &other) {
    // The old slot must be released first, or its waiter would not learn that this sender let go
    // of it.
    release();
    slot_ = std::move(other.slot_);
  }
  return *this;
}

ReplySender::~ReplySender() { release(); }

void ReplySender::release() {
  if (!slot_) return;
  {
    std::lock_guard lock(slot_->mutex);
    // Set under the lock so a waiter cannot miss it between testing its condition and going to
    // sleep.
    slot_->sender_gone = true;
  }
  slot_->ready.notify_all();
  slot_.reset();
}

bool ReplySender::send(json::Value value) {
  if (!slot_) return false;
  {
    std::lock_guard lock(slot_->mutex);
    if (slot_->receiver_gone || slot_->value) return false;
    slot_->value = std::move(value);
  }
  slot_->ready.notify_all();
  return true;
}

ReplyReceiver::~ReplyReceiver() {
  if (!slot_) return;
  std::lock_guard lock(slot_->mutex);
  slot_->receiver_gone = true;
}

std::optional<json::Value> ReplyReceiver::wait_for(uint32_t milliseconds) {
  return wait_for(milliseconds, std::stop_token());
}

std::optional<json::Value> ReplyReceiver::wait_for(uint32_t milliseconds, std::stop_token stop) {
  std::unique_lock lock(slot_->mutex);
  slot_->ready.wait_for(lock, stop, std::chrono::milliseconds(milliseconds),
                        [&] { return slot_->value.has_value() || slot_->sender_gone; });
  // Only the value is tested, not sender_gone, so one sent just before the sender went away is
  // still delivered.
  if (!slot_->value) return std::nullopt;
  std::optional<json::Value> out = std::move(slot_->value);
  // Moving from an optional leaves it engaged, so without the reset a second wait would return a
  // moved-from value.
  slot_->value.reset();
  return out;
}

int64_t monotonic_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::pair<ReplySender, ReplyReceiver> reply_channel() {
  auto slot = std::make_shared<detail::ReplySlot>();
  return {ReplySender(slot), ReplyReceiver(slot)};
}

// --- request channel ---

RequestSender::RequestSender(std::shared_ptr<detail::RequestQueue> queue) : queue_(std::move(queue)) {
  std::lock_guard lock(queue_->mutex);
  ++queue_->senders;
}

RequestSender::RequestSender(const RequestSender& other) : queue_(other.queue_) {
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex);
  ++queue_->senders;
}

RequestSender& RequestSender::operator=(const RequestSender& other) {
  // The temporary raises the count before the old share is released, so assigning between two
  // senders of one queue goes 2, 3, 2 and cannot reach zero midway.
  if (this != &other) *this = RequestSender(other);
  return *this;
}

RequestSender& RequestSender::operator=(RequestSender&& other) noexcept {
  if (this != &other) {
    release();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

RequestSender::~RequestSender() { release(); }

void RequestSender::release() {
  if (!queue_) return;
  bool last;
  {
    std::lock_guard lock(queue_->mutex);
    last = --queue_->senders == 0;
    if (last) queue_->wake();
  }
  if (last) queue_->ready.notify_all();
  queue_.reset();
}

bool RequestSender::send(Request request) const {
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->receiver_gone) return false;  // `request` and its reply sender drop here
    queue_->items.push_back(std::move(request));
    queue_->wake();
  }
  queue_->ready.notify_one();
  return true;
}

RequestReceiver::~RequestReceiver() {
  if (!queue_) return;
  std::deque<Request> dropped;  // destroyed outside the lock: their reply senders wake waiters
  std::lock_guard lock(queue_->mutex);
  queue_->receiver_gone = true;
  queue_->waker = nullptr;
  dropped.swap(queue_->items);
}

bool RequestReceiver::closed() const {
  std::lock_guard lock(queue_->mutex);
  return queue_->items.empty() && queue_->senders == 0;
}

void RequestReceiver::set_waker(std::move_only_function<void()> waker) {
  std::lock_guard lock(queue_->mutex);
  queue_->waker = std::move(waker);
}

std::optional<Request> RequestReceiver::try_recv() {
  std::lock_guard lock(queue_->mutex);
  if (queue_->items.empty()) return std::nullopt;
  Request out = std::move(queue_->items.front());
  queue_->items.pop_front();
  return out;
}

void RequestReceiver::put_back(std::vector<Request> requests) {
  if (requests.empty()) return;
  {
    std::lock_guard lock(queue_->mutex);
    // One insert of the whole range keeps the order: B, C put back before D, E gives B, C, D, E.
    queue_->items.insert(queue_->items.begin(), std::make_move_iterator(requests.begin()),
                         std::make_move_iterator(requests.end()));
    queue_->wake();
  }
  queue_->ready.notify_one();
}

std::optional<Request> RequestReceiver::recv() {
  std::unique_lock lock(queue_->mutex);
  queue_->ready.wait(lock, [&] { return !queue_->items.empty() || queue_->senders == 0; });
  // Queued requests are handed out even after the last sender has gone; only an empty queue ends
  // the stream.
  if (queue_->items.empty()) return std::nullopt;
  Request out = std::move(queue_->items.front());
  queue_->items.pop_front();
  return out;
}

std::pair<RequestSender, RequestReceiver> request_channel() {
  auto queue = std::make_shared<detail::RequestQueue>();
  return {RequestSender(queue), RequestReceiver(queue)};
}

// --- the process-wide sending end ---

namespace {

std::mutex requests_mutex;
// Never destroyed, so a thread that asks late in the process's exit still finds it.
std::optional<RequestSender>& requests_slot() {
  static auto* slot = new std::optional<RequestSender>();
  return *slot;
}

}  // namespace

RequestReceiver install_request_channel() {
  auto [sender, receiver] = request_channel();
  std::lock_guard lock(requests_mutex);
  // On a later call the new sender is dropped at return, so that call's receiver reports closed()
  // and its recv() returns at once.
  if (!requests_slot()) requests_slot().emplace(std::move(sender));
  return std::move(receiver);
}

std::optional<RequestSender> requests_sender() {
  std::lock_guard lock(requests_mutex);
  // Copying locks the queue while requests_mutex is held, so code that holds the queue's lock, a
  // waker included, must not take requests_mutex.
  return requests_slot();
}

void forget_request_channel() {
  std::lock_guard lock(requests_mutex);
  // If this was the last sender, the waker runs here with both locks held.
  requests_slot().reset();
}

void request(Request request) {
  std::optional<RequestSender> sender = requests_sender();
  if (sender) (void)sender->send(std::move(request));
}

}  // namespace mirvo_app::mods
