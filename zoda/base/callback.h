// Callables. `Callback<Sig>` owns one (a move-only function: stored callbacks hold tasks and
// subscriptions, which cannot be copied); a one-shot callback is `Callback<void(App&) &&>`,
// called as `std::move(cb)(app)`. `FnRef<Sig>` borrows one for a synchronous call: two words,
// never stored.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace zoda::callback {

template <class Sig>
using Callback = std::move_only_function<Sig>;

template <class Sig>
class FnRef;

template <class R, class... Args>
class FnRef<R(Args...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FnRef> && std::is_invocable_r_v<R, F&, Args...>)
  FnRef(F&& f) : object_(const_cast<void*>(static_cast<const void*>(__builtin_addressof(f)))), thunk_(&call<std::remove_reference_t<F>>) {}

  R operator()(Args... args) const { return thunk_(object_, std::forward<Args>(args)...); }

 private:
  template <class F>
  static R call(void* object, Args... args) {
    return std::invoke(*reinterpret_cast<F*>(object), std::forward<Args>(args)...);
  }

  void* object_;
  R (*thunk_)(void*, Args...);
};

}  // namespace zoda::callback

namespace zoda {
using callback::Callback;
using callback::FnRef;
}  // namespace zoda
