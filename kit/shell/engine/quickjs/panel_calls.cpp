/*
 * Calls a panel script's optional `serialize` and `deserialize` methods, carrying its saved state
 * between JavaScript values and JSON. Both go through `in_panel`, which checks that the panel's
 * context belongs to the runtime, restores the panel object and turns a script exception into an
 * ordinary error. A panel without the method is no failure: saving then yields nothing and loading
 * does nothing.
 */
#include "kit/shell/engine/quickjs/panel_calls.h"

#include <string>
#include <type_traits>

#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/host/script_json.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

// The member `name` of the panel as a function; none when it is absent, null or undefined.
EngineResult<std::optional<JSValue>> panel_method(JSContext* ctx, JSValueConst panel, const char* name) {
  JSValue member = JS_GetPropertyStr(ctx, panel, name);
  if (JS_IsException(member)) return std::unexpected(EngineError::exception());
  if (JS_IsNull(member) || JS_IsUndefined(member)) return std::optional<JSValue>();
  if (!JS_IsFunction(ctx, member)) {
    JS_FreeValue(ctx, member);
    JS_ThrowTypeError(ctx, "the panel's `%s` member is not a function", name);
    return std::unexpected(EngineError::exception());
  }
  // The caller owns the function from here and must free it.
  return std::optional<JSValue>(member);
}

// `body(ctx, panel)` inside the panel's own context.
template <class R, class F>
Result<R> in_panel(ShellRuntime& runtime, const Kept& panel, F&& body) {
  ApplicationContext* app = panel.context() ? ApplicationContext::of(panel.context()) : nullptr;
  // Checked before anything is restored, because a value may only be used with the runtime that
  // made it.
  if (!app || !runtime.has_context(app)) return std::unexpected(support::Error(unrelated_runtime_text));
  auto run = [&](JSContext* ctx) -> EngineResult<R> {
    auto object = panel.restore(ctx);
    if (!object) return std::unexpected(object.error());
    EngineResult<R> r = body(ctx, *object);
    // Freed after the body on success and failure alike, so a body must not free the panel object
    // itself.
    JS_FreeValue(ctx, *object);
    return r;
  };
  // A layout dumped or loaded by a script's own call runs inside the engine already.
  if (JSContext* entered = runtime.current_context()) {
    // Runs directly instead of entering again, and describes an error while its exception is still
    // pending in this context.
    EngineResult<R> r = run(entered);
    if (!r) return std::unexpected(support::Error(describe(entered, r.error())));
    if constexpr (std::is_void_v<R>) return {};
    else return std::move(*r);
  }
  return runtime.with_js_in(*app, run);
}

}  // namespace

Result<std::optional<support::json::Value>> call_panel_serialize(ShellRuntime& runtime, const Kept& panel) {
  using Saved = std::optional<support::json::Value>;
  return in_panel<Saved>(runtime, panel, [](JSContext* ctx, JSValueConst object) -> EngineResult<Saved> {
    auto method = panel_method(ctx, object, "serialize");
    if (!method) return std::unexpected(method.error());
    if (!*method) return Saved();
    JSValue result = JS_Call(ctx, **method, object, 0, nullptr);
    // Released before the result is examined, so the early returns below need not do it.
    JS_FreeValue(ctx, **method);
    if (JS_IsException(result)) return std::unexpected(EngineError::exception());
    // Either value means the panel has nothing to save; neither is reference-counted, so nothing
    // is freed.
    if (JS_IsNull(result) || JS_IsUndefined(result)) return Saved();
    auto json = host::to_json(ctx, result);
    JS_FreeValue(ctx, result);
    if (!json) return std::unexpected(json.error());
    return Saved(std::move(*json));
  });
}

Result<void> call_panel_deserialize(ShellRuntime& runtime, const Kept& panel, const support::json::Value& saved) {
  // The state crosses as text, so the script gets an object of its own and cannot change `saved`.
  const std::string text = support::json::to_string(saved);
  return in_panel<void>(runtime, panel, [&](JSContext* ctx, JSValueConst object) -> EngineResult<void> {
    auto method = panel_method(ctx, object, "deserialize");
    if (!method) return std::unexpected(method.error());
    if (!*method) return {};
    // Parsed only once the method is known to exist. QuickJS needs a zero byte after the text,
    // which `std::string` provides.
    JSValue argument = JS_ParseJSON(ctx, text.data(), text.size(), "<saved panel state>");
    if (JS_IsException(argument)) {
      JS_FreeValue(ctx, **method);
      return std::unexpected(EngineError::exception());
    }
    JSValue result = JS_Call(ctx, **method, object, 1, &argument);
    JS_FreeValue(ctx, argument);
    JS_FreeValue(ctx, **method);
    if (JS_IsException(result)) return std::unexpected(EngineError::exception());
    // What `deserialize` returns is dropped; only an exception counts.
    JS_FreeValue(ctx, result);
    return {};
  });
}

}  // namespace rizi_vivuz::engine::quickjs
