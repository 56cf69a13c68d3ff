/*
 * Takes a script application from its folder to drawable snapshots. `load_app` evaluates the entry
 * module in a context of its own and yields the view class; `construct` makes an instance,
 * `initialize` runs its set-up, and `build_snapshot` calls `render` and packs up what was
 * recorded. Type, object and snapshot carry the application generation, the key under which
 * callbacks, templates and tasks are later released. Type and object also share the lease that
 * keeps the context. Script errors stay pending in the context until the entering code turns them
 * into text, so script runs through `enter` or `with_js_in`.
 */
#include "kit/shell/app/application.h"

#include "kit/base/theme/theme.h"
#include "kit/shell/app/app_root.h"
#include "kit/shell/dependencies/lock_file.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/engine/quickjs/modules.h"
#include "kit/shell/engine/quickjs/nested_views.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/theme_api.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/plugin/manifest.h"
#include "kit/shell/policy/limited_read.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scheduler/closing.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/typings/declarations.h"
#include "zoda/app/app.h"
#include "support/log.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs {

namespace fs = std::filesystem;

namespace {

constexpr const char* would_block_text =
    "the entry module's top-level await can never settle: no promise job is left that could settle it";

// A global function of the context called with `argv`; the result, or the pending exception.
EngineResult<JSValue> call_global(JSContext* ctx, const char* name, int argc, JSValue* argv) {
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue fn = JS_GetPropertyStr(ctx, global, name);
  JS_FreeValue(ctx, global);
  if (JS_IsException(fn)) return std::unexpected(EngineError::exception());
  // The arguments stay the caller's to free, and the result is a new reference it must free as
  // well. Calling a global that is no function raises an exception here.
  JSValue r = JS_Call(ctx, fn, JS_UNDEFINED, argc, argv);
  JS_FreeValue(ctx, fn);
  if (JS_IsException(r)) return std::unexpected(EngineError::exception());
  return r;
}

// What messages call an application: its folder's name.
std::string application_name(const fs::path& root) {
  fs::path folder = root.lexically_normal();
  if (folder.filename().empty()) folder = folder.parent_path();
  std::string name = folder.filename().string();
  return name.empty() || name == "." ? fs::absolute(root).lexically_normal().filename().string() : name;
}

// Runs `body` as an entry of its own, or inside the entry in progress (a nested view made from
// script is constructed and initialised while its parent's script runs).
template <class F>
auto enter(ShellRuntime& runtime, ApplicationContext& app, F&& body)
    -> Result<typename std::invoke_result_t<F&, JSContext*>::value_type> {
  // With no script running, the runtime opens the entry. Otherwise an outer entry is already open,
  // and only the recorded failures are checked, so that a failed runtime or application runs no
  // more script.
  if (!runtime.current_context()) return runtime.with_js_in(app, std::forward<F>(body));
  if (runtime.failure()) return std::unexpected(support::Error(*runtime.failure()));
  if (app.failure) return std::unexpected(support::Error(*app.failure));
  ShellRuntime::HeapCharge charge(runtime, app);
  auto r = body(app.context);
  // The exception is still pending in this context, so it has to be described before control
  // returns to the outer script.
  if (!r) return std::unexpected(support::Error(describe(app.context, r.error())));
  if constexpr (std::is_void_v<typename std::invoke_result_t<F&, JSContext*>::value_type>) return {};
  else return std::move(*r);
}

// Evaluates the entry module and reads its default export, running promise jobs while its
// evaluation waits.
EngineResult<Kept> evaluate_entry(ShellRuntime& runtime, JSContext* ctx, const std::string& name,
                                  const std::string& source) {
  // Compiling and evaluating are separate steps because the module definition is needed afterwards
  // to reach the namespace, and evaluation consumes the compiled value.
  JSValue compiled =
      JS_Eval(ctx, source.data(), source.size(), name.c_str(), JS_EVAL_TYPE_MODULE | JS_EVAL_FLAG_COMPILE_ONLY);
  if (JS_IsException(compiled)) return std::unexpected(EngineError::exception());
  auto* def = static_cast<JSModuleDef*>(JS_VALUE_GET_PTR(compiled));
  JSValue evaluated = JS_EvalFunction(ctx, compiled);
  if (JS_IsException(evaluated)) return std::unexpected(EngineError::exception());
  // `JS_PromiseState` gives a negative value for anything that is not a promise, hence the cast
  // before the comparison.
  if (JS_IsObject(evaluated) && static_cast<int>(JS_PromiseState(ctx, evaluated)) >= 0) {
    for (;;) {
      JSPromiseStateEnum state = JS_PromiseState(ctx, evaluated);
      if (state == JS_PROMISE_FULFILLED) break;
      if (state == JS_PROMISE_REJECTED) {
        JSValue reason = JS_PromiseResult(ctx, evaluated);
        JS_FreeValue(ctx, evaluated);
        // `JS_Throw` takes over the reason, so it is not freed; a rejection thus reaches the
        // caller just like a direct throw.
        JS_Throw(ctx, reason);
        return std::unexpected(EngineError::exception());
      }
      ShellRuntime::Job job = runtime.execute_pending_job();
      // An empty job queue while the promise is still pending would make this loop spin for ever,
      // so it ends in an error.
      if (job.outcome == ShellRuntime::JobOutcome::None) {
        JS_FreeValue(ctx, evaluated);
        return std::unexpected(EngineError::binding(would_block_text));
      }
      // The job may belong to another context. Its exception is moved into this one, where the
      // caller will describe it.
      if (job.outcome == ShellRuntime::JobOutcome::Threw && job.context && job.context != ctx) {
        JS_Throw(ctx, JS_GetException(job.context));
        JS_FreeValue(ctx, evaluated);
        return std::unexpected(EngineError::exception());
      }
      if (job.outcome == ShellRuntime::JobOutcome::Threw) {
        JS_FreeValue(ctx, evaluated);
        return std::unexpected(EngineError::exception());
      }
    }
  }
  JS_FreeValue(ctx, evaluated);
  JSValue ns = JS_GetModuleNamespace(ctx, def);
  if (JS_IsException(ns)) return std::unexpected(EngineError::exception());
  JSValue exported = JS_GetPropertyStr(ctx, ns, "default");
  JS_FreeValue(ctx, ns);
  if (JS_IsException(exported)) return std::unexpected(EngineError::exception());
  // Classes and functions are objects too, so this refuses primitives, `undefined` and `null`;
  // whether the value can be constructed is not tested here.
  if (!JS_IsObject(exported)) {
    JS_FreeValue(ctx, exported);
    JS_ThrowTypeError(ctx, "%s", default_export_text);
    return std::unexpected(EngineError::exception());
  }
  Kept kept(ctx, exported);
  JS_FreeValue(ctx, exported);
  return kept;
}

// The manifest's Git dependencies fetched and checked out, by the names scripts import them
// under; each is then linked into node_modules for editors, which may fail quietly.
Result<std::map<std::string, Dependency, std::less<>>> fetch_dependencies(ShellRuntime& runtime, const fs::path& root,
                                                                          const plugin::PluginManifest& manifest) {
  std::map<std::string, Dependency, std::less<>> out;
  if (manifest.dependencies.empty() && !fs::is_directory(root / "node_modules")) return out;
  dependencies::GitDependencyStore& store = runtime.dependency_store();
  auto materialized = dependencies::materialize_application(store, root.string(), manifest.dependencies);
  if (!materialized) return std::unexpected(std::move(materialized.error()));
  // The returned map is built from the checkouts, not from the links, so a failed link does not
  // change it and is only logged.
  if (auto linked = store.link_for_editor(root.string(), *materialized); !linked)
    MIRVO_DEBUG("rizi_vivuz::engine::quickjs", "could not link dependencies for an editor in {}: {}", root.string(),
                linked.error().detailed());
  for (auto& [name, dependency] : *materialized) out.emplace(name, Dependency{dependency.root, dependency.entry});
  return out;
}

}  // namespace

// A manifest that is missing or cannot be read counts as declaring nothing; `load_app` reports the
// reading error.
bool declares_dependencies(const fs::path& path) {
  if (!capability::is_regular_file((path / plugin::manifest_file_name).c_str())) return false;
  auto manifest = plugin::PluginManifest::read(path);
  return manifest && !manifest->dependencies.empty();
}

// Does the dependency steps of `load_app` without a `ShellRuntime`: the manifest names the entry,
// the entry confirms the root, and the store materialises the dependencies. Their locations are
// dropped, as only success or the error is returned.
Result<void> fetch_ahead(dependencies::GitDependencyStore store, const fs::path& path) {
  auto manifest = plugin::PluginManifest::read(path);
  if (!manifest) return std::unexpected(support::Error(manifest.error().text()));
  auto root = app_root::resolve_app_root(path, manifest->entry);
  if (!root) return std::unexpected(std::move(root.error()));
  auto materialized = dependencies::materialize_application(store, root->string(), manifest->dependencies);
  if (!materialized) return std::unexpected(std::move(materialized.error()));
  return {};
}

// The runtime is held weakly: a lease that outlives it finds nothing to upgrade and releases
// nothing.
ContextLease::~ContextLease() {
  if (zoda::Rc<ShellRuntime> runtime = runtime_.upgrade()) runtime->release_application_context(app_);
}

bool ViewObject::is(JSContext* ctx, JSValueConst value) const {
  // A value kept for another runtime must not be restored here, so the runtimes are compared
  // first. After that the two are the same only if they point to one object.
  if (!instance || instance.runtime() != JS_GetRuntime(ctx) || !JS_IsObject(value)) return false;
  auto restored = instance.restore(ctx);
  if (!restored) return false;
  bool same = JS_VALUE_GET_PTR(*restored) == JS_VALUE_GET_PTR(value);
  JS_FreeValue(ctx, *restored);
  return same;
}

// A snapshot that never got a runtime has nothing to give back. Otherwise the callbacks of its own
// build go, and those of other builds stay.
SnapshotInner::~SnapshotInner() {
  if (!runtime) return;
  runtime->callbacks().borrow_mut()->remove_generation(build_generation);
  // The next render records into this description's storage: steady rendering allocates none.
  runtime->recording().recycle(std::move(description));
}

Result<ViewType> load_app(ShellRuntime& runtime, const fs::path& path, const fs::path& entry) {
  auto resolved = app_root::resolve_app_root(path, entry.native());
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  fs::path root = std::move(*resolved);
  // An editor opening the application sees the API this runtime is about to run.
  if (auto written = typings::write_application_with_components(root, runtime.components()); !written)
    MIRVO_DEBUG("rizi_vivuz::engine::quickjs", "could not update declarations in {}: {}", root.string(),
                written.error().message());
  // The manifest is read again at every load: what it says may have changed since.
  std::map<std::string, Dependency, std::less<>> imports;
  if (capability::is_regular_file((root / plugin::manifest_file_name).c_str())) {
    auto manifest = plugin::PluginManifest::read(root);
    if (!manifest) return std::unexpected(support::Error(manifest.error().text()));
    auto fetched = fetch_dependencies(runtime, root, *manifest);
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    imports = std::move(*fetched);
  }

  std::error_code ec;
  auto registration = runtime.modules().applications().register_application(root, std::move(imports));
  if (!registration) return std::unexpected(support::Error(registration.error()));
  // From here each failure has to release the generation by hand, until the returned `ViewType`
  // carries it.
  auto generation = runtime.new_application_generation();
  if (!generation) return std::unexpected(std::move(generation.error()));

  // `weakly_canonical` can still fail, and the purely textual form then serves as the name. The
  // registration's generation in the tag keeps this load's modules apart from those of a load with
  // another generation.
  fs::path file = fs::weakly_canonical(root / entry, ec);
  if (ec) file = (root / entry).lexically_normal();
  std::string name = AppModules::tag(file, (*registration)->generation());
  auto source = runtime.modules().applications().source(name);
  if (!source) {
    release_application_generation_without_context(runtime, *generation);
    return std::unexpected(support::Error(source.error()));
  }

  auto app = runtime.new_application_context(*generation, application_name(root));
  if (!app) {
    release_application_generation_without_context(runtime, *generation);
    return std::unexpected(std::move(app.error()));
  }
  // Made as soon as the context exists: if the function ends early, dropping the last lease
  // releases the context.
  auto lease = zoda::make_rc<ContextLease>(runtime.weak_self(), *app);
  (*app)->policy = scope::policy();
  // Policy and window are set before evaluation, because the module's top-level code already runs
  // then and may need them.
  scope::inspect_innermost([&](const scope::Frame& f) { (*app)->window = f.window; });

  // The frame marks calls made by top-level code as this generation's. It is closed before a
  // failure releases that generation.
  std::optional<scope::CallScopeGuard> frame = scope::enter_application(*generation);
  auto loaded = runtime.with_js_in(**app, [&](JSContext* ctx) { return evaluate_entry(runtime, ctx, name, *source); });
  frame.reset();
  if (!loaded) {
    release_application_generation_without_context(runtime, *generation);
    return std::unexpected(std::move(loaded.error()));
  }
  return ViewType{std::move(lease), std::move(*loaded), std::move(*registration), std::move(*generation)};
}

Result<ViewObject> construct(ShellRuntime& runtime, const ViewType& type) {
  ApplicationContext* app = type.context ? type.context->app() : nullptr;
  if (!app) return std::unexpected(support::Error("the view type has no application context"));
  // `enter` is used because a parent's script may be constructing this view. The restored class is
  // lent to the call and freed on both outcomes.
  auto made = enter(runtime, *app, [&](JSContext* ctx) -> EngineResult<Kept> {
    auto cls = type.view_class.restore(ctx);
    if (!cls) return std::unexpected(cls.error());
    JSValue arg = *cls;
    auto r = call_global(ctx, "__construct", 1, &arg);
    JS_FreeValue(ctx, arg);
    if (!r) return std::unexpected(r.error());
    Kept kept(ctx, *r);
    JS_FreeValue(ctx, *r);
    return kept;
  });
  if (!made) return std::unexpected(std::move(made.error()));
  // The flag starts false and is shared by copies of the object, so a render through one copy
  // shows in the others.
  return ViewObject{type.context, std::move(*made), zoda::make_rc<bool>(false), type.registration,
                    type.application_generation};
}

Result<void> initialize(ShellRuntime& runtime, const ViewObject& object, const Kept* props) {
  ApplicationContext* app = object.app();
  if (!app) return std::unexpected(support::Error("the view object has no application context"));
  // The instance is on this stack while its set-up runs, and nested views put theirs on top. The
  // pop below is reached on success and on failure alike, which keeps the stack balanced.
  runtime.initializing().push_back({object.instance});
  auto ran = enter(runtime, *app, [&](JSContext* ctx) -> EngineResult<void> {
    auto instance = object.instance.restore(ctx);
    if (!instance) return std::unexpected(instance.error());
    JSValue args[2] = {*instance, JS_UNDEFINED};
    if (props) {
      auto p = props->restore(ctx);
      if (!p) {
        JS_FreeValue(ctx, *instance);
        return std::unexpected(p.error());
      }
      args[1] = *p;
    }
    auto r = call_global(ctx, "__initialize", 2, args);
    JS_FreeValue(ctx, args[0]);
    JS_FreeValue(ctx, args[1]);
    if (!r) return std::unexpected(r.error());
    JS_FreeValue(ctx, *r);
    return {};
  });
  runtime.initializing().pop_back();
  return ran;
}

void set_diagnostics(ShellRuntime& runtime, ApplicationContext& app, bool on) {
  (void)enter(runtime, app, [&](JSContext* ctx) -> EngineResult<void> {
    JSValue global = JS_GetGlobalObject(ctx);
    JS_SetPropertyStr(ctx, global, "__diagnostics", JS_NewBool(ctx, on));
    JS_FreeValue(ctx, global);
    return {};
  });
}

// One render pass: the theme is prepared first, then `render` is looked up on the instance and
// called with a context object bound to `call_generation`. The result is reduced to the element's
// id before it is freed. Each early return frees the references taken so far.
Result<uint32_t> call_render_once(ShellRuntime& runtime, const ViewObject& object, uint64_t call_generation) {
  ApplicationContext* app = object.app();
  if (!app) return std::unexpected(support::Error("the view object has no application context"));
  return enter(runtime, *app, [&](JSContext* ctx) -> EngineResult<uint32_t> {
    auto prepared = call_global(ctx, "__prepare_theme", 0, nullptr);
    if (!prepared) return std::unexpected(prepared.error());
    JS_FreeValue(ctx, *prepared);
    auto instance = object.instance.restore(ctx);
    if (!instance) return std::unexpected(instance.error());
    JSValue render = JS_GetPropertyStr(ctx, *instance, "render");
    if (JS_IsException(render)) {
      JS_FreeValue(ctx, *instance);
      return std::unexpected(EngineError::exception());
    }
    if (!JS_IsFunction(ctx, render)) {
      JS_FreeValue(ctx, render);
      JS_FreeValue(ctx, *instance);
      return std::unexpected(EngineError::binding(no_render_text));
    }
    auto cx = context_object(ctx, ContextBinding{ContextBinding::Call{call_generation}});
    if (!cx) {
      JS_FreeValue(ctx, render);
      JS_FreeValue(ctx, *instance);
      return std::unexpected(cx.error());
    }
    JSValue arg = *cx;
    JSValue result = JS_Call(ctx, render, *instance, 1, &arg);
    JS_FreeValue(ctx, arg);
    JS_FreeValue(ctx, render);
    JS_FreeValue(ctx, *instance);
    if (JS_IsException(result)) return std::unexpected(EngineError::exception());
    auto id = element_id(ctx, result);
    JS_FreeValue(ctx, result);
    return id;
  });
}

Result<uint32_t> call_render(ShellRuntime& runtime, const ViewObject& object, uint64_t call_generation) {
  auto first = call_render_once(runtime, object, call_generation);
  // A message with these words earns a second pass with `__diagnostics` on, and that pass's
  // outcome is the one returned, even if it succeeds. `render` may thus run twice for one
  // snapshot. What the first pass recorded is discarded, or its elements and callbacks would mix
  // with the new ones. A missing context has already returned, since its error does not hold these
  // words.
  if (first || first.error().message().find("not a function") == std::string::npos) return first;
  ApplicationContext* app = object.app();
  set_diagnostics(runtime, *app, true);
  runtime.recording().description.borrow_mut()->reset();
  runtime.callbacks().borrow_mut()->clear_pending();
  auto second = call_render_once(runtime, object, call_generation);
  set_diagnostics(runtime, *app, false);
  return second;
}

Result<Snapshot> build_snapshot(const zoda::Rc<ShellRuntime>& runtime, const ViewObject& object,
                                std::optional<scope::ViewHandle> view, scope::PolicyRef policy, zoda::Window& window,
                                zoda::App& app) {
  ShellRuntime& rt = *runtime;
  theme_api::publish(dedo_rive::theme::Theme::global(app));
  rt.recording().description.borrow_mut()->reset();
  uint64_t build = rt.callbacks().borrow_mut()->begin();
  Result<uint32_t> root = rt.metrics().time_script_render([&] {
    // The frame lasts for both passes of `call_render`, and its generation is the one bound into
    // the context object.
    scope::CallScopeGuard frame =
        scope::push(&window, &app, scope::Phase::Render, view, runtime.downgrade(), policy, object.application_generation);
    return call_render(rt, object, frame.generation());
  });
  if (!root) {
    // The callbacks begun for this build are dropped. With a view, the scheduler's drain still
    // runs, as it does after a render that succeeds.
    rt.callbacks().borrow_mut()->abort();
    // What a failed pass recorded goes with its storage: a render stopped by its budget may have
    // recorded far more than any description that is drawn.
    (void)rt.recording().description.borrow_mut()->take();
    if (view) scheduler::drain_after_render(rt, *view, policy, window, app);
    return std::unexpected(std::move(root.error()));
  }
  *object.rendered = true;
  rt.callbacks().borrow_mut()->commit();
  Snapshot snapshot = zoda::make_rc<SnapshotInner>();
  snapshot->description = rt.recording().description.borrow_mut()->take();
  snapshot->description.trim();
  snapshot->runtime = runtime;
  // The destructor removes callbacks under this number, so it must be the one `begin` returned for
  // this build.
  snapshot->build_generation = build;
  snapshot->application_generation = object.application_generation;
  snapshot->policy = policy;
  if (view) snapshot->view = view->downgrade();
  snapshot->root = *root;
  // Drained last, once the callbacks are committed and the snapshot is complete; `policy` may be
  // moved as this is its final use.
  if (view) scheduler::drain_after_render(rt, *view, std::move(policy), window, app);
  return snapshot;
}

// Used alone when loading fails, and as the last step of both overloads below. A null generation
// is ignored. Contexts are left to their leases.
void release_application_generation_without_context(ShellRuntime& runtime,
                                                    const runtime::ApplicationGenerationRef& generation) {
  if (!generation) return;
  release_component_states(runtime, generation);
  runtime.callbacks().borrow_mut()->remove_application_generation(*generation);
  runtime.release_templates(*generation);
  scheduler::cancel_application_generation(*generation);
}

// With no `App` at hand the entity store is left alone; the overload below clears it too.
void release_application_generation(ShellRuntime& runtime, const runtime::ApplicationGenerationRef& generation) {
  release_application_generation_without_context(runtime, generation);
}

void release_application_generation(ShellRuntime& runtime, const runtime::ApplicationGenerationRef& generation,
                                    zoda::App& app) {
  if (!generation) return;
  release_component_states(runtime, generation);
  // Entities go while the generation's callbacks and tasks are still in place; the shared release
  // then removes those.
  entities::release_application(runtime, generation, &app);
  release_application_generation_without_context(runtime, generation);
}

}  // namespace rizi_vivuz::engine::quickjs
