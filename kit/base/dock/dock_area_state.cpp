/*
 * Saves the dock area to a `DockAreaState` and restores it. `dump` writes copies of the trees with
 * every split size filled in and asks the live panels for their state. `load` drops the cached
 * entities, builds trees and panels through `RegistryPanelBuilder`, and leaves it to `reconcile`
 * to create the new groups and splits.
 */
#include <string>
#include <utility>

#include "kit/base/dock/dock_area.h"
#include "kit/base/dock/placeholder_panel.h"
#include "kit/base/dock/registry.h"
#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/window/window.h"

namespace dedo_rive::dock::dock_area {

// An id with no live panel gives an empty name; the two methods below likewise answer false and a
// default state.
std::string LivePanels::panel_name(PanelId panel) const {
  auto found = panels_.find(panel);
  return found == panels_.end() ? std::string() : found->second->panel_name(app_);
}

bool LivePanels::is_visible(PanelId panel) const {
  auto found = panels_.find(panel);
  return found != panels_.end() && found->second->visible(app_);
}

PanelState LivePanels::dump(PanelId panel) const {
  auto found = panels_.find(panel);
  return found == panels_.end() ? PanelState() : found->second->dump(app_);
}

// Tries the registry, then the skin, then the built-in placeholder, so a saved panel that cannot
// be built still keeps its place in the layout.
PanelId RegistryPanelBuilder::build(const PanelState& state, const PanelInfo& info) {
  std::optional<PanelHandle> built =
      registry::PanelRegistry::build_panel(state.panel_name, registry::PanelBuildArgs{area_, state, info}, window_, app_);
  if (!built) built = skin_->build_placeholder(state, window_, app_);
  PanelHandle panel = built ? std::move(*built) : placeholder_panel::PlaceholderPanel::build(state, app_);
  // Read before the handle is moved away on the next step.
  const PanelId id = panel->panel_id();
  collected_.emplace_back(id, std::move(panel));
  return id;
}

DockAreaState DockArea::dump(const App& app) const {
  const LivePanels source(panels, app);
  DockAreaState out;
  out.version = version;
  out.center = state_convert::node_to_state(resolved_tree(center, app).root, source);
  out.left_dock = dump_dock(DockPlacement::Left, source, app);
  out.right_dock = dump_dock(DockPlacement::Right, source, app);
  out.bottom_dock = dump_dock(DockPlacement::Bottom, source, app);
  return out;
}

std::optional<DockState> DockArea::dump_dock(DockPlacement placement, const state_convert::PanelSource& source,
                                             const App& app) const {
  auto found = docks.find(placement);
  if (found == docks.end()) return std::nullopt;
  const DockRegion& region = found->second;
  // Saves `size` and not `drag_size`, so a resize in progress is not written out.
  return DockState{state_convert::node_to_state(resolved_tree(region.tree, app).root, source), placement, region.size,
                   region.open};
}

zoda::Result<void> DockArea::load(DockAreaState state, Window& window, Context<DockArea>& cx) {
  App& app = cx.app();
  version = state.version;
  zoomed.reset();
  // `panels` is not cleared here: old panels that the new trees do not hold are removed by
  // `reconcile`, which also calls their `on_removed`.
  tab_groups.clear();
  splits.clear();
  docks.clear();

  std::vector<std::pair<PanelId, PanelHandle>> collected;
  {
    RegistryPanelBuilder builder(weak_this, renderer, collected, window, app);
    center = PaneTree::from_state(state.center, false, builder);
  }
  for (std::optional<DockState>* dock : {&state.left_dock, &state.right_dock, &state.bottom_dock}) {
    if (!*dock) continue;
    const DockState& saved = **dock;
    // Nothing draws or saves a dock at the centre: keeping one would hold panels nobody sees.
    if (saved.placement == DockPlacement::Center) {
      support::log::emit(support::log::Level::Warn, "dedo_rive::dock", "a dock placed at the centre is left out");
      continue;
    }
    RegistryPanelBuilder builder(weak_this, renderer, collected, window, app);
    DockRegion region;
    region.tree = PaneTree::from_state(saved.panel, true, builder);
    region.size = saved.size;
    region.open = saved.open;
    // Keyed by the saved placement, not by the slot it came from, so a later dock with the same
    // placement replaces the earlier one.
    docks.insert_or_assign(saved.placement, std::move(region));
  }
  // Must come before `reconcile`, which looks up each group's handles in `panels` and skips ids it
  // cannot find.
  for (auto& [id, panel] : collected) panels.insert_or_assign(id, std::move(panel));
  reconcile(window, cx);
  emit_layout_changed(cx);
  return {};
}

}  // namespace dedo_rive::dock::dock_area
