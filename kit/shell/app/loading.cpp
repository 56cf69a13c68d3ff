/*
 * Chains the steps from a folder on disk to a view in a `ShellRoot`, and builds a dry run on top
 * of them. `try_load` settles the entry, root and policy, then hands them to
 * `load_view_with_policy`, which evaluates the modules and instantiates the view. `check` goes
 * through that same load, renders a snapshot, and has a `CheckView` materialize it in one forced
 * draw. The single policy object made by `try_load` is shared by the evaluation, the view and the
 * root.
 */
#include "kit/shell/app/loading.h"

#include "kit/shell/app/app_root.h"
#include "kit/shell/app/application.h"
#include "kit/shell/app/check_view.h"
#include "kit/shell/app/stand_ins.h"
#include "kit/shell/plugin/manifest.h"
#include "kit/shell/policy/limited_read.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/view.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs {

namespace fs = std::filesystem;

zoda::AnyElement CheckView::render(zoda::Window& window, zoda::Context<CheckView>& cx) {
  // The empty optional doubles as the "not yet run" flag, so later renders keep the first outcome,
  // failure included.
  if (!outcome_) outcome_ = materialize_for_check(snapshot_, window, cx.app());
  return zoda::element::into_any_element(zoda::div());
}

// On failure every task under `policy` is cancelled, not just those of one step, so the caller
// should pass a policy that belongs to this load alone, as `try_load` does.
Result<zoda::Entity<view::ScriptView>> load_view_with_policy(ShellRuntime& runtime, const fs::path& root,
                                                             const std::string& entry, zoda::Rc<policy::Policy> policy,
                                                             zoda::Window& window, zoda::App& app) {
  // The strong reference keeps the runtime alive until the load is over, whatever the script does
  // meanwhile.
  zoda::Rc<ShellRuntime> held = runtime.weak_self().upgrade();
  if (!held) return std::unexpected(support::Error("the script runtime is gone"));
  // Starts as a placeholder error; both branches below overwrite it.
  Result<zoda::Entity<view::ScriptView>> made = std::unexpected(support::Error(""));
  {
    // The block closes this frame before the cancelling that follows a failure.
    scope::CallScopeGuard frame = scope::enter_with_runtime(held, window, app, scope::Phase::Task, std::nullopt, policy);
    Result<ViewType> type = load_app(runtime, root, entry);
    if (type) made = instantiate_root_view(runtime, *type, policy, window, app);
    else made = std::unexpected(std::move(type.error()));
  }
  // Nothing the failed evaluation started outlives it.
  if (!made) scheduler::cancel_policy(policy);
  return made;
}

Result<zoda::Entity<root::ShellRoot>> try_load(ShellRuntime& runtime, const fs::path& path, zoda::Window& window,
                                               zoda::App& app) {
  // Used when the folder has no manifest. With one, its `entry` replaces this name, and a manifest
  // that cannot be read ends the load instead of falling back.
  std::string entry = "main.js";
  if (capability::is_regular_file((path / plugin::manifest_file_name).c_str())) {
    auto manifest = plugin::PluginManifest::read(path);
    if (!manifest) return std::unexpected(support::Error(manifest.error().text()));
    entry = manifest->entry;
  }
  auto root = app_root::resolve_app_root(path, entry);
  if (!root) return std::unexpected(std::move(root.error()));
  zoda::Rc<policy::Policy> policy = zoda::make_rc<policy::Policy>(policy::default_policy()->duplicate());
  auto view = load_view_with_policy(runtime, *root, entry, policy, window, app);
  if (!view) return std::unexpected(std::move(view.error()));
  // Reached only with a working view, so a failed load never creates a root entity.
  return app.new_entity<root::ShellRoot>([&](root::ShellRoot::Context& cx) {
    return root::ShellRoot::with_application(zoda::AnyView(*view), *root, entry, policy, window, cx);
  });
}

Result<std::string> check(ShellRuntime& runtime, const fs::path& path, zoda::Window& window, zoda::App& app) {
  auto loaded = try_load(runtime, path, window, app);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const root::ShellRoot& shell_root = loaded->read(app);
  // The entity is copied out, so the later steps do not depend on the reference into the root's
  // state.
  zoda::Entity<view::ScriptView> view = shell_root.application()->view;
  ViewObject object = view.read(app).object;
  zoda::Rc<policy::Policy> policy = view.read(app).policy;
  zoda::Rc<ShellRuntime> held = runtime.weak_self().upgrade();
  auto snapshot = build_snapshot(held, object, view, policy, window, app);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  // The text is taken before the window is touched, but is returned only if materializing succeeds
  // too.
  std::string text = description_text(**snapshot);

  zoda::Entity<CheckView> check_view =
      app.new_entity<CheckView>([&](zoda::Context<CheckView>&) { return CheckView(*snapshot); });
  window.replace_root_view(zoda::AnyView(check_view));
  // Drawing here makes the new root render at once, so the outcome can be read in the next
  // statement without waiting for a frame.
  window.draw(app).clear(app);
  const std::optional<Result<void>>& outcome = check_view.read(app).outcome();
  // An empty outcome means `render` was never called, which is kept apart from a materializing
  // error.
  if (!outcome) return std::unexpected(support::Error(check_not_rendered_text));
  if (!*outcome) return std::unexpected(outcome->error());
  return text;
}

}  // namespace rizi_vivuz::engine::quickjs
