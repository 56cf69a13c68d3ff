/*
 * Carries out host requests inside the engine: settling a promise, firing a timer handler and
 * polling a close promise. The first two restore a kept function, build its single argument and
 * pass both to a shared helper that makes the call and releases them. Until that helper is
 * reached, each early return has to free whatever was already restored.
 */
#include "kit/shell/engine/quickjs/calls.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

// Calls a restored function and drops its result.
EngineResult<void> call_and_drop(JSContext* ctx, JSValue fn, int argc, JSValue* argv) {
  JSValue r = JS_Call(ctx, fn, JS_UNDEFINED, argc, argv);
  // The function and its arguments are released before the result is checked, so callers give them
  // up on success and on failure alike and must not free them afterwards.
  JS_FreeValue(ctx, fn);
  for (int i = 0; i < argc; ++i) JS_FreeValue(ctx, argv[i]);
  if (JS_IsException(r)) return std::unexpected(EngineError::exception());
  JS_FreeValue(ctx, r);
  return {};
}

}  // namespace

EngineResult<void> settle_body(JSContext* ctx, const PromiseSettlers& settlers,
                               const std::expected<ConvertSettled, std::string>& outcome) {
  if (outcome) {
    // This returns before the converter runs, so a missing resolve function also skips any work
    // the conversion would do.
    if (!settlers.resolve) return {};
    auto resolve = settlers.resolve.restore(ctx);
    if (!resolve) return std::unexpected(resolve.error());
    EngineResult<JSValue> value = (*outcome)(ctx);
    if (!value) {
      JS_FreeValue(ctx, *resolve);
      return std::unexpected(value.error());
    }
    JSValue arg = *value;
    return call_and_drop(ctx, *resolve, 1, &arg);
  }
  if (!settlers.reject) return {};
  auto reject = settlers.reject.restore(ctx);
  if (!reject) return std::unexpected(reject.error());
  JSValue error = JS_NewError(ctx);
  if (JS_IsException(error)) {
    JS_FreeValue(ctx, *reject);
    return std::unexpected(EngineError::exception());
  }
  const std::string& text = outcome.error();
  if (JS_SetPropertyStr(ctx, error, "message", JS_NewStringLen(ctx, text.data(), text.size())) < 0) {
    JS_FreeValue(ctx, error);
    JS_FreeValue(ctx, *reject);
    return std::unexpected(EngineError::exception());
  }
  return call_and_drop(ctx, *reject, 1, &error);
}

Result<void> run_timer_handler(ShellRuntime& runtime, ApplicationContext& app, Kept handler, ContextBinding binding) {
  return runtime.with_js_in(app, [&](JSContext* ctx) -> EngineResult<void> {
    auto fn = handler.restore(ctx);
    if (!fn) return std::unexpected(fn.error());
    auto cx = context_object(ctx, std::move(binding));
    if (!cx) {
      JS_FreeValue(ctx, *fn);
      return std::unexpected(cx.error());
    }
    JSValue arg = *cx;
    return call_and_drop(ctx, *fn, 1, &arg);
  });
}

Result<bool> read_close_promise(ShellRuntime& runtime, ApplicationContext& app, const Kept& promise) {
  return runtime.with_js_in(app, [&](JSContext* ctx) -> EngineResult<bool> {
    auto p = promise.restore(ctx);
    if (!p) return std::unexpected(p.error());
    JSPromiseStateEnum state = JS_PromiseState(ctx, *p);
    if (state == JS_PROMISE_REJECTED) {
      // JS_PromiseResult gives an owned reference and JS_Throw consumes it, so the rejection
      // reason becomes the pending exception and only the promise remains to be freed.
      JS_Throw(ctx, JS_PromiseResult(ctx, *p));
      JS_FreeValue(ctx, *p);
      return std::unexpected(EngineError::exception());
    }
    JS_FreeValue(ctx, *p);
    return state == JS_PROMISE_PENDING;
  });
}

}  // namespace rizi_vivuz::engine::quickjs
