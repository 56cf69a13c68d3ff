// A queue between threads with a sending and a receiving end. Senders can be copied; when the
// last one is gone the channel is closed for the receiver once it has taken what is left. When
// the receiver is gone, sending fails. A channel made with a capacity refuses messages past it
// instead of waiting: no sender ever blocks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace mirvo_app::files {

template <class T>
class Sender;
template <class T>
class Receiver;

namespace detail {

template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  size_t capacity = 0;  // 0: unbounded
  size_t senders = 0;
  bool receiver = true;
};

}  // namespace detail

// A new channel; `capacity` 0 means unbounded.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel(size_t capacity = 0);

template <class T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { detach(); }

  // Queues the message unless the channel is full or its receiver is gone.
  bool try_send(T message) {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver || (state_->capacity && state_->queue.size() >= state_->capacity)) return false;
      state_->queue.push_back(std::move(message));
    }
    state_->ready.notify_one();
    return true;
  }
  // Whether the receiver is gone.
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver;
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>(size_t);
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    bool last;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->ready.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    close();
    state_ = std::move(other.state_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // The next message, waiting for it; none once the channel is closed and empty.
  std::optional<T> recv() { return recv_until(std::chrono::steady_clock::time_point::max()); }
  // The same, waiting at most until `deadline`.
  std::optional<T> recv_until(std::chrono::steady_clock::time_point deadline) {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    auto ready = [&] { return !state_->queue.empty() || state_->senders == 0; };
    if (deadline == std::chrono::steady_clock::time_point::max()) state_->ready.wait(lock, ready);
    else state_->ready.wait_until(lock, deadline, ready);
    if (state_->queue.empty()) return std::nullopt;
    T message = std::move(state_->queue.front());
    state_->queue.pop_front();
    return message;
  }
  std::optional<T> try_recv() { return recv_until(std::chrono::steady_clock::time_point::min()); }
  // Whether every sender is gone (messages may still be waiting).
  bool senders_gone() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0;
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>(size_t);
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver = false;
    state_->queue.clear();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>();
  state->capacity = capacity;
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace mirvo_app::files
