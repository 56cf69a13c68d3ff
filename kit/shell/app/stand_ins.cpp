/*
 * Creates script views and view objects, then runs the promise jobs that creation queued before
 * handing the result back. Both creation paths share one draining helper and skip it on failure,
 * returning the error unchanged. The remaining two functions only look at a snapshot: one builds
 * its elements to learn whether that succeeds, the other writes its description as text.
 */
#include "kit/shell/app/stand_ins.h"

#include "kit/shell/app/instantiate.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

// The promise jobs the construction and init left, run in a task frame of `view`.
void drain_for(ShellRuntime& runtime, const zoda::Entity<view::ScriptView>& view, zoda::Rc<policy::Policy> policy,
               const runtime::ApplicationGenerationRef& generation, zoda::Window& window, zoda::App& app) {
  // The named guard keeps the frame in place through the drain below; a temporary would end before
  // any job ran.
  scope::CallScopeGuard frame =
      scope::push(&window, &app, scope::Phase::Task, view, runtime.weak_self(), std::move(policy), generation);
  scheduler::drain_runtime_jobs(runtime, window, app);
}

}  // namespace

Result<zoda::Entity<view::ScriptView>> instantiate_root_view(ShellRuntime& runtime, const ViewType& type,
                                                             zoda::Rc<policy::Policy> policy, zoda::Window& window,
                                                             zoda::App& app) {
  auto made = instantiate_view_with_policy(runtime, type, policy, window, app);
  // The call above took a copy because the policy is needed again here, its last use.
  if (made) drain_for(runtime, *made, std::move(policy), type.application_generation, window, app);
  return made;
}

Result<ViewObject> instantiate_for_existing_view(ShellRuntime& runtime, const ViewType& type,
                                                 const zoda::Entity<view::ScriptView>& view, zoda::Window& window,
                                                 zoda::App& app) {
  auto object = instantiate_for_view(runtime, type, view, window, app);
  // The jobs run under the policy the view holds once instantiation has succeeded.
  if (object) drain_for(runtime, view, view.read(app).policy, type.application_generation, window, app);
  return object;
}

Result<void> materialize_for_check(const Snapshot& snapshot, zoda::Window& window, zoda::App& app) {
  auto made = materialize::try_materialize(snapshot->runtime, snapshot, window, app);
  // A successful result is dropped on return; only the error leaves.
  if (!made) return std::unexpected(std::move(made.error()));
  return {};
}

std::string description_text(const SnapshotInner& snapshot) {
  std::string text;
  snapshot.description.write_tree(snapshot.root, 0, text);
  // Only one trailing newline goes; an empty text stays empty.
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

}  // namespace rizi_vivuz::engine::quickjs
