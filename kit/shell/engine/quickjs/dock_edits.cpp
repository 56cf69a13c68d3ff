// The queued dock edits applied after the call that made them returned: each looks its area up
// again, since the area may have been released meanwhile, and leaves it as it was on failure.
#include <fmt/core.h>

#include <utility>

#include "kit/base/dock/dock_area.h"
#include "kit/shell/dock/script_dock.h"
#include "kit/shell/engine/quickjs/dock_api.h"
#include "kit/shell/engine/quickjs/dock_chrome.h"
#include "kit/shell/engine/quickjs/panel_classes.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"

namespace rizi_vivuz::engine::quickjs::dock_api {

namespace {

using dedo_rive::dock::DockArea;
using dedo_rive::dock::DockPlacement;

Result<zoda::Entity<DockArea>> area_for_edit(ShellRuntime& runtime, uint64_t dock) {
  std::optional<zoda::Entity<DockArea>> area = runtime.entity_store().dock(dock);
  if (!area) return std::unexpected(support::Error("this dock area was released before an edit to it could be applied"));
  return *area;
}

}  // namespace

Result<void> LoadEdit::apply(ShellRuntime& runtime, uint64_t dock, zoda::Window& window, zoda::App& app) {
  auto area = area_for_edit(runtime, dock);
  if (!area) return std::unexpected(std::move(area.error()));
  zoda::Result<void> loaded = area->update(
      app, [&](DockArea& a, zoda::Context<DockArea>& cx) { return a.load(std::move(state), window, cx); });
  if (!loaded) return std::unexpected(support::Error(std::string(loaded.error().message())));
  return {};
}

Result<void> RemovePanelEdit::apply(ShellRuntime& runtime, uint64_t dock, zoda::Window& window, zoda::App& app) {
  auto area = area_for_edit(runtime, dock);
  if (!area) return std::unexpected(std::move(area.error()));
  const auto id = static_cast<dedo_rive::dock::layout::PanelId>(panel);
  const dedo_rive::dock::PanelHandle* found = area->read(app).panel(id);
  if (!found || !*found) return {};
  // Only the script's own panels: a host's panel in the same area stays.
  const zoda::AnyEntity& entity = (*found)->as_any();
  if (!entity.downcast<dock::ScriptPanel>() && !entity.downcast<dock::RetainedPanel>()) return {};
  area->update(app, [&](DockArea& a, zoda::Context<DockArea>& cx) { a.remove_panel_id(id, window, cx); });
  return {};
}

Result<void> AddPanelEdit::apply(ShellRuntime& runtime, uint64_t dock, zoda::Window& window, zoda::App& app) {
  auto area = area_for_edit(runtime, dock);
  if (!area) return std::unexpected(std::move(area.error()));
  // A view released later in the same call never becomes a panel.
  std::optional<uint64_t> handle = nested_view_for_token(runtime, view_token);
  if (!handle || release_waiting(runtime, view_token))
    return std::unexpected(support::Error(
        "add_panel(view, options) was given a view that was released before the panel could be added"));
  std::optional<zoda::Entity<view::ScriptView>> view = runtime.entity_store().view(*handle);
  if (!view)
    return std::unexpected(support::Error("add_panel(view, options) expects a view from cx.new(Class); this one has been released"));
  std::optional<DockPlacement> placement = dock_placement(options.placement);
  if (!placement) return std::unexpected(support::Error(fmt::format("`{}` is not a dock placement", options.placement)));
  std::shared_ptr<dock::PanelScript> panel_class = panel_script(runtime, qualified_name);
  zoda::Entity<dock::ScriptPanel> panel = app.new_entity<dock::ScriptPanel>([&](zoda::Context<dock::ScriptPanel>& cx) {
    dock::ScriptPanel p = dock::ScriptPanel::make(qualified_name, *view, cx.app());
    p.script = panel_class;
    p.closable_flag = options.closable;
    p.zoomable_flag = options.zoomable;
    p.visible_flag = options.visible;
    p.self = cx.weak_entity();
    return p;
  });
  area->update(app, [&](DockArea& a, zoda::Context<DockArea>& cx) {
    a.add_panel(panel, *placement, options.size, window, cx);
  });
  return {};
}

}  // namespace rizi_vivuz::engine::quickjs::dock_api
