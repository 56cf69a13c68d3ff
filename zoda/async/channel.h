// An unbounded channel from any thread into a task: any number of senders, one receiver.
// Sending never waits; it fails (and the item is dropped) once the receiver is gone. When the
// last sender goes the channel closes: the receiver still gets every queued item, then nothing.
// Awaiting `recv()` yields the next item, or nothing once the channel is closed and empty;
// `try_recv()` takes a queued item without waiting.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "zoda/base/spin_guard.h"
#include "zoda/async/task.h"

namespace zoda::async::channel {

namespace detail {
template <class T>
struct State {
  uint32_t lock = 0;
  std::deque<T> items;
  size_t senders = 1;
  bool receiving = true;
  Waker receiver;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  // A sender of no channel: every send fails.
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      SpinGuard guard(state_->lock);
      ++state_->senders;
    }
  }
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (!state_) return;
    Waker waker;
    {
      SpinGuard guard(state_->lock);
      if (--state_->senders == 0) waker = std::move(state_->receiver);
    }
    std::move(waker).wake();
  }

  // False when the receiver is gone; the item is dropped then.
  bool send(T item) const {
    if (!state_) return false;
    Waker waker;
    {
      SpinGuard guard(state_->lock);
      if (!state_->receiving) return false;
      state_->items.push_back(std::move(item));
      waker = std::move(state_->receiver);
    }
    std::move(waker).wake();
    return true;
  }

 private:
  std::shared_ptr<detail::State<T>> state_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  ~Receiver() {
    if (!state_) return;
    std::deque<T> dropped;
    SpinGuard guard(state_->lock);
    state_->receiving = false;
    dropped.swap(state_->items);
  }

  struct Awaiter {
    detail::State<T>* state;
    bool await_ready() {
      SpinGuard guard(state->lock);
      return !state->items.empty() || state->senders == 0;
    }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> frame) {
      Waker waker = task::suspend_at(frame);
      SpinGuard guard(state->lock);
      if (!state->items.empty() || state->senders == 0) return false;
      state->receiver = std::move(waker);
      return true;
    }
    std::optional<T> await_resume() {
      SpinGuard guard(state->lock);
      if (state->items.empty()) return std::nullopt;
      std::optional<T> item(std::move(state->items.front()));
      state->items.pop_front();
      return item;
    }
  };
  // Awaited: the next item, or nothing once the channel is closed and empty.
  Awaiter recv() const { return Awaiter{state_.get()}; }
  // The next item when one is queued, without waiting.
  std::optional<T> try_recv() const {
    SpinGuard guard(state_->lock);
    if (state_->items.empty()) return std::nullopt;
    std::optional<T> item(std::move(state_->items.front()));
    state_->items.pop_front();
    return item;
  }

 private:
  std::shared_ptr<detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
  auto state = std::make_shared<detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace zoda::async::channel
