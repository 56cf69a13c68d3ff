/*
 * Takes a script view class through construction, `init` and the queue of pending nested views,
 * with script running inside event frames that carry the policy and the type's generation. Where a
 * new view is needed, construction comes first, because the `ScriptView` entity is built around
 * the object it yields; only then can a frame name that entity as current view for `init`. The
 * nested path drains promise jobs between stages and undoes a failure back to a checkpoint. The
 * other two paths drain nothing here and release the type's whole generation instead.
 */
#include "kit/shell/app/instantiate.h"

#include <utility>

#include "kit/shell/engine/quickjs/nested_views.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/view/script_view.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

// An event frame of the runtime, for `view` (none: no current view) under `policy` and `generation`.
scope::CallScopeGuard event_frame(ShellRuntime& runtime, zoda::Window& window, zoda::App& app,
                                  std::optional<scope::ViewHandle> view, scope::PolicyRef policy,
                                  runtime::ApplicationGenerationRef generation) {
  // The frame lasts as long as the returned guard, so callers bound it with a block or let it run
  // to the end of the function.
  return scope::push(&window, &app, scope::Phase::Event, std::move(view), runtime.weak_self(), std::move(policy),
                     std::move(generation));
}

// The first error of three steps that each ran whatever the others did.
Result<void> first_failure(std::initializer_list<const Result<void>*> outcomes) {
  // List order decides which error is reported: if `init` succeeds but both the nested-view queue
  // and the jobs fail, the queue's error is returned and the jobs' error is dropped. The pointers
  // must stay valid for the call only, as the error is copied out.
  for (const Result<void>* r : outcomes)
    if (!*r) return *r;
  return {};
}

// Turns the drain's optional error into a `Result`, so that it can be tested and ranked like the
// other steps.
Result<void> drained(ShellRuntime& runtime, zoda::Window& window, zoda::App& app) {
  if (std::optional<support::Error> error = scheduler::drain_jobs_transactionally(runtime, window, app))
    return std::unexpected(std::move(*error));
  return {};
}

// Wraps a constructed object in a view entity. The object is moved into the view, so a caller that
// still needs it has to read it back from the entity.
zoda::Entity<view::ScriptView> new_view(ShellRuntime& runtime, ViewObject object, scope::PolicyRef policy, bool nested,
                                        zoda::App& app) {
  zoda::Rc<ShellRuntime> strong = runtime.weak_self().upgrade();
  return app.new_entity<view::ScriptView>([&](zoda::Context<view::ScriptView>& cx) {
    std::optional<zoda::EntityId> id;
    // The view is told its own entity id only when it is nested; a top-level view gets none.
    if (nested) id = cx.entity_id();
    return view::ScriptView::make(strong, std::move(object), std::move(policy), id);
  });
}

}  // namespace

Result<uint64_t> instantiate_nested_view(ShellRuntime& runtime, const ViewType& type, scope::PolicyRef policy,
                                         const Kept* props, zoda::Window& window, zoda::App& app) {
  // Jobs already waiting are run before the checkpoint is taken, so whatever they make is not
  // undone if this view fails. If they fail themselves, nothing has been made yet and no rollback
  // is needed.
  if (Result<void> waiting = drained(runtime, window, app); !waiting) return std::unexpected(std::move(waiting.error()));
  const RetainedCheckpoint checkpoint = retained_checkpoint(runtime);

  // Construction, without a view and without `init`, then the jobs it queued.
  std::optional<Result<ViewObject>> made;
  {
    scope::CallScopeGuard frame = event_frame(runtime, window, app, std::nullopt, policy, type.application_generation);
    made.emplace(construct(runtime, type));
    // The drain runs even after a failed construction, so that queued jobs do not linger past this
    // frame.
    Result<void> jobs = drained(runtime, window, app);
    // A constructor error wins over a job error; a job error alone turns a good construction into
    // a failure.
    if (*made && !jobs) made.emplace(std::unexpected(std::move(jobs.error())));
  }
  // No entity or record exists yet, so the checkpoint rollback is the whole cleanup.
  if (!*made) {
    rollback_retained_since(runtime, checkpoint, app);
    return std::unexpected(std::move(made->error()));
  }

  zoda::Entity<view::ScriptView> entity = new_view(runtime, std::move(**made), policy, true, app);
  // The record goes in before `init` runs, so the handle already exists while script code
  // executes. No handle means the store refused the record, which is reported as the limit error.
  std::optional<uint64_t> handle = runtime.entity_store().push(
      entities::Record{entities::ViewRecord{entity, runtime.weak_self()}, entities::Owner{type.application_generation, policy}});
  if (!handle) {
    rollback_retained_since(runtime, checkpoint, app);
    return std::unexpected(support::Error(entities::kLimitMessage));
  }

  // `made` was emptied by the move into the view, so the instance is taken from the entity again.
  ViewObject object = entity.read(app).object;
  Result<void> initialized, queued, jobs;
  {
    // The frame now names the new entity, unlike the one used for construction. All three steps
    // below run even when an earlier one fails, and are judged together afterwards.
    scope::CallScopeGuard frame = event_frame(runtime, window, app, entity, policy, type.application_generation);
    initialized = initialize(runtime, object, props);
    queued = flush_pending_nested_views(runtime, window, app);
    jobs = drained(runtime, window, app);
    Result<void> outcome = first_failure({&initialized, &queued, &jobs});
    // This is the only successful exit; the guard closes the frame on the way out.
    if (outcome) return *handle;
    // Undone inside the frame, as the failure's own.
    scheduler::cancel_runtime_except(&runtime, checkpoint.tasks);
    // The view's own record is released by its handle before the general rollback deals with the
    // rest made since the checkpoint.
    release_view_handle(runtime, *handle, app);
    rollback_retained_since(runtime, checkpoint, app);
    return std::unexpected(std::move(outcome.error()));
  }
}

// There is no checkpoint here: a top-level view stands for the whole load, so failure at either
// stage gives up the type's generation rather than just what was made since the start.
Result<zoda::Entity<view::ScriptView>> instantiate_view_with_policy(ShellRuntime& runtime, const ViewType& type,
                                                                    scope::PolicyRef policy, zoda::Window& window,
                                                                    zoda::App& app) {
  std::optional<Result<ViewObject>> made;
  {
    scope::CallScopeGuard frame = event_frame(runtime, window, app, std::nullopt, policy, type.application_generation);
    made.emplace(construct(runtime, type));
  }
  if (!*made) {
    release_application_generation(runtime, type.application_generation, app);
    return std::unexpected(std::move(made->error()));
  }
  zoda::Entity<view::ScriptView> entity = new_view(runtime, std::move(**made), policy, false, app);
  ViewObject object = entity.read(app).object;
  // Set before `init`, so that code running there already finds the root view recorded. `app()` is
  // null for an object without a context lease, hence the test.
  if (ApplicationContext* context = object.app()) context->root_view = entity.entity_id();
  Result<void> initialized, queued;
  {
    scope::CallScopeGuard frame = event_frame(runtime, window, app, entity, policy, type.application_generation);
    initialized = initialize(runtime, object);
    queued = flush_pending_nested_views(runtime, window, app);
  }
  Result<void> outcome = first_failure({&initialized, &queued});
  if (outcome) return entity;
  release_application_generation(runtime, type.application_generation, app);
  return std::unexpected(std::move(outcome.error()));
}

// The view exists beforehand, so a single frame naming it covers construction, `init` and the
// queue, and stays open through the release on failure. The new object is returned without being
// put in the view.
Result<ViewObject> instantiate_for_view(ShellRuntime& runtime, const ViewType& type,
                                        const zoda::Entity<view::ScriptView>& view, zoda::Window& window, zoda::App& app) {
  scope::PolicyRef policy = view.read(app).policy;
  scope::CallScopeGuard frame = event_frame(runtime, window, app, view, policy, type.application_generation);
  Result<ViewObject> object = construct(runtime, type);
  if (!object) {
    release_application_generation(runtime, type.application_generation, app);
    return object;
  }
  if (ApplicationContext* context = object->app()) context->root_view = view.entity_id();
  Result<void> initialized = initialize(runtime, *object);
  Result<void> queued = flush_pending_nested_views(runtime, window, app);
  Result<void> outcome = first_failure({&initialized, &queued});
  if (outcome) return object;
  release_application_generation(runtime, type.application_generation, app);
  return std::unexpected(std::move(outcome.error()));
}

}  // namespace rizi_vivuz::engine::quickjs
