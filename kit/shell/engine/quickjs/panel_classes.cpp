#include "kit/shell/engine/quickjs/panel_classes.h"

#include <utility>

#include "kit/shell/app/instantiate.h"
#include "kit/shell/engine/quickjs/nested_views.h"
#include "kit/shell/engine/quickjs/panel_calls.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/view/script_view.h"
#include "support/log.h"
#include "zoda/app/app.h"

namespace rizi_vivuz::engine::quickjs::dock_api {

ScriptPanelClass::ScriptPanelClass(zoda::WeakRc<ShellRuntime> runtime, ViewType type, scope::PolicyRef policy)
    : runtime_(std::move(runtime)), policy_(std::move(policy)), type_(std::optional<ViewType>(std::move(type))) {}

std::optional<zoda::Entity<view::ScriptView>> ScriptPanelClass::build(zoda::Window& window, zoda::App& app) {
  zoda::Rc<ShellRuntime> runtime = runtime_.upgrade();
  if (!runtime) return std::nullopt;
  std::optional<ViewType> type = *type_.borrow();
  if (!type) return std::nullopt;
  Result<uint64_t> made = instantiate_nested_view(*runtime, *type, policy_, nullptr, window, app);
  if (!made) {
    MIRVO_ERROR("rizi_vivuz::engine::quickjs", "a dock panel's script could not be built: {}", made.error().message());
    return std::nullopt;
  }
  std::optional<zoda::Entity<view::ScriptView>> view = runtime->entity_store().view(*made);
  if (!view) return std::nullopt;
  built_.borrow_mut()->insert_or_assign(view->entity_id().as_u64(), *made);
  return view;
}

std::optional<dedo_rive::dock::state::PanelInfo> ScriptPanelClass::serialize(const zoda::AnyEntity& panel_view, zoda::App& app) {
  zoda::Rc<ShellRuntime> runtime = runtime_.upgrade();
  std::optional<zoda::Entity<view::ScriptView>> view = panel_view.downcast<view::ScriptView>();
  if (!runtime || !view) return std::nullopt;
  Kept instance = view->read(app).object.instance;
  Result<std::optional<support::json::Value>> saved = call_panel_serialize(*runtime, instance);
  if (!saved) {
    MIRVO_ERROR("rizi_vivuz::engine::quickjs", "error in a dock panel's serialize(): {}", saved.error().message());
    return std::nullopt;
  }
  if (!*saved) return std::nullopt;
  return dedo_rive::dock::state::PanelInfo{dedo_rive::dock::state::PanelInfo::Panel{std::move(**saved)}};
}

void ScriptPanelClass::deserialize(const zoda::Entity<view::ScriptView>& view, const support::json::Value& value,
                                   zoda::Window& window, zoda::App& app) {
  zoda::Rc<ShellRuntime> runtime = runtime_.upgrade();
  if (!runtime) return;
  const view::ScriptView& v = view.read(app);
  Kept instance = v.object.instance;
  {
    scope::CallScopeGuard frame =
        scope::push(&window, &app, scope::Phase::Event, view, runtime_, v.policy, v.application_generation);
    Result<void> restored = call_panel_deserialize(*runtime, instance, value);
    if (!restored)
      MIRVO_ERROR("rizi_vivuz::engine::quickjs", "error in a dock panel's deserialize(data): {}", restored.error().message());
  }
  // Redrawn with what it restored, whether or not that went well.
  view::mark_dirty(app, view);
}

void ScriptPanelClass::release(const zoda::AnyEntity& panel_view, zoda::Window&, zoda::App& app) {
  const uint64_t entity = panel_view.entity_id().as_u64();
  std::optional<uint64_t> handle;
  {
    auto built = built_.borrow_mut();
    auto found = built->find(entity);
    if (found == built->end()) return;
    handle = found->second;
    built->erase(found);
  }
  if (zoda::Rc<ShellRuntime> runtime = runtime_.upgrade()) (void)release_view_handle(*runtime, *handle, app);
}

void ScriptPanelClass::retire() {
  std::optional<ViewType> dropped = std::exchange(*type_.borrow_mut(), std::nullopt);
  built_.borrow_mut()->clear();
}

std::expected<std::string, std::string> register_panel_class(ShellRuntime& runtime, std::string_view name, Kept view_class) {
  const std::string refusal =
      "DockArea.register_panel(name, Class) needs a live host call; call it from init() or an event handler";
  std::optional<scope::ViewHandle> current = scope::current_view();
  if (!scope::current_phase() || !current) return std::unexpected(refusal);
  scope::PolicyRef policy = scope::policy();
  std::optional<std::string> registered = scope::with_current_app([&](zoda::App& app) {
    const ViewObject& owner = current->read(app).object;
    runtime::ApplicationGenerationRef generation = scope::current_application_generation();
    if (!generation) generation = owner.application_generation;
    auto panel_class = std::make_shared<ScriptPanelClass>(
        runtime.weak_self(), ViewType{owner.context, std::move(view_class), owner.registration, std::move(generation)},
        policy);
    zoda::SharedString qualified = dock::register_panel(policy->application(), name, panel_class, app);
    std::string text{std::string_view(qualified)};
    NestedViews& nv = nested_views(runtime);
    nv.panel_classes.insert_or_assign(text, std::move(panel_class));
    // Run as the runtime goes, when it can no longer be reached through a weak handle; the hook
    // is the runtime's own, so the pointer lives as long as it.
    if (!runtime.hooks().retire_panel_classes)
      runtime.hooks().retire_panel_classes = [rt = &runtime] { retire_panel_classes(*rt); };
    return text;
  });
  if (!registered) return std::unexpected(refusal);
  return *registered;
}

std::shared_ptr<dock::PanelScript> panel_script(ShellRuntime& runtime, std::string_view qualified_name) {
  const auto& classes = nested_views(runtime).panel_classes;
  auto found = classes.find(std::string(qualified_name));
  return found == classes.end() ? nullptr : found->second;
}

void retire_panel_classes(ShellRuntime& runtime) {
  for (auto& [name, panel_class] : nested_views(runtime).panel_classes)
    if (auto* script = dynamic_cast<ScriptPanelClass*>(panel_class.get())) script->retire();
}

}  // namespace rizi_vivuz::engine::quickjs::dock_api
