/*
 * Compares a group's current tabs with the remembered states and returns only the differences.
 */
#include "kit/base/dock/active.h"

#include <algorithm>

namespace dedo_rive::dock::active {

std::vector<std::pair<PanelId, bool>> ActiveTracker::reconcile(std::span<const PanelId> ids,
                                                               std::optional<PanelId> active) {
  // Forgetting absent panels first means one that comes back later counts as newly seen.
  std::erase_if(states, [&](const auto& entry) { return std::find(ids.begin(), ids.end(), entry.first) == ids.end(); });
  std::vector<std::pair<PanelId, bool>> changes;
  std::optional<PanelId> activated;
  for (PanelId id : ids) {
    // An empty `active` equals no id, so the panel that was active is then deactivated.
    const bool wanted = active == id;
    auto [it, inserted] = states.try_emplace(id, wanted);
    if (inserted) {
      if (wanted) activated = id;
      continue;
    }
    if (it->second == wanted) continue;
    it->second = wanted;
    if (wanted)
      activated = id;
    else
      changes.emplace_back(id, false);
  }
  // With tabs 1, 2, 3 and the active one moving from 3 to 1, this yields (3, false), then (1,
  // true).
  if (activated) changes.emplace_back(*activated, true);
  return changes;
}

std::optional<bool> ActiveTracker::state(PanelId panel) const {
  auto found = states.find(panel);
  if (found == states.end()) return std::nullopt;
  return found->second;
}

}  // namespace dedo_rive::dock::active
