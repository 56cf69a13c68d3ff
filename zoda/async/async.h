// `Async<T>`: the framework's future. A lazy, move-only coroutine that does nothing until it is
// awaited or spawned (zoda/async/task.h); awaiting one from another coroutine runs it inside the same
// task by symmetric transfer.
//
// Rules (g++ 12): `co_await` appears only as `co_await e;`, `auto v = co_await e;` or
// `co_return co_await e;` (inside a larger expression g++ 12 may destroy temporaries twice).
// Coroutines are free functions or lambdas and take their parameters by value.
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace zoda::task {
class RawTask;
}

namespace zoda::async {

template <class T>
class Async;

namespace detail {

// A parameter a coroutine may take by const reference: a trivially copyable value, or the
// closure of a lambda coroutine (its implicit object, kept alive by call_owned's frame).
template <class A>
concept BorrowableParameter = !std::is_const_v<std::remove_reference_t<A>> ||
                              std::is_trivially_copyable_v<std::remove_cvref_t<A>> ||
                              requires { &std::remove_cvref_t<A>::operator(); };

// What every frame of a task knows: its task, the frame awaiting it, and a failure to pass on.
struct PromiseBase {
  template <class... Args>
  explicit PromiseBase(Args&&...) {
    static_assert((BorrowableParameter<Args> && ...), "coroutine parameters must be taken by value");
  }

  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept {
      std::coroutine_handle<> next = self.promise().continuation;
      return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }

  void unhandled_exception() { error = std::current_exception(); }
  void rethrow_if_failed() {
    if (error) std::rethrow_exception(std::exchange(error, nullptr));
  }

  task::RawTask* task = nullptr;
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
};

template <class T>
struct Promise : PromiseBase {
  using PromiseBase::PromiseBase;
  Async<T> get_return_object();
  template <class U>
  void return_value(U&& value) {
    result.emplace(std::forward<U>(value));
  }
  T take() {
    rethrow_if_failed();
    return std::move(*result);
  }
  std::optional<T> result;
};

template <>
struct Promise<void> : PromiseBase {
  using PromiseBase::PromiseBase;
  Async<void> get_return_object();
  void return_void() {}
  void take() { rethrow_if_failed(); }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Async {
 public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;
  using value_type = T;

  Async(Async&& other) noexcept : frame_(std::exchange(other.frame_, nullptr)) {}
  Async& operator=(Async other) noexcept {
    std::swap(frame_, other.frame_);
    return *this;
  }
  ~Async() {
    if (frame_) frame_.destroy();
  }

  // Awaited, the future runs inside the awaiting task until it completes.
  struct Awaiter {
    explicit Awaiter(Handle f) : frame(f) {}
    Awaiter(Awaiter&& other) noexcept : frame(std::exchange(other.frame, nullptr)) {}
    ~Awaiter() {  // the awaiting frame was destroyed while this one ran: it goes too
      if (frame) frame.destroy();
    }
    Handle frame;
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
      frame.promise().task = parent.promise().task;
      frame.promise().continuation = parent;
      return frame;
    }
    T await_resume() {
      Handle done = std::exchange(frame, nullptr);
      struct Destroy {
        Handle h;
        ~Destroy() { h.destroy(); }
      } destroy{done};
      return done.promise().take();
    }
  };
  Awaiter operator co_await() && { return Awaiter{std::exchange(frame_, nullptr)}; }

  // Gives the frame up to a task, which destroys it.
  Handle release() && { return std::exchange(frame_, nullptr); }

 private:
  friend struct detail::Promise<T>;
  explicit Async(Handle frame) : frame_(frame) {}
  Handle frame_;
};

namespace detail {
template <class T>
Async<T> Promise<T>::get_return_object() {
  return Async<T>(Async<T>::Handle::from_promise(*this));
}
inline Async<void> Promise<void>::get_return_object() { return Async<void>(Async<void>::Handle::from_promise(*this)); }
}  // namespace detail

// An Async that is already complete.
template <class T>
Async<std::decay_t<T>> ready(T value) {
  co_return value;
}
inline Async<void> ready() { co_return; }

template <class F, class... Args>
using async_result_t = typename std::invoke_result_t<F&, Args...>::value_type;

// Calls `f(args...)` inside a frame that owns `f`, so a lambda's captures live as long as the
// future it returns (a capturing lambda coroutine only refers to its closure). They are moved
// into a local, which goes when the future completes rather than when its output is taken.
// (g++ warns that the frame of a coroutine holding a local lambda has a member without
// linkage; the frame never leaves this translation unit, so the warning says nothing.)
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif
template <class F, class... Args>
Async<async_result_t<F, Args...>> call_owned(F f, Args... args) {
  F owned = std::move(f);
  if constexpr (std::is_void_v<async_result_t<F, Args...>>) {
    co_await owned(std::move(args)...);
  } else {
    co_return co_await owned(std::move(args)...);
  }
}
#pragma GCC diagnostic pop

}  // namespace zoda::async

namespace zoda {
using async::Async;
}
