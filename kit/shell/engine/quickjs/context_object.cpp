#include "kit/shell/engine/quickjs/context_object.h"

#include <fmt/core.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "support/log.h"
#include "zoda/app/app.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

// A cx is an object of the cx class over one shared prototype per context (the prelude's members
// and the natives below): making one for a call costs an object and its state, never a closure.
// Its timer (`cx.timer`) is made on first use; it shares the cx's state, since a script may keep
// the timer longer than the cx.
JSClassID g_cx_class = 0;
JSClassID g_timer_class = 0;

struct CxState {
  int references = 1;
  ContextBinding binding;
  JSValue timer = JS_UNDEFINED;  // owned by the cx, made on first use
};

void drop(CxState* state) {
  if (state && --state->references == 0) delete state;
}

void finalize_cx(JSRuntime* rt, JSValue value) {
  auto* state = static_cast<CxState*>(JS_GetOpaque(value, g_cx_class));
  if (!state) return;
  JSValue timer = std::exchange(state->timer, JS_UNDEFINED);
  JS_FreeValueRT(rt, timer);
  drop(state);
}

void mark_cx(JSRuntime* rt, JSValueConst value, JS_MarkFunc* mark) {
  if (auto* state = static_cast<CxState*>(JS_GetOpaque(value, g_cx_class))) JS_MarkValue(rt, state->timer, mark);
}

void finalize_timer(JSRuntime* rt, JSValue value) {
  drop(static_cast<CxState*>(JS_GetOpaque(value, g_timer_class)));
  (void)rt;
}

const JSClassDef cx_class_def = {"Context", &finalize_cx, &mark_cx, nullptr, nullptr};
const JSClassDef timer_class_def = {"ContextTimer", &finalize_timer, nullptr, nullptr, nullptr};

// The state behind a cx or its timer, or none for any other value.
CxState* state_of(JSValueConst value) {
  if (auto* state = static_cast<CxState*>(JS_GetOpaque(value, g_cx_class))) return state;
  return static_cast<CxState*>(JS_GetOpaque(value, g_timer_class));
}

constexpr const char* detached_member_text =
    "a cx member was called without its cx; call it on the cx, as in cx.notify() or cx.timer.after(...)";

// The binding of the cx a member was called on, or none with the TypeError thrown.
const ContextBinding* binding_of(JSContext* ctx, JSValueConst self) {
  if (CxState* state = state_of(self)) return &state->binding;
  JS_ThrowTypeError(ctx, "%s", detached_member_text);
  return nullptr;
}

JSValue throw_check(JSContext* ctx, const ContextBinding& binding) {
  if (const char* refusal = binding.check()) return JS_ThrowTypeError(ctx, "%s", refusal);
  return JS_UNDEFINED;
}

// The native handed to `__context_members` as `check`: each member calls `check(this)` first.
JSValue check_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  const ContextBinding* binding = binding_of(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  return binding ? throw_check(ctx, *binding) : JS_EXCEPTION;
}

// `cx.timer`: the same object for the life of the cx.
JSValue timer_getter(JSContext* ctx, JSValueConst self, int, JSValueConst*) {
  auto* state = static_cast<CxState*>(JS_GetOpaque(self, g_cx_class));
  if (!state) return JS_ThrowTypeError(ctx, "%s", detached_member_text);
  if (JS_IsUndefined(state->timer)) {
    JSValue timer = JS_NewObjectClass(ctx, static_cast<int>(g_timer_class));
    if (JS_IsException(timer)) return timer;
    ++state->references;
    JS_SetOpaque(timer, state);
    state->timer = timer;
  }
  return JS_DupValue(ctx, state->timer);
}

// Runs `f(App&)` with the application of the host call the binding speaks for: for a Call the
// frame that answers for its generation, else the innermost frame.
template <class F>
bool with_app(const ContextBinding& binding, F&& f) {
  if (auto* call = std::get_if<ContextBinding::Call>(&binding.kind))
    return scope::with_context(call->generation, [&](zoda::Window&, zoda::App& app) { return f(app), true; }).has_value();
  return scope::with_current_app([&](zoda::App& app) { return f(app), true; }).has_value();
}

JSValue propagation_native(JSContext* ctx, JSValueConst self, int, JSValueConst*, int stop) {
  ServeApplication serve(ctx);
  const ContextBinding* bound = binding_of(ctx, self);
  if (!bound) return JS_EXCEPTION;
  const ContextBinding& binding = *bound;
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

JSValue notify_native(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  const ContextBinding* bound = binding_of(ctx, self);
  if (!bound) return JS_EXCEPTION;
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
  const ContextBinding& binding = *bound;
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

JSValue phase_member(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv, int) {
  return phase_native(ctx, self, argc, argv);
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
  if (g_cx_class == 0) JS_NewClassID(&g_cx_class);
  if (g_timer_class == 0) JS_NewClassID(&g_timer_class);
  if (!JS_IsRegisteredClass(rt, g_cx_class)) JS_NewClass(rt, g_cx_class, &cx_class_def);
  if (!JS_IsRegisteredClass(rt, g_timer_class)) JS_NewClass(rt, g_timer_class, &timer_class_def);
}

namespace {

// Makes the context's cx prototype once, from the prelude's members: their `timer` object becomes
// the timer prototype and `cx.timer` its getter; the natives join them.
bool install_prototype(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue zoda_ns = JS_GetPropertyStr(ctx, global, "__zoda");
  JS_FreeValue(ctx, global);
  if (JS_IsException(zoda_ns)) return false;
  JSValue factory = JS_GetPropertyStr(ctx, zoda_ns, "__context_members");
  if (JS_IsException(factory)) return JS_FreeValue(ctx, zoda_ns), false;
  JSValue check = JS_NewCFunction(ctx, &check_native, "check", 1);
  if (JS_IsException(check)) return JS_FreeValue(ctx, factory), JS_FreeValue(ctx, zoda_ns), false;
  JSValue proto = JS_Call(ctx, factory, zoda_ns, 1, &check);
  JS_FreeValue(ctx, check);
  JS_FreeValue(ctx, factory);
  JS_FreeValue(ctx, zoda_ns);
  if (JS_IsException(proto)) return false;
  if (!JS_IsObject(proto)) {
    // A prelude that answers no object still yields a cx of the natives alone.
    JS_FreeValue(ctx, proto);
    proto = JS_NewObject(ctx);
    if (JS_IsException(proto)) return false;
  }
  JSValue timer = JS_GetPropertyStr(ctx, proto, "timer");
  if (JS_IsException(timer)) return JS_FreeValue(ctx, proto), false;
  if (JS_IsObject(timer)) {
    JSAtom name = JS_NewAtom(ctx, "timer");
    JSValue getter = JS_NewCFunction(ctx, &timer_getter, "timer", 0);
    int defined = JS_IsException(getter) ? -1 : JS_DefinePropertyGetSet(ctx, proto, name, getter, JS_UNDEFINED,
                                                                         JS_PROP_CONFIGURABLE | JS_PROP_ENUMERABLE);
    JS_FreeAtom(ctx, name);
    if (defined < 0) return JS_FreeValue(ctx, timer), JS_FreeValue(ctx, proto), false;
    JS_SetClassProto(ctx, g_timer_class, timer);
  } else {
    JS_FreeValue(ctx, timer);
  }
  struct Native {
    const char* name;
    JSCFunctionMagic* fn;
    int magic;
  };
  const Native natives[] = {{"notify", &notify_native, 0},
                            {"stop_propagation", &propagation_native, 1},
                            {"propagate", &propagation_native, 0},
                            {"phase", &phase_member, 0}};
  for (const Native& n : natives) {
    JSValue fn = JS_NewCFunctionMagic(ctx, n.fn, n.name, 0, JS_CFUNC_generic_magic, n.magic);
    if (JS_IsException(fn) || JS_DefinePropertyValueStr(ctx, proto, n.name, fn, JS_PROP_C_W_E) < 0)
      return JS_FreeValue(ctx, proto), false;
  }
  JS_SetClassProto(ctx, g_cx_class, proto);
  return true;
}

}  // namespace

EngineResult<JSValue> context_object(JSContext* ctx, ContextBinding binding) {
  // The prototype is made with the context's first cx; a failed attempt is tried again next time.
  JSValue proto = JS_GetClassProto(ctx, g_cx_class);
  const bool made = JS_IsObject(proto);
  JS_FreeValue(ctx, proto);
  if (!made && !install_prototype(ctx)) return std::unexpected(EngineError::exception());
  JSValue cx = JS_NewObjectClass(ctx, static_cast<int>(g_cx_class));
  if (JS_IsException(cx)) return std::unexpected(EngineError::exception());
  JS_SetOpaque(cx, new CxState{1, std::move(binding), JS_UNDEFINED});
  return cx;
}

}  // namespace rizi_vivuz::engine::quickjs
