// Preparing a context: the globals the prelude reads, the prelude itself, and the natives the
// other parts of the shell add after it.
#include <string_view>
#include <vector>

#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/natives.h"
#include "kit/shell/engine/quickjs/prelude.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/window_natives.h"
#include "kit/shell/host/host_natives.h"
#include "kit/shell/root/root_natives.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

// Turns the exception already pending in the context into the returned error, so each path that
// ends here must have left one pending first.
EngineResult<void> engine_failed() { return std::unexpected(EngineError::exception()); }

// Hands the shared element prototype, with its generated methods, to the prelude.
EngineResult<void> install_element_methods(JSContext* ctx, std::span<const std::string_view> registered_behaviors) {
  // With a null prototype the table inherits nothing from Object.prototype, so looking up a name
  // such as "toString" finds a method only if one was put there.
  JSValue methods = JS_NewObjectProto(ctx, JS_NULL);
  if (JS_IsException(methods)) return engine_failed();
  if (auto r = install_generated_methods(ctx, methods, registered_behaviors); !r) {
    JS_FreeValue(ctx, methods);
    return r;
  }
  JSValue global = JS_GetGlobalObject(ctx);
  // Setting a property takes over the reference to `methods` even when it fails, which is why only
  // the failure before this point frees it.
  int set = JS_SetPropertyStr(ctx, global, "__elementMethods", methods);
  JS_FreeValue(ctx, global);
  if (set < 0) return engine_failed();
  return {};
}

}  // namespace

// The first context compiles the prelude; later ones (a context per application load) read the
// compiled form, which skips parsing it again.
EngineResult<void> ShellRuntime::evaluate_prelude(JSContext* ctx) {
  JSValue compiled = JS_UNDEFINED;
  if (prelude_bytecode_.empty()) {
    std::string_view text = prelude_source();
    compiled = JS_Eval(ctx, text.data(), text.size(), "", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT | JS_EVAL_FLAG_COMPILE_ONLY);
    if (JS_IsException(compiled)) return engine_failed();
    size_t size = 0;
    // Writing the bytecode only borrows `compiled`, so the first context goes on to run the very
    // function it compiled, and the failure path has to free it.
    uint8_t* bytes = JS_WriteObject(ctx, &size, compiled, JS_WRITE_OBJ_BYTECODE);
    if (!bytes) {
      JS_FreeValue(ctx, compiled);
      return engine_failed();
    }
    prelude_bytecode_.assign(bytes, bytes + size);
    js_free(ctx, bytes);
  } else {
    compiled = JS_ReadObject(ctx, prelude_bytecode_.data(), prelude_bytecode_.size(), JS_READ_OBJ_BYTECODE);
    if (JS_IsException(compiled)) return engine_failed();
  }
  JSValue r = JS_EvalFunction(ctx, compiled);  // takes the function
  if (JS_IsException(r)) return engine_failed();
  JS_FreeValue(ctx, r);
  return {};
}

// Order matters here. The name tables, natives and element methods go in before the prelude, which
// reads them as it runs, while `__zoda` can be checked only afterwards because the prelude defines
// it. The first failure ends the preparation and leaves the earlier globals in place.
EngineResult<void> ShellRuntime::install_globals(JSContext* ctx) {
  std::vector<std::string_view> registered_behaviors;
  for (const component_registry::RegisteredComponent& component : components_.components)
    for (const component_registry::MethodDescriptor& method : component.methods) registered_behaviors.push_back(method.name);

  ApplicationContext* app = ApplicationContext::of(ctx);
  // The atom is made once per application context and reused if this runs again; a context without
  // an ApplicationContext goes on without it.
  if (app && app->id_atom == JS_ATOM_NULL) {
    app->id_atom = JS_NewAtom(ctx, "__id");
    if (app->id_atom == JS_ATOM_NULL) return engine_failed();
  }
  if (auto r = install_name_tables(ctx, registered_behaviors); !r) return r;
  if (auto r = install_element_natives(ctx); !r) return r;
  if (auto r = install_window_natives(ctx); !r) return r;
  if (auto r = root::install_root_queries(ctx); !r) return r;
  if (auto r = install_element_methods(ctx, registered_behaviors); !r) return r;
  if (auto r = host::install(ctx); !r) return r;
  if (auto r = evaluate_prelude(ctx); !r) return r;

  JSValue global = JS_GetGlobalObject(ctx);
  JSValue zoda_ns = JS_GetPropertyStr(ctx, global, "__zoda");
  bool ok = JS_IsObject(zoda_ns);
  // A missing `__zoda` is no engine error in itself, so one is thrown here to give engine_failed()
  // something to report. If the property read itself threw, that exception is kept.
  if (!ok && !JS_IsException(zoda_ns)) JS_ThrowTypeError(ctx, "the prelude did not define __zoda");
  JS_FreeValue(ctx, zoda_ns);
  // Registered components' constructors; retained component states join with their store.
  if (ok) {
    JSValue components = JS_NewObject(ctx);
    ok = !JS_IsException(components);
    if (ok && !install_registered_natives(ctx, components, components_)) {
      JS_FreeValue(ctx, components);
      ok = false;
    }
    // The global takes over `components` here, success or not, so the object is freed by hand only
    // when filling it failed.
    ok = ok && JS_SetPropertyStr(ctx, global, "__zoda_components", components) >= 0;
  }
  JS_FreeValue(ctx, global);
  if (!ok) return engine_failed();
  // Runs last, so what it installs can count on `__zoda` and `__zoda_components` being there.
  return install_later(ctx);
}

}  // namespace rizi_vivuz::engine::quickjs
