/*
 * Keeps panel factories by name in an application global; registering installs that global on
 * demand, while building expects it to be there already.
 */
#include "kit/base/dock/registry.h"

#include <utility>

#include "zoda/app/app.h"

namespace dedo_rive::dock::registry {

void PanelRegistry::init(App& app) {
  // The check keeps factories registered earlier, since every registration passes through here.
  if (!app.has_global<PanelRegistry>()) app.set_global(PanelRegistry{});
}

PanelRegistry& PanelRegistry::global_mut(App& app) { return app.global_mut<PanelRegistry>(); }

std::optional<PanelHandle> PanelRegistry::build_panel(std::string_view name, PanelBuildArgs args, Window& window,
                                                      App& app) {
  const PanelRegistry& registry = app.global<PanelRegistry>();
  auto found = registry.factories.find(std::string(name));
  if (found == registry.factories.end()) return std::nullopt;
  // The factory runs on a reference of its own: it may register panels, even replace itself.
  PanelFactory factory = found->second;
  return (*factory)(args, window, app);
}

void register_panel(App& app, std::string_view name, PanelFactory factory) {
  PanelRegistry::init(app);
  // `insert_or_assign` lets the latest registration win, where `emplace` would keep the old
  // factory.
  PanelRegistry::global_mut(app).factories.insert_or_assign(std::string(name), std::move(factory));
}

}  // namespace dedo_rive::dock::registry
