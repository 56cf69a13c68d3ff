// Applying the nested-view queue, and the release side: releasing one view with what it owns,
// rolling back to a checkpoint, and the registered components' states of a load, released once
// their store is free.
#include <fmt/core.h>

#include <utility>

#include "kit/shell/app/instantiate.h"
#include "kit/shell/engine/quickjs/nested_views.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/view/script_view.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

using OpKind = NestedOperation::Kind;

support::Error failure(std::string text) { return support::Error(std::move(text)); }

// The two texts of each kind: its runtime went, or its provenance is not the draining call's.
struct KindTexts {
  const char* runtime_gone;
  const char* not_current;
};
// Indexed by the numeric value of the operation's kind, so the rows must stand in the order in
// which the enum declares its kinds: create, update, notify, release, dock edit. A new kind needs
// its row at the same position, or it reports another kind's text or reads past the end.
constexpr KindTexts kind_texts[] = {
    {"the shell runtime shut down during child creation", "this Entity creation does not belong to the current application"},
    {"the shell runtime shut down during child update", "this Entity does not belong to the current application"},
    {"the shell runtime shut down during child notification", "this Entity does not belong to the current application"},
    {"the shell runtime shut down during child release", "this Entity does not belong to the current application"},
    {"the shell runtime shut down before a dock edit was applied", "this dock edit does not belong to the current application"},
};

// Turns the scheduler's "error or nothing" into the Result the operations here return: an empty
// optional is success.
Result<void> drained(ShellRuntime& runtime, zoda::Window& window, zoda::App& app) {
  if (std::optional<support::Error> error = scheduler::drain_jobs_transactionally(runtime, window, app))
    return std::unexpected(std::move(*error));
  return {};
}

// The alias of `token` made by exactly this provenance.
const NestedViewAlias* alias_of(ShellRuntime& runtime, uint32_t token, const NestedViewProvenance& provenance) {
  NestedViews& nv = nested_views(runtime);
  auto it = nv.aliases.find(token);
  if (it == nv.aliases.end() || !it->second.provenance.same_as(provenance)) return nullptr;
  return &it->second;
}

// Makes the view of a queued `cx.new` and records its alias, from which point the token leads to a
// store handle. The operation has already left the queue, so `creations` is what lets `resolve`
// still recognise the token while the new view's own script runs.
Result<void> create(ShellRuntime& runtime, NestedOperation& op, zoda::Window& window, zoda::App& app) {
  NestedViews& nv = nested_views(runtime);
  nv.creations[op.token] = op.provenance;
  // The lambda bounds the life of the scope frame: it is popped before the result is looked at.
  // Inside it the view that called `cx.new` is the current view, under the policy and generation
  // recorded when the call was queued.
  Result<uint64_t> made = [&] {
    scope::CallScopeGuard frame = scope::push(&window, &app, scope::Phase::Event, op.owner, runtime.weak_self(),
                                              op.provenance.policy, op.provenance.generation);
    return instantiate_nested_view(runtime, *op.view_type, op.provenance.policy, op.props ? &*op.props : nullptr,
                                   window, app);
  }();
  // Erased on success and on failure alike. After a failure the token has neither a creation nor
  // an alias, so nothing resolves it any more.
  nested_views(runtime).creations.erase(op.token);
  if (!made) return std::unexpected(std::move(made.error()));
  nested_views(runtime).aliases[op.token] = NestedViewAlias{op.provenance, *made};
  return {};
}

// `__checkpoint_view(instance)`: the function that restores the instance's journaled state.
EngineResult<Kept> checkpoint_view(JSContext* ctx, JSValueConst instance) {
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue fn = JS_GetPropertyStr(ctx, global, "__checkpoint_view");
  JS_FreeValue(ctx, global);
  if (JS_IsException(fn)) return std::unexpected(EngineError::exception());
  if (!JS_IsFunction(ctx, fn)) {
    JS_FreeValue(ctx, fn);
    return std::unexpected(EngineError::binding("__checkpoint_view is not a function"));
  }
  JSValue restore = JS_Call(ctx, fn, JS_UNDEFINED, 1, &instance);
  JS_FreeValue(ctx, fn);
  if (JS_IsException(restore)) return std::unexpected(EngineError::exception());
  if (!JS_IsFunction(ctx, restore)) {
    JS_FreeValue(ctx, restore);
    return std::unexpected(EngineError::binding("__checkpoint_view did not return a function"));
  }
  // `Kept` holds the function on its own account, so the local reference is still freed
  // afterwards.
  Kept kept(ctx, restore);
  JS_FreeValue(ctx, restore);
  return kept;
}

// `instance.update(props)` when it has an update member; a member that is no function throws.
EngineResult<void> call_update(JSContext* ctx, JSValueConst instance, const std::optional<Kept>& props) {
  JSValue update = JS_GetPropertyStr(ctx, instance, "update");
  if (JS_IsException(update)) return std::unexpected(EngineError::exception());
  // Null and undefined are not reference-counted in QuickJS, so this early return has nothing to
  // free.
  if (JS_IsNull(update) || JS_IsUndefined(update)) return {};
  if (!JS_IsFunction(ctx, update)) {
    JS_FreeValue(ctx, update);
    return std::unexpected(throw_type_error(ctx, "a nested view's update property must be a function"));
  }
  JSValue argument = JS_UNDEFINED;
  if (props) {
    auto restored = props->restore(ctx);
    if (!restored) {
      JS_FreeValue(ctx, update);
      return std::unexpected(restored.error());
    }
    argument = *restored;
  }
  JSValue result = JS_Call(ctx, update, instance, 1, &argument);
  JS_FreeValue(ctx, argument);
  JS_FreeValue(ctx, update);
  if (JS_IsException(result)) return std::unexpected(EngineError::exception());
  JS_FreeValue(ctx, result);
  return {};
}

// Runs the view's `update` as a transaction: drain the waiting jobs, journal the instance, call
// the method, drain the jobs it started, then either mark the view dirty or undo. The undo has two
// halves, the script state through the journal's restore function and the retained entities and
// tasks through the checkpoint.
Result<void> update(ShellRuntime& runtime, NestedOperation& op, zoda::Window& window, zoda::App& app) {
  const NestedViewAlias* alias = alias_of(runtime, op.token, op.provenance);
  if (!alias) return std::unexpected(failure("this Entity was released before its update"));
  // Copied before draining, because a job may release views and so erase the alias this pointer
  // leads to.
  const uint64_t handle = alias->handle;
  // Jobs already waiting run first, outside the transaction. Their effects are thus not rolled
  // back if this update fails, and their own failure ends the operation before anything is
  // journaled.
  if (Result<void> waiting = drained(runtime, window, app); !waiting) return waiting;
  // Looked up only after the drain, as one of those jobs may have released the view.
  std::optional<scope::ViewHandle> view = runtime.entity_store().view(handle);
  if (!view) return std::unexpected(failure("this Entity has been released and cannot be updated"));
  const view::ScriptView& v = view->read(app);
  // Copies are taken because the steps below run script and need these values throughout, whatever
  // happens to the view meanwhile.
  ViewObject object = v.object;
  scope::PolicyRef policy = v.policy;
  runtime::ApplicationGenerationRef generation = v.application_generation;
  ApplicationContext* context = object.app();
  if (!context) return std::unexpected(failure("this Entity has been released and cannot be updated"));

  // Only a view with an update member is journaled.
  auto has_update = runtime.with_js_in(*context, [&](JSContext* ctx) -> EngineResult<bool> {
    auto instance = object.instance.restore(ctx);
    if (!instance) return std::unexpected(instance.error());
    JSValue member = JS_GetPropertyStr(ctx, *instance, "update");
    JS_FreeValue(ctx, *instance);
    if (JS_IsException(member)) return std::unexpected(EngineError::exception());
    bool has = !JS_IsNull(member) && !JS_IsUndefined(member);
    JS_FreeValue(ctx, member);
    return has;
  });
  if (!has_update) return std::unexpected(std::move(has_update.error()));
  std::optional<Kept> restore;
  if (*has_update) {
    auto journaled = runtime.with_js_in(*context, [&](JSContext* ctx) -> EngineResult<Kept> {
      auto instance = object.instance.restore(ctx);
      if (!instance) return std::unexpected(instance.error());
      auto kept = checkpoint_view(ctx, *instance);
      JS_FreeValue(ctx, *instance);
      return kept;
    });
    if (!journaled) return std::unexpected(std::move(journaled.error()));
    restore = std::move(*journaled);
  }

  // Taken as late as possible: entities and tasks that exist by now survive a rollback, those made
  // by the update or its jobs do not.
  const RetainedCheckpoint checkpoint = retained_checkpoint(runtime);
  Result<void> updated, jobs;
  {
    // The updated view is current in this frame, so entities and tasks the method makes see it as
    // their view, under the view's own policy and generation.
    scope::CallScopeGuard frame =
        scope::push(&window, &app, scope::Phase::Event, view, runtime.weak_self(), policy, generation);
    updated = runtime.with_js_in(*context, [&](JSContext* ctx) -> EngineResult<void> {
      auto instance = object.instance.restore(ctx);
      if (!instance) return std::unexpected(instance.error());
      auto called = call_update(ctx, *instance, op.props);
      JS_FreeValue(ctx, *instance);
      return called;
    });
    // Drained inside the same frame and even when `update` has thrown, so the jobs it queued are
    // settled before the outcome is decided and do not leak into later work.
    jobs = drained(runtime, window, app);
  }
  if (updated && jobs) {
    // Reached only when the method and its jobs both succeeded; a failed update asks for no
    // redraw.
    view::mark_dirty(app, *view);
    return {};
  }
  // If both failed, the jobs' error is the one reported and the method's is dropped.
  support::Error error = !jobs ? std::move(jobs.error()) : std::move(updated.error());
  Result<void> restored;
  if (restore)
    restored = runtime.with_js_in(*context, [&](JSContext* ctx) -> EngineResult<void> {
      auto fn = restore->restore(ctx);
      if (!fn) return std::unexpected(fn.error());
      JSValue r = JS_Call(ctx, *fn, JS_UNDEFINED, 0, nullptr);
      JS_FreeValue(ctx, *fn);
      if (JS_IsException(r)) return std::unexpected(EngineError::exception());
      JS_FreeValue(ctx, r);
      return {};
    });
  // Done whether or not the script state could be restored, so that the store and the tasks go
  // back in either case.
  rollback_retained_since(runtime, checkpoint, app);
  // A failed restore reports both messages, the restore's first and then the cause. With "A" from
  // the restore and "B" from the update the text ends in "A: B".
  if (!restored)
    return std::unexpected(
        failure(fmt::format("failed to restore child state: {}: {}", restored.error().message(), error.message())));
  return std::unexpected(std::move(error));
}

// Only marks the view dirty and runs no script. A notification queued right behind its creation
// works, since the creation has recorded the alias by the time this is applied.
Result<void> notify(ShellRuntime& runtime, const NestedOperation& op, zoda::App& app) {
  const NestedViewAlias* alias = alias_of(runtime, op.token, op.provenance);
  std::optional<scope::ViewHandle> view = alias ? runtime.entity_store().view(alias->handle) : std::nullopt;
  if (!view) return std::unexpected(failure("this Entity was released before its notification"));
  view::mark_dirty(app, *view);
  return {};
}

Result<void> release(ShellRuntime& runtime, const NestedOperation& op, zoda::App& app) {
  const NestedViewAlias* alias = alias_of(runtime, op.token, op.provenance);
  if (!alias) return std::unexpected(failure("this Entity was released before its release operation"));
  // Copied first: the erase on the next line destroys the entry that `alias` points to.
  const uint64_t handle = alias->handle;
  nested_views(runtime).aliases.erase(op.token);
  if (!release_view_handle(runtime, handle, app))
    return std::unexpected(failure("this Entity was released before its release operation"));
  return {};
}

Result<void> dock_edit(ShellRuntime& runtime, NestedOperation& op, zoda::Window& window, zoda::App& app) {
  // Read before the push, so the new frame keeps the view that was current and replaces only the
  // policy and generation with the operation's own.
  std::optional<scope::ViewHandle> current = scope::current_view();
  scope::CallScopeGuard frame = scope::push(&window, &app, scope::Phase::Event, current, runtime.weak_self(),
                                            op.provenance.policy, op.provenance.generation);
  // An operation without an edit counts as applied.
  if (!op.edit) return {};
  return op.edit->apply(runtime, op.dock, window, app);
}

}  // namespace

// Checks what may have changed between queueing and applying, first that the runtime still exists,
// then that the innermost scope still has the operation's policy and generation, and only then
// runs the kind's function. The upgraded reference holds the runtime for the whole call.
Result<void> apply_nested_operation(NestedOperation& op, zoda::Window& window, zoda::App& app) {
  const KindTexts& texts = kind_texts[static_cast<size_t>(op.kind)];
  zoda::Rc<ShellRuntime> runtime = op.runtime.upgrade();
  if (!runtime) return std::unexpected(failure(texts.runtime_gone));
  if (!op.provenance.is_current()) return std::unexpected(failure(texts.not_current));
  switch (op.kind) {
    case OpKind::Create: return create(*runtime, op, window, app);
    case OpKind::Update: return update(*runtime, op, window, app);
    case OpKind::Notify: return notify(*runtime, op, app);
    case OpKind::Release: return release(*runtime, op, app);
    case OpKind::DockEdit: return dock_edit(*runtime, op, window, app);
  }
  return {};
}

// Applies the queue in order until it is empty or an operation fails. With Create 3, Update 3 and
// Release 5 queued and the update failing, view 3 stays created, Release 5 is thrown away and view
// 5 lives on: the queue as a whole is not a transaction.
Result<void> flush_pending_nested_views(ShellRuntime& runtime, zoda::Window& window, zoda::App& app) {
  NestedViews& nv = nested_views(runtime);
  // A call made while an operation is being applied returns success at once. What it would have
  // applied is in the same queue, and the outer loop gets to it.
  if (nv.flushing) return {};
  nv.flushing = true;
  nv.flush_head = 0;
  Result<void> outcome;
  // Operations queued while one is applied join the back and are applied by this same loop.
  for (;;) {
    std::vector<PendingNestedOperation>& queue = runtime.pending_nested();
    NestedViews& state = nested_views(runtime);
    // The size is read again on each turn because applying an operation can grow the queue.
    if (state.flush_head >= queue.size()) break;
    // Moved out of the queue, since a push during the call may reallocate the vector and a
    // reference into it would dangle. The emptied entry stays in place, so the indexes of the
    // others hold.
    zoda::Box taken = std::move(queue[state.flush_head].operation);
    // Advanced before the operation is applied: `resolve` starts its search here and must not look
    // at the entry just taken.
    ++state.flush_head;
    if (!taken.is<NestedOperation>()) continue;
    NestedOperation& op = taken.downcast<NestedOperation>();
    // Undoes the count made when the operation was queued. A token with a creation and a release
    // waiting has 2; taking the creation leaves 1, taking the release reaches 0 and erases the
    // mark.
    if (op.kind == OpKind::Create || op.kind == OpKind::Release)
      if (auto marked = state.waiting.find(op.token); marked != state.waiting.end() && --marked->second == 0)
        state.waiting.erase(marked);
    outcome = apply_nested_operation(op, window, app);
    if (!outcome) break;
  }
  // Applied, or discarded behind the first failure.
  runtime.pending_nested().clear();
  NestedViews& state = nested_views(runtime);
  state.flush_head = 0;
  state.flushing = false;
  // The marks count queue entries, and the queue has just been emptied, so none may outlive it.
  state.waiting.clear();
  return outcome;
}

// Returns false, with nothing changed, when the store has no such view. Otherwise the aliases of
// all released handles go before `retire`, so nothing that runs during it can reach a released
// view through a token.
bool release_view_handle(ShellRuntime& runtime, uint64_t handle, zoda::App& app) {
  std::optional<entities::EntityRelease> released = runtime.entity_store().release_view(handle);
  if (!released) return false;
  nested_views(runtime).forget(released->handles);
  std::move(*released).retire(app);
  return true;
}

// Pairs the next handle the store would give out with the ids of the tasks that exist now. Handles
// from that mark on, and tasks not among those ids, are what a rollback treats as new.
RetainedCheckpoint retained_checkpoint(ShellRuntime& runtime) {
  return RetainedCheckpoint{runtime.entity_store().next_handle(), scheduler::ids_for(&runtime)};
}

// New tasks are cancelled first, so none is left to work on entities the store then drops. Aliases
// go before `retire`, as in a single release.
void rollback_retained_since(ShellRuntime& runtime, const RetainedCheckpoint& checkpoint, zoda::App& app) {
  scheduler::cancel_runtime_except(&runtime, checkpoint.tasks);
  entities::EntityRelease released = runtime.entity_store().rollback(checkpoint.mark);
  nested_views(runtime).forget(released.handles);
  std::move(released).retire(app);
}

// A null generation is ignored here, which is what lets the flush dereference each entry
// unchecked. The release happens at once if the store is free and otherwise waits in the list.
void release_component_states(ShellRuntime& runtime, runtime::ApplicationGenerationRef generation) {
  if (!generation) return;
  nested_views(runtime).component_state_releases.push_back(std::move(generation));
  flush_component_state_releases(runtime);
}

void flush_component_state_releases(ShellRuntime& runtime) {
  for (;;) {
    // The list is emptied before any release, so entries added while the loop works are kept apart
    // and picked up by its next turn. The loop ends when a turn finds nothing.
    std::vector<runtime::ApplicationGenerationRef> taken = std::exchange(nested_views(runtime).component_state_releases, {});
    if (taken.empty()) return;
    // A component working with the store keeps it: the releases wait for a later flush.
    if (runtime.retained_states().is_borrowed()) {
      auto& waiting = nested_views(runtime).component_state_releases;
      // Put back at the front so that older releases stay ahead of any added since.
      waiting.insert(waiting.begin(), taken.begin(), taken.end());
      return;
    }
    for (const runtime::ApplicationGenerationRef& generation : taken)
      runtime.retained_states().borrow_mut()->release_generation(*generation);
  }
}

}  // namespace rizi_vivuz::engine::quickjs
