// `ActiveTracker`: which active state each panel of a tab group was last told, so that a panel
// hears `set_active(true)` once when it becomes the active tab and `set_active(false)` once when it
// stops being it while still in the group; a panel first seen inactive is told nothing, and one
// that leaves the group is forgotten silently. UI thread only.
#pragma once

#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/base/dock/layout/node.h"

namespace dedo_rive::dock::active {

using layout::PanelId;

struct ActiveTracker {
  std::unordered_map<PanelId, bool> states;

  // The panels to tell, given the group's ids in tab order and its active id: deactivations in
  // tab order, then the activation, if any.
  std::vector<std::pair<PanelId, bool>> reconcile(std::span<const PanelId> ids, std::optional<PanelId> active);
  // What the panel was last told, if anything.
  std::optional<bool> state(PanelId panel) const;
  // Records `state` for the panel as if it had been told it (a panel moved in from another group).
  void record(PanelId panel, bool state) { states.insert_or_assign(panel, state); }
};

}  // namespace dedo_rive::dock::active

namespace dedo_rive::dock {
using active::ActiveTracker;
}
