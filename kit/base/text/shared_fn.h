// A shared, read-only callback whose parameter types may stay incomplete where it is only held:
// `SharedFnPtr<Sig>` can be copied and destroyed anywhere; making or calling one needs the types.
#pragma once

#include <memory>
#include <utility>

#include "zoda/base/callback.h"

namespace dedo_rive::text::shared_fn {

template <class Sig>
struct SharedFn;

// The callable sits behind a pointer so that naming this type (as argument-dependent lookup
// does) never needs the parameter types.
template <class R, class... Args>
struct SharedFn<R(Args...)> {
  using Call = zoda::Callback<R(Args...) const>;
  std::unique_ptr<Call> call;
  R operator()(Args... args) const { return (*call)(std::forward<Args>(args)...); }
};

template <class Sig>
using SharedFnPtr = std::shared_ptr<const SharedFn<Sig>>;

template <class Sig, class F>
SharedFnPtr<Sig> make_shared_fn(F&& f) {
  using Call = typename SharedFn<Sig>::Call;
  return std::make_shared<const SharedFn<Sig>>(SharedFn<Sig>{std::make_unique<Call>(std::forward<F>(f))});
}

}  // namespace dedo_rive::text::shared_fn

namespace dedo_rive::text {
using shared_fn::make_shared_fn;
using shared_fn::SharedFn;
using shared_fn::SharedFnPtr;
}  // namespace dedo_rive::text
