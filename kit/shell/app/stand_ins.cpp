#include "kit/shell/app/stand_ins.h"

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

// Runs the instance's init in a task frame of `view`, then the promise jobs it left.
Result<void> start_instance(ShellRuntime& runtime, const ViewObject& object, const zoda::Entity<view::ScriptView>& view,
                            zoda::Rc<policy::Policy> policy, zoda::Window& window, zoda::App& app) {
  Result<void> started;
  {
    scope::CallScopeGuard frame = scope::push(&window, &app, scope::Phase::Task, view, runtime.weak_self(),
                                              std::move(policy), object.application_generation);
    started = initialize(runtime, object);
    scheduler::drain_runtime_jobs(runtime, window, app);
  }
  return started;
}

}  // namespace

Result<zoda::Entity<view::ScriptView>> instantiate_root_view(ShellRuntime& runtime, const ViewType& type,
                                                             zoda::Rc<policy::Policy> policy, zoda::Window& window,
                                                             zoda::App& app) {
  zoda::Rc<ShellRuntime> held = runtime.weak_self().upgrade();
  if (!held) return std::unexpected(support::Error("the script runtime is gone"));
  auto object = construct(runtime, type);
  if (!object) return std::unexpected(std::move(object.error()));
  ViewObject kept = *object;
  zoda::Entity<view::ScriptView> made = app.new_entity<view::ScriptView>([&](zoda::Context<view::ScriptView>&) {
    return view::ScriptView::make(held, std::move(*object), policy);
  });
  if (auto started = start_instance(runtime, kept, made, policy, window, app); !started)
    return std::unexpected(std::move(started.error()));
  return made;
}

Result<ViewObject> instantiate_for_existing_view(ShellRuntime& runtime, const ViewType& type,
                                                 const zoda::Entity<view::ScriptView>& view, zoda::Window& window,
                                                 zoda::App& app) {
  auto object = construct(runtime, type);
  if (!object) return object;
  if (auto started = start_instance(runtime, *object, view, view.read(app).policy, window, app); !started)
    return std::unexpected(std::move(started.error()));
  return object;
}

Result<void> materialize_for_check(const Snapshot& snapshot, zoda::Window& window, zoda::App& app) {
  auto made = materialize::try_materialize(snapshot->runtime, snapshot, window, app);
  if (!made) return std::unexpected(std::move(made.error()));
  return {};
}

std::string description_text(const SnapshotInner& snapshot) {
  std::string text;
  snapshot.description.write_tree(snapshot.root, 0, text);
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

}  // namespace rizi_vivuz::engine::quickjs
