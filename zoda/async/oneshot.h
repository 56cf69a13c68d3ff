// A one-shot channel between threads: one value, or the news that the sender went without
// sending. Awaiting the receiver yields the value or nothing.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "zoda/base/spin_guard.h"
#include "zoda/async/task.h"

namespace zoda::oneshot {

namespace detail {
template <class T>
struct State {
  // Stores the outcome once and wakes the receiver.
  void finish(std::optional<T> value) {
    Waker waker;
    {
      SpinGuard guard(lock);
      if (done) return;
      done = true;
      this->value = std::move(value);
      waker = std::move(receiver);
    }
    std::move(waker).wake();
  }

  uint32_t lock = 0;
  bool done = false;
  std::optional<T> value;
  Waker receiver;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&&) noexcept = default;
  ~Sender() {
    if (state_) state_->finish(std::nullopt);
  }
  void send(T value) && { std::exchange(state_, nullptr)->finish(std::move(value)); }

 private:
  std::shared_ptr<detail::State<T>> state_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;

  struct Awaiter {
    std::shared_ptr<detail::State<T>> state;
    bool await_ready() {
      SpinGuard guard(state->lock);
      return state->done;
    }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> frame) {
      Waker waker = task::suspend_at(frame);
      SpinGuard guard(state->lock);
      if (state->done) return false;
      state->receiver = std::move(waker);
      return true;
    }
    std::optional<T> await_resume() { return std::move(state->value); }
  };
  // Awaited: the value, or nothing when the sender went without sending.
  Awaiter operator co_await() const { return Awaiter{state_}; }

 private:
  std::shared_ptr<detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto state = std::make_shared<detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace zoda::oneshot
