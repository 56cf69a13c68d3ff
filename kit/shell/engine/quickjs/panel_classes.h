// Script panel classes: the View subclass a script registered under a panel name, which rebuilds
// the panels a saved layout files under that name, saves their state through `serialize()` and
// hands it back through `deserialize(data)`. A runtime keeps one class a qualified name
// ("shell:" + application + "/" + name); registering the name again replaces it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kit/shell/app/application.h"
#include "kit/shell/dock/script_dock.h"
#include "kit/shell/scope/scope.h"
#include "zoda/base/rc.h"

namespace rizi_vivuz::engine::quickjs::dock_api {

class ScriptPanelClass final : public dock::PanelScript {
 public:
  ScriptPanelClass(zoda::WeakRc<ShellRuntime> runtime, ViewType type, scope::PolicyRef policy);

  std::optional<zoda::Entity<view::ScriptView>> build(zoda::Window& window, zoda::App& app) override;
  std::optional<dedo_rive::dock::state::PanelInfo> serialize(const zoda::AnyEntity& panel_view, zoda::App& app) override;
  void deserialize(const zoda::Entity<view::ScriptView>& view, const support::json::Value& value, zoda::Window& window,
                   zoda::App& app) override;
  void release(const zoda::AnyEntity& panel_view, zoda::Window& window, zoda::App& app) override;

  // The class builds nothing more and forgets its panels (the runtime is going).
  void retire();
  size_t built() const { return built_.borrow()->size(); }

 private:
  zoda::WeakRc<ShellRuntime> runtime_;
  scope::PolicyRef policy_;
  zoda::RefCell<std::optional<ViewType>> type_;
  // The framework entity of each view this class built, to its store handle.
  zoda::RefCell<std::unordered_map<uint64_t, uint64_t>> built_;
};

// Files the class under the qualified name of the current call's application and `name` (in the
// runtime and in the dock's panel registry); the qualified name, or the refusal's text.
std::expected<std::string, std::string> register_panel_class(ShellRuntime& runtime, std::string_view name, Kept view_class);
// The class filed under the qualified name, if the runtime has one.
std::shared_ptr<dock::PanelScript> panel_script(ShellRuntime& runtime, std::string_view qualified_name);
// Retires every class of the runtime (it shuts down).
void retire_panel_classes(ShellRuntime& runtime);

}  // namespace rizi_vivuz::engine::quickjs::dock_api
