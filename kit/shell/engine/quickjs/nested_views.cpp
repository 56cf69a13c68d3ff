// The script's side of nested views: the natives behind `cx.new`, `set_props`, mounting,
// `release` and `cx.notify(entity)`. Each checks its call at once and queues its operation;
// the work happens when the host entry drains. Also the runtime's nested-view record, the
// currency of a provenance and the phase rule.
#include "kit/shell/engine/quickjs/nested_views.h"

#include <fmt/core.h>

#include <algorithm>
#include <utility>

#include "kit/shell/app/application.h"
#include "kit/shell/description/arena.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/natives.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/view/script_view.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

constexpr const char* new_api = "cx.new(Class, props)";
constexpr const char* set_props_api = "entity.set_props(props)";
constexpr const char* release_api = "entity.release()";

// Drops the error value and returns the marker that tells QuickJS an exception is pending on the
// context. Use it only once the exception has been raised there.
JSValue thrown(EngineError) { return JS_EXCEPTION; }

JSValue type_error_value(JSContext* ctx, std::string_view text) { return thrown(throw_type_error(ctx, text)); }

// What a token stands for, found as the script-facing calls look for it.
struct Resolved {
  // Empty when the token is known neither as an alias nor as a waiting or running creation; the
  // callers then treat the entity as released.
  std::optional<NestedViewProvenance> provenance;
  std::optional<uint64_t> alias_handle;  // set when found through the aliases
  bool release_waiting = false;
  bool create_waiting = false;
};

// The operation of the queue entry `i` when it is a nested-view operation still waiting.
const NestedOperation* waiting_at(ShellRuntime& runtime, size_t i) {
  const PendingNestedOperation& entry = runtime.pending_nested()[i];
  return entry.operation.is<NestedOperation>() ? &entry.operation.downcast<NestedOperation>() : nullptr;
}

// Looks a token up in three places, in order: the aliases of finished creations, a creation still
// queued, and a creation being applied right now. It also reports a queued release, which most
// callers take as already released although the view still exists. The search corrects the token's
// waiting count on the way, so this is not a pure read.
Resolved resolve(ShellRuntime& runtime, uint32_t token) {
  NestedViews& nv = nested_views(runtime);
  Resolved r;
  std::optional<NestedViewProvenance> waiting_creation;
  // Only a token that may have a creation or a release waiting is looked for in the queue.
  if (auto marked = nv.waiting.find(token); marked != nv.waiting.end()) {
    const size_t size = runtime.pending_nested().size();
    uint32_t found = 0;
    // Entries before `flush_head` are already taken and their boxes moved from. The `min` keeps
    // the start within the queue if it has become shorter than the head.
    for (size_t i = std::min(nv.flush_head, size); i < size; ++i) {
      const NestedOperation* op = waiting_at(runtime, i);
      if (!op || op->token != token) continue;
      if (op->kind == NestedOperation::Kind::Release) r.release_waiting = true;
      if (op->kind == NestedOperation::Kind::Create && !waiting_creation) waiting_creation = op->provenance;
      // The bool adds 1 for a creation or a release and 0 for an update or a notification, the
      // same kinds that are counted on queueing.
      found += op->kind == NestedOperation::Kind::Create || op->kind == NestedOperation::Kind::Release;
    }
    // Operations discarded behind a failed script left the mark behind.
    if (found == 0) nv.waiting.erase(marked);
    else marked->second = found;
  }
  r.create_waiting = waiting_creation.has_value();
  if (auto it = nv.aliases.find(token); it != nv.aliases.end()) {
    r.provenance = it->second.provenance;
    // Set only together with the provenance, so a caller that has seen a handle may dereference
    // the provenance too.
    r.alias_handle = it->second.handle;
  } else if (waiting_creation) {
    r.provenance = std::move(waiting_creation);
  } else if (auto c = nv.creations.find(token); c != nv.creations.end()) {
    r.provenance = c->second;
  }
  return r;
}

// The alias's view is still in the store; a stale alias is dropped on the way.
bool alias_names_a_view(ShellRuntime& runtime, uint32_t token, const Resolved& r) {
  if (!r.alias_handle) return true;
  if (runtime.entity_store().view(*r.alias_handle, entities::current_asker())) return true;
  nested_views(runtime).aliases.erase(token);
  return false;
}

// A context without a record or runtime gives an empty weak reference, which takes the same
// failure path as a runtime that is gone. Callers then return the exception marker.
EngineResult<zoda::Rc<ShellRuntime>> reach_nested(JSContext* ctx) {
  ApplicationContext* record = ApplicationContext::of(ctx);
  return upgrade(record && record->runtime ? record->runtime->weak_self() : zoda::WeakRc<ShellRuntime>(), ctx);
}

EngineResult<uint32_t> token_argument(JSContext* ctx, int argc, JSValueConst* argv) {
  return u32_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
}

// Separates "no props passed" from "undefined passed": one argument gives an empty optional, two
// give a kept value even if that value is undefined. Keeping it is needed because the operation
// runs after this native call has returned.
std::optional<Kept> props_argument(JSContext* ctx, int argc, JSValueConst* argv) {
  if (argc < 2) return std::nullopt;
  return Kept(ctx, argv[1]);
}

// An operation of `kind` on `token`, queued by `runtime` under `provenance`.
NestedOperation operation(NestedOperation::Kind kind, ShellRuntime& runtime, NestedViewProvenance provenance,
                          uint32_t token) {
  NestedOperation op;
  op.kind = kind;
  op.runtime = runtime.weak_self();
  op.provenance = std::move(provenance);
  op.token = token;
  return op;
}

// Returns the exception marker when the phase is refused and undefined when the call may go on, so
// callers must test the result for an exception.
JSValue refuse_phase(JSContext* ctx, std::string_view api, std::string_view verb) {
  if (std::optional<std::string> refusal = nested_view_phase_refusal(api, verb)) return type_error_value(ctx, *refusal);
  return JS_UNDEFINED;
}

// ---- the natives

JSValue view_new(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  JSValueConst cls = argc > 0 ? argv[0] : JS_UNDEFINED;
  if (!JS_IsObject(cls)) return type_error_value(ctx, "cx.new(Class, props) expects a View subclass");
  if (JS_IsException(refuse_phase(ctx, new_api, "create"))) return JS_EXCEPTION;
  auto rt = reach_nested(ctx);
  if (!rt) return JS_EXCEPTION;
  std::optional<scope::ViewHandle> current = scope::current_view();
  if (!current)
    return type_error_value(ctx, "cx.new(Class, props) needs a current script view; call it from a view's init(), "
                                 "event handler or task");
  struct Owner {
    ViewObject object;
    scope::PolicyRef policy;
  };
  // Reading the owner needs the app, which is at hand only during a host call; without one the
  // result is empty and the script gets a type error. The values are copied so they outlive the
  // callback.
  std::optional<Owner> owner = scope::with_current_app([&](zoda::App& app) {
    const view::ScriptView& v = current->read(app);
    return Owner{v.object, v.policy};
  });
  if (!owner)
    return type_error_value(
        ctx, fmt::format("{} needs a live host call; use it from init(), an event handler or a task", new_api));
  runtime::ApplicationGenerationRef generation = scope::current_application_generation();
  // The running call's generation comes first, and the owner's is used only when the scope has
  // none.
  if (!generation) generation = owner->object.application_generation;
  NestedViews& nv = nested_views(**rt);
  // Checked before the increment, so a refused call uses up no token. Tokens only count upwards
  // and a release gives none back, so an old token held by script cannot come to name a newer
  // view.
  if (nv.next_token == NestedViews::token_limit) {
    throw_range_error(ctx, "the nested Entity token space is exhausted");
    return JS_EXCEPTION;
  }
  const uint32_t token = nv.next_token++;
  NestedOperation op = operation(NestedOperation::Kind::Create, **rt, NestedViewProvenance{owner->policy, generation}, token);
  // Becomes the current view of the frame in which the new view is made.
  op.owner = current;
  op.props = props_argument(ctx, argc, argv);
  // Shares the owner's context and registration and holds the class, so it stays valid until the
  // flush. The generation is moved here last, after the provenance has taken its copy.
  op.view_type = std::make_shared<const ViewType>(
      ViewType{owner->object.context, Kept(ctx, cls), owner->object.registration, std::move(generation)});
  queue_nested_operation(**rt, std::move(op));
  return JS_NewUint32(ctx, token);
}

// Queues an Update and returns before the view's `update` runs. A token whose creation is still
// waiting is accepted, since the update lands behind that creation in the queue.
JSValue view_set_props(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  auto token = token_argument(ctx, argc, argv);
  if (!token) return JS_EXCEPTION;
  if (JS_IsException(refuse_phase(ctx, set_props_api, "update"))) return JS_EXCEPTION;
  auto rt = reach_nested(ctx);
  if (!rt) return JS_EXCEPTION;
  constexpr const char* released = "this Entity has been released and can no longer be updated";
  Resolved r = resolve(**rt, *token);
  if (r.release_waiting || !r.provenance || !r.provenance->is_current()) return type_error_value(ctx, released);
  if (!alias_names_a_view(**rt, *token, r)) return type_error_value(ctx, released);
  NestedOperation op = operation(NestedOperation::Kind::Update, **rt, std::move(*r.provenance), *token);
  op.props = props_argument(ctx, argc, argv);
  queue_nested_operation(**rt, std::move(op));
  return JS_UNDEFINED;
}

// Mounts the view in the description being recorded and returns the node's number. It queues
// nothing and makes no phase check, unlike the other natives here.
JSValue child_view(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  auto token = token_argument(ctx, argc, argv);
  if (!token) return JS_EXCEPTION;
  auto rt = reach_nested(ctx);
  if (!rt) return JS_EXCEPTION;
  constexpr const char* released = "this Entity has been released and can no longer be mounted";
  Resolved r = resolve(**rt, *token);
  // Mounting needs a real view, so a token whose creation is still waiting or running is refused
  // with the same text as a released one.
  if (r.release_waiting || !r.alias_handle || !r.provenance->is_current()) return type_error_value(ctx, released);
  std::optional<scope::ViewHandle> view = (*rt)->entity_store().view(*r.alias_handle, entities::current_asker());
  if (!view) {
    nested_views(**rt).aliases.erase(*token);
    return type_error_value(ctx, released);
  }
  auto node = (*rt)->recording().description.borrow_mut()->push_child_view(
      spec::ChildViewSpec{view->any(), *r.alias_handle});
  if (!node) return type_error_value(ctx, node.error().message());
  return JS_NewUint32(ctx, *node);
}

// True means this call queued the release. For a live token 7 the first call returns true, a
// second one before the flush finds that release waiting and returns false, and one after the
// flush throws, because the alias is gone and the token resolves to nothing.
JSValue view_release(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  auto token = token_argument(ctx, argc, argv);
  if (!token) return JS_EXCEPTION;
  if (JS_IsException(refuse_phase(ctx, release_api, "release"))) return JS_EXCEPTION;
  auto rt = reach_nested(ctx);
  if (!rt) return JS_EXCEPTION;
  Resolved r = resolve(**rt, *token);
  if (!r.provenance || !r.provenance->is_current())
    return type_error_value(ctx, "this Entity has been released and can no longer be released");
  if (!alias_names_a_view(**rt, *token, r)) return JS_FALSE;
  if (r.release_waiting) return JS_FALSE;
  queue_nested_operation(**rt, operation(NestedOperation::Kind::Release, **rt, std::move(*r.provenance), *token));
  return JS_TRUE;
}

// An empty optional means the notification was queued; otherwise the text says why not. The view
// argument is not used.
std::optional<std::string> queue_notify(ShellRuntime& runtime, const scope::ViewHandle&, uint64_t handle) {
  constexpr const char* refused = "cx.notify(entity) expects a live Entity from the current application";
  // Tokens are 32 bits wide. Without this test a handle of 4294967301 would be cut down to 5 by
  // the cast and notify whichever view has token 5.
  if (handle > UINT32_MAX) return refused;
  const auto token = static_cast<uint32_t>(handle);
  Resolved r = resolve(runtime, token);
  if (r.release_waiting || !r.provenance || !r.provenance->is_current()) return refused;
  if (!alias_names_a_view(runtime, token, r)) return refused;
  queue_nested_operation(runtime, operation(NestedOperation::Kind::Notify, runtime, std::move(*r.provenance), token));
  return std::nullopt;
}

// Gives the scheduler the flush in the form its port expects: nothing on success, the message of
// the first failure otherwise.
std::optional<std::string> flush_port(ShellRuntime& runtime, zoda::Window& window, zoda::App& app) {
  Result<void> flushed = flush_pending_nested_views(runtime, window, app);
  if (!flushed) return flushed.error().message();
  return std::nullopt;
}

}  // namespace

bool release_waiting(ShellRuntime& runtime, uint32_t token) { return resolve(runtime, token).release_waiting; }

// The record is made on first use and then lives in the runtime, so callers need no set-up step.
NestedViews& nested_views(ShellRuntime& runtime) {
  zoda::Box& state = runtime.nested_state();
  if (!state) {
    state = zoda::Box::make<NestedViews>();
    // The runtime flushes the component-state releases after each use of that store.
    runtime.hooks().flush_component_state_releases = [weak = runtime.weak_self()] {
      if (zoda::Rc<ShellRuntime> rt = weak.upgrade()) flush_component_state_releases(*rt);
    };
  }
  return state.downcast<NestedViews>();
}

// `handles` must be sorted in ascending order, as the binary search relies on it. With handles 4
// and 9, aliases to 4 and 9 go and one to 7 stays.
void NestedViews::forget(const std::vector<uint64_t>& handles) {
  if (handles.empty() || aliases.empty()) return;
  std::erase_if(aliases, [&](const auto& entry) {
    return std::binary_search(handles.begin(), handles.end(), entry.second.handle);
  });
}

// Compares identity, not content: two policies with equal settings still differ. Two null
// generations count as the same.
bool NestedViewProvenance::same_as(const NestedViewProvenance& other) const {
  return policy.get() == other.policy.get() && generation.get() == other.generation.get();
}

// Compares with the innermost scope frame only, and stays false if no frame is there to inspect. A
// provenance without a generation matches only a frame without one; a provenance with one needs
// the very same generation, and it must still be live.
bool NestedViewProvenance::is_current() const {
  bool current = false;
  scope::inspect_innermost([&](const scope::Frame& f) {
    if (f.policy.get() != policy.get()) return;
    if (!generation) {
      current = !f.application_generation;
      return;
    }
    current = f.application_generation.get() == generation.get() && generation->live;
  });
  return current;
}

std::optional<std::string> nested_view_phase_refusal(std::string_view api, std::string_view verb) {
  std::optional<scope::Phase> phase = scope::current_phase();
  // Outside any scope the phase is empty, differs from both values and is let through; that case
  // is left to the callers' other checks.
  if (phase != scope::Phase::Render && phase != scope::Phase::Layout) return std::nullopt;
  return fmt::format("{} cannot run during {}; {} retained views from init(), an event handler or a task", api,
                     scope::phase_name(phase), verb);
}

// Knows finished creations only. A token whose creation is waiting gives nothing, while one with a
// release waiting still gives its handle until that release is applied.
std::optional<uint64_t> nested_view_for_token(ShellRuntime& runtime, uint32_t token) {
  NestedViews& nv = nested_views(runtime);
  auto it = nv.aliases.find(token);
  if (it == nv.aliases.end() || !it->second.provenance.is_current()) return std::nullopt;
  return it->second.handle;
}

// The count must go up here for exactly the kinds the flush counts down. A creation or release
// pushed to the queue by another way would have no mark, and `resolve` would not search for it.
void queue_nested_operation(ShellRuntime& runtime, NestedOperation op) {
  if (op.kind == NestedOperation::Kind::Create || op.kind == NestedOperation::Kind::Release)
    ++nested_views(runtime).waiting[op.token];
  runtime.queue_nested(PendingNestedOperation{zoda::Box::make<NestedOperation>(std::move(op))});
}

// Fills the script-facing slots and the two ports through which notifications and the scheduler's
// drain reach this code. Until it has run, those slots do not lead here.
void install_nested_view_natives() {
  InteractionNatives& natives = interaction_natives();
  natives.view_new = &view_new;
  natives.view_set_props = &view_set_props;
  natives.view_release = &view_release;
  natives.child_view = &child_view;
  nested_view_notify_port() = &queue_notify;
  scheduler::nested_view_flush_port() = &flush_port;
}

// Must clear each slot that the install function sets, so a native added there needs its line here
// as well.
void remove_nested_view_natives() {
  InteractionNatives& natives = interaction_natives();
  natives.view_new = nullptr;
  natives.view_set_props = nullptr;
  natives.view_release = nullptr;
  natives.child_view = nullptr;
  nested_view_notify_port() = nullptr;
  scheduler::nested_view_flush_port() = nullptr;
}

}  // namespace rizi_vivuz::engine::quickjs
