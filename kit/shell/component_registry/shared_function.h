// A host function kept behind a shared handle: copies of a descriptor call the one function the
// host gave (its captured state included) instead of each carrying a copy of it.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace rizi_vivuz::component_registry {

template <class Signature>
class SharedFunction;

template <class R, class... Args>
class SharedFunction<R(Args...)> {
 public:
  SharedFunction() = default;
  SharedFunction(std::nullptr_t) {}
  template <class F>
    requires(!std::same_as<std::decay_t<F>, SharedFunction> && !std::same_as<std::decay_t<F>, std::nullptr_t> &&
             std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
  SharedFunction(F&& f) {
    std::function<R(Args...)> held(std::forward<F>(f));
    if (held) function_ = std::make_shared<const std::function<R(Args...)>>(std::move(held));
  }

  R operator()(Args... args) const { return (*function_)(std::forward<Args>(args)...); }
  explicit operator bool() const { return function_ != nullptr; }
  // Whether both call the same host function.
  bool shares(const SharedFunction& other) const { return function_ == other.function_; }

 private:
  std::shared_ptr<const std::function<R(Args...)>> function_;
};

}  // namespace rizi_vivuz::component_registry
