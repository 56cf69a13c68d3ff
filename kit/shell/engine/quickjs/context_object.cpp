#include "kit/shell/engine/quickjs/context_object.h"

#include <fmt/core.h>

#include <cmath>
#include <optional>
#include <string>

#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "support/log.h"
#include "zoda/app/app.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

JSClassID g_binding_class = 0;

void finalize_binding(JSRuntime* rt, JSValue value) {
  delete static_cast<ContextBinding*>(JS_GetOpaque(value, g_binding_class));
  (void)rt;
}

const JSClassDef binding_class_def = {"ContextBinding", &finalize_binding, nullptr, nullptr, nullptr};

const ContextBinding* binding_of(JSValueConst holder) {
  return static_cast<const ContextBinding*>(JS_GetOpaque(holder, g_binding_class));
}

JSValue throw_check(JSContext* ctx, const ContextBinding& binding) {
  if (const char* refusal = binding.check()) return JS_ThrowTypeError(ctx, "%s", refusal);
  return JS_UNDEFINED;
}

// The native handed to `__context_members` as `check`.
JSValue check_native(JSContext* ctx, JSValueConst, int, JSValueConst*, int, JSValue* data) {
  ServeApplication serve(ctx);
  return throw_check(ctx, *binding_of(data[0]));
}

// Runs `f(App&)` with the application of the host call the binding speaks for: for a Call the
// frame that answers for its generation, else the innermost frame.
template <class F>
bool with_app(const ContextBinding& binding, F&& f) {
  if (auto* call = std::get_if<ContextBinding::Call>(&binding.kind))
    return scope::with_context(call->generation, [&](zoda::Window&, zoda::App& app) { return f(app), true; }).has_value();
  return scope::with_current_app([&](zoda::App& app) { return f(app), true; }).has_value();
}

JSValue propagation_native(JSContext* ctx, JSValueConst, int, JSValueConst*, int stop, JSValue* data) {
  ServeApplication serve(ctx);
  const ContextBinding& binding = *binding_of(data[0]);
  if (JSValue refused = throw_check(ctx, binding); JS_IsException(refused)) return refused;
  bool ran = with_app(binding, [stop](zoda::App& app) {
    if (stop)
      app.stop_propagation();
    else
      app.propagate();
  });
  if (!ran) return JS_ThrowTypeError(ctx, "%s", stale_call_cx_text);
  return JS_UNDEFINED;
}

std::optional<std::string> queue_nested_view_notify(ShellRuntime& runtime, const scope::ViewHandle& view,
                                                    uint64_t handle) {
  if (NestedViewNotify port = nested_view_notify_port()) return port(runtime, view, handle);
  return "cx.notify(entity) is not available: the interaction layer has not installed it";
}

// The handle of an entity argument, or none when the value is no entity.
std::optional<uint64_t> entity_handle(JSContext* ctx, JSValueConst value, bool& failed) {
  if (!JS_IsObject(value)) return std::nullopt;
  JSValue is_entity = JS_GetPropertyStr(ctx, value, "__entity");
  JSValue handle = JS_IsException(is_entity) ? JS_EXCEPTION : JS_GetPropertyStr(ctx, value, "__handle");
  failed = JS_IsException(is_entity) || JS_IsException(handle);
  std::optional<uint64_t> out;
  double d = 0;
  if (!failed && JS_IsBool(is_entity) && JS_ToBool(ctx, is_entity) && JS_IsNumber(handle) &&
      JS_ToFloat64(ctx, &d, handle) == 0 && d >= 0 && d <= 9007199254740992.0 && std::trunc(d) == d)
    out = static_cast<uint64_t>(d);
  JS_FreeValue(ctx, is_entity);
  JS_FreeValue(ctx, handle);
  return out;
}

JSValue notify_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int, JSValue* data) {
  ServeApplication serve(ctx);
  JSValueConst entity = argc > 0 ? argv[0] : JS_UNDEFINED;
  bool with_entity = !JS_IsUndefined(entity);
  const char* call = with_entity ? "cx.notify(entity)" : "cx.notify()";
  std::optional<scope::Phase> phase = scope::current_phase();
  if (phase != scope::Phase::Event && phase != scope::Phase::Task) {
    std::string text = fmt::format(
        "{} is not allowed during the `{}` phase; request a re-render from an event handler instead", call,
        scope::phase_name(phase));
    return JS_ThrowTypeError(ctx, "%s", text.c_str());
  }
  std::optional<scope::ViewHandle> view = scope::current_view();
  std::optional<uint64_t> handle;
  if (with_entity) {
    bool failed = false;
    handle = entity_handle(ctx, entity, failed);
    if (failed) return JS_EXCEPTION;
    if (!handle) return JS_ThrowTypeError(ctx, "cx.notify(entity) expects an Entity");
  }
  const ContextBinding& binding = *binding_of(data[0]);
  if (JSValue refused = throw_check(ctx, binding); JS_IsException(refused)) return refused;
  std::optional<std::string> refusal;
  bool ran = with_app(binding, [&](zoda::App& app) {
    if (!handle) {
      // Nothing would ever render again from it: said, not swallowed.
      if (view) view::mark_dirty(app, *view);
      else MIRVO_WARN("rizi_vivuz::engine::quickjs", "cx.notify() was refused: this call has no current script view to render again");
    } else if (!view) {
      refusal = "cx.notify(entity) requires a current script view";
    } else if (auto* runtime = ApplicationContext::of(ctx) ? ApplicationContext::of(ctx)->runtime : nullptr) {
      refusal = queue_nested_view_notify(*runtime, *view, *handle);
    }
  });
  if (!ran) return JS_ThrowTypeError(ctx, "%s", binding.check() ? binding.check() : stale_call_cx_text);
  if (refusal) return JS_ThrowTypeError(ctx, "%s", refusal->c_str());
  return JS_UNDEFINED;
}

}  // namespace

NestedViewNotify& nested_view_notify_port() {
  static NestedViewNotify port = nullptr;
  return port;
}

const char* ContextBinding::check() const {
  bool lent = scope::host_context_borrowed();
  if (auto* call = std::get_if<Call>(&kind)) {
    std::optional<uint64_t> g = call->generation;
    bool innermost = false;
    scope::inspect_innermost([&](const scope::Frame& f) { innermost = f.answers_for(*g); });
    return innermost && !lent ? nullptr : stale_call_cx_text;
  }
  if (auto* task = std::get_if<Task>(&kind)) {
    const TaskBinding& t = *task->task;
    if (t.has_application_generation) {
      auto generation = t.application_generation.upgrade();
      if (!generation || !generation->live) return retired_task_cx_text;
    }
  }
  return scope::depth() > 0 && !lent ? nullptr : no_host_call_cx_text;
}

JSValue phase_native(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  ServeApplication serve(ctx);
  std::string_view name = scope::phase_name(scope::current_phase());
  return JS_NewStringLen(ctx, name.data(), name.size());
}

void register_context_classes(JSRuntime* rt) {
  if (g_binding_class == 0) JS_NewClassID(&g_binding_class);
  if (!JS_IsRegisteredClass(rt, g_binding_class)) JS_NewClass(rt, g_binding_class, &binding_class_def);
}

EngineResult<JSValue> context_object(JSContext* ctx, ContextBinding binding) {
  auto fail = [](std::initializer_list<JSValue> values, JSContext* c) {
    for (JSValue v : values) JS_FreeValue(c, v);
    return std::unexpected(EngineError::exception());
  };
  JSValue holder = JS_NewObjectClass(ctx, static_cast<int>(g_binding_class));
  if (JS_IsException(holder)) return std::unexpected(EngineError::exception());
  JS_SetOpaque(holder, new ContextBinding(std::move(binding)));

  // The prelude's members, each running the binding check first: the object the prelude makes
  // for this call becomes the cx itself.
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue zoda_ns = JS_GetPropertyStr(ctx, global, "__zoda");
  JS_FreeValue(ctx, global);
  if (JS_IsException(zoda_ns)) return fail({holder}, ctx);
  JSValue factory = JS_GetPropertyStr(ctx, zoda_ns, "__context_members");
  if (JS_IsException(factory)) return fail({holder, zoda_ns}, ctx);
  JSValue check = JS_NewCFunctionData(ctx, &check_native, 0, 0, 1, &holder);
  if (JS_IsException(check)) return fail({holder, zoda_ns, factory}, ctx);
  JSValue cx = JS_Call(ctx, factory, zoda_ns, 1, &check);
  JS_FreeValue(ctx, check);
  JS_FreeValue(ctx, factory);
  JS_FreeValue(ctx, zoda_ns);
  if (JS_IsException(cx)) return fail({holder}, ctx);
  if (!JS_IsObject(cx)) {
    // A prelude that answers no object still yields a cx of the natives alone.
    JS_FreeValue(ctx, cx);
    cx = JS_NewObject(ctx);
    if (JS_IsException(cx)) return fail({holder}, ctx);
  }

  struct Native {
    const char* name;
    JSCFunctionData* fn;
    int magic;
  };
  const Native natives[] = {{"notify", &notify_native, 0},
                            {"stop_propagation", &propagation_native, 1},
                            {"propagate", &propagation_native, 0}};
  for (const Native& n : natives) {
    JSValue fn = JS_NewCFunctionData(ctx, n.fn, 0, n.magic, 1, &holder);
    if (JS_IsException(fn) || JS_SetPropertyStr(ctx, cx, n.name, fn) < 0) return fail({holder, cx}, ctx);
  }
  JS_FreeValue(ctx, holder);
  JSValue phase = JS_NewCFunction(ctx, &phase_native, "phase", 0);
  if (JS_IsException(phase) || JS_SetPropertyStr(ctx, cx, "phase", phase) < 0) return fail({cx}, ctx);
  return cx;
}

}  // namespace rizi_vivuz::engine::quickjs
