// A first-in first-out channel between threads: any number of senders, one receiver; unbounded,
// or with room for a fixed number of items.
//
// - Sending never waits; it fails (and the item is dropped) once the receiver is gone, or while a
//   bounded channel is full.
// - When the last sender is released the channel closes: the receiver still gets every item
//   already queued and then learns that the channel is closed.
// - The receiver can block, block with a time limit, or poll. A waker set on it runs whenever an
//   item arrives or the channel closes, so an executor can resume the task that polls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace support {

// The item of a channel that only ever signals by closing.
struct Unit {};

// Nanoseconds of the monotonic clock, the clock of every time limit here.
int64_t monotonic_ns();

namespace detail {

// The lock and the wake-ups of one channel, kept out of line so this header stays light.
class ChannelSync {
 public:
  ChannelSync();
  ~ChannelSync();
  ChannelSync(const ChannelSync&) = delete;
  ChannelSync& operator=(const ChannelSync&) = delete;

  void lock();
  void unlock();
  // The lock is held around these.
  void wait();
  bool wait_until(int64_t deadline_ns);  // false once the deadline has passed
  void notify();                         // wakes every waiter and runs the waker
  void set_waker(std::move_only_function<void()> waker);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class ChannelLock {
 public:
  explicit ChannelLock(ChannelSync& sync) : sync_(sync) { sync_.lock(); }
  ~ChannelLock() { sync_.unlock(); }
  ChannelLock(const ChannelLock&) = delete;
  ChannelLock& operator=(const ChannelLock&) = delete;

 private:
  ChannelSync& sync_;
};

template <class T>
struct ChannelState {
  ChannelSync sync;
  std::deque<T> items;
  size_t capacity = SIZE_MAX;
  size_t senders = 1;
  bool receiver = true;
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      detail::ChannelLock lock(state_->sync);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { reset(); }

  // Queues the item; false (and the item is dropped) when the receiver is gone or the channel is
  // full.
  bool send(T item) const {
    if (!state_) return false;
    detail::ChannelLock lock(state_->sync);
    if (!state_->receiver || state_->items.size() >= state_->capacity) return false;
    state_->items.push_back(std::move(item));
    state_->sync.notify();
    return true;
  }

  // Releases this sending end now (the channel closes when it was the last).
  void reset() {
    if (!state_) return;
    {
      detail::ChannelLock lock(state_->sync);
      if (--state_->senders == 0) state_->sync.notify();
    }
    state_.reset();
  }

  explicit operator bool() const { return state_ != nullptr; }
  // Whether the receiver is still there to take what is sent.
  bool connected() const {
    if (!state_) return false;
    detail::ChannelLock lock(state_->sync);
    return static_cast<bool>(state_->receiver);
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel(size_t);
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Receiver() { reset(); }

  // The next item, waiting as long as it takes; nothing once the channel is closed and empty.
  std::optional<T> recv() {
    if (!state_) return std::nullopt;
    detail::ChannelLock lock(state_->sync);
    while (state_->items.empty() && state_->senders > 0) state_->sync.wait();
    return pop();
  }

  // The next item, waiting at most `timeout_ms`; nothing at the time limit or once closed and empty.
  std::optional<T> recv_timeout(int64_t timeout_ms) {
    if (!state_) return std::nullopt;
    const int64_t deadline = monotonic_ns() + timeout_ms * 1'000'000;
    detail::ChannelLock lock(state_->sync);
    while (state_->items.empty() && state_->senders > 0)
      if (!state_->sync.wait_until(deadline)) break;
    return pop();
  }

  // The next item if one is queued, without waiting.
  std::optional<T> try_recv() {
    if (!state_) return std::nullopt;
    detail::ChannelLock lock(state_->sync);
    return pop();
  }

  // Closed and drained: no item will ever come again.
  bool closed() const {
    if (!state_) return true;
    detail::ChannelLock lock(state_->sync);
    return state_->items.empty() && state_->senders == 0;
  }

  // Runs on the sending thread, with the channel locked, after each item and when the channel
  // closes: it must only schedule work, never touch this channel.
  void set_waker(std::move_only_function<void()> waker) {
    if (!state_) return;
    detail::ChannelLock lock(state_->sync);
    state_->sync.set_waker(std::move(waker));
  }

  // Gives up this end: later sends fail and queued items are dropped.
  void reset() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      detail::ChannelLock lock(state_->sync);
      state_->receiver = false;
      dropped.swap(state_->items);
      state_->sync.set_waker(nullptr);
    }
    state_.reset();
  }

  explicit operator bool() const { return state_ != nullptr; }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel(size_t);
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  std::optional<T> pop() {
    if (state_->items.empty()) return std::nullopt;
    std::optional<T> item(std::move(state_->items.front()));
    state_->items.pop_front();
    return item;
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

// A channel with room for `capacity` items waiting.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel(size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>();
  state->capacity = capacity;
  return {Sender<T>(state), Receiver<T>(state)};
}

// An unbounded channel.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  return channel<T>(SIZE_MAX);
}

}  // namespace support
