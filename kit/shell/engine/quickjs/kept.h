// A script value kept past one entry into the engine (a handler, a resolve function, a close
// promise). It remembers the engine runtime and context it came from, may only be restored in
// that runtime, and must be released before its context is.
#pragma once

#include <quickjs.h>

#include <utility>

#include "kit/shell/engine/quickjs/engine_error.h"

namespace rizi_vivuz::engine::quickjs {

class Kept {
 public:
  Kept() = default;
  // Takes a new reference to `value`.
  Kept(JSContext* ctx, JSValueConst value)
      : runtime_(JS_GetRuntime(ctx)), context_(ctx), value_(JS_DupValue(ctx, value)) {}
  Kept(const Kept& other)
      : runtime_(other.runtime_), context_(other.context_),
        value_(other.runtime_ ? JS_DupValueRT(other.runtime_, other.value_) : JS_UNDEFINED) {}
  Kept(Kept&& other) noexcept
      : runtime_(std::exchange(other.runtime_, nullptr)), context_(std::exchange(other.context_, nullptr)),
        value_(std::exchange(other.value_, JS_UNDEFINED)) {}
  Kept& operator=(Kept other) noexcept {
    std::swap(runtime_, other.runtime_);
    std::swap(context_, other.context_);
    std::swap(value_, other.value_);
    return *this;
  }
  ~Kept() { reset(); }

  void reset() {
    if (runtime_) JS_FreeValueRT(std::exchange(runtime_, nullptr), std::exchange(value_, JS_UNDEFINED));
    context_ = nullptr;
  }

  explicit operator bool() const { return runtime_ != nullptr; }
  // The kept object's address, to tell two kept objects apart without entering the engine.
  void* identity() const { return JS_VALUE_HAS_REF_COUNT(value_) ? JS_VALUE_GET_PTR(value_) : nullptr; }
  JSRuntime* runtime() const { return runtime_; }
  JSContext* context() const { return context_; }

  // A new reference usable in `ctx`, or the unrelated-runtime error.
  EngineResult<JSValue> restore(JSContext* ctx) const {
    if (!runtime_ || JS_GetRuntime(ctx) != runtime_) return std::unexpected(EngineError::binding(unrelated_runtime_text));
    return JS_DupValue(ctx, value_);
  }

 private:
  JSRuntime* runtime_ = nullptr;
  JSContext* context_ = nullptr;
  JSValue value_ = JS_UNDEFINED;
};

}  // namespace rizi_vivuz::engine::quickjs
