/*
 * Mirrors native tab groups as ordered lists of windows in one global, which every static
 * operation fetches from the App afresh. The platform's group lists enter through `add_tab`, while
 * the other operations find a window by its id with a linear search and do nothing to the groups
 * when it is absent. Whatever takes a window out also drops a group it empties, and new groups
 * take their key from `next_key`. Only tab selection reaches back to a real window.
 */
#include "zoda/app/window_tabs.h"

#include <algorithm>
#include <utility>

#include "zoda/app/async_app.h"
#include "zoda/platform/platform.h"

namespace zoda::app {

namespace {

bool id_less(WindowId a, WindowId b) {
  return a.index != b.index ? a.index < b.index : a.version < b.version;
}

// Sorting makes two groups compare equal whatever their tab order.
std::vector<WindowId> sorted_ids(const std::vector<SystemWindowTab>& tabs, std::optional<WindowId> except) {
  std::vector<WindowId> ids;
  for (const SystemWindowTab& tab : tabs)
    if (!except || tab.id != *except) ids.push_back(tab.id);
  std::sort(ids.begin(), ids.end(), id_less);
  return ids;
}

SystemWindowTabController& controller(App& app) { return app.global_mut<SystemWindowTabController>(); }

}  // namespace

SystemWindowTab SystemWindowTab::make(std::string title, AnyWindowHandle handle, Instant now) {
  return SystemWindowTab{handle, handle.window_id(), std::move(title), now};
}

// The pointer refers into `groups_`, so it must not be used after the group is changed or erased.
const std::vector<SystemWindowTab>* SystemWindowTabController::tabs(WindowId id) const {
  for (const auto& [key, group] : groups_)
    for (const SystemWindowTab& tab : group)
      if (tab.id == id) return &group;
  return nullptr;
}

// One past the largest key, so it cannot collide: keys 0 and 3 give 4. The key of an erased last
// group can be given out again.
size_t SystemWindowTabController::next_key() const { return groups_.empty() ? 0 : groups_.rbegin()->first + 1; }

void SystemWindowTabController::init(App& app) { app.set_global(SystemWindowTabController{}); }

void SystemWindowTabController::init_visible(App& app, bool visible) {
  SystemWindowTabController& self = controller(app);
  // Tests whether a value is present, not what it is: a stored false also stays.
  if (!self.visible_) self.visible_ = visible;
}

void SystemWindowTabController::set_visible(App& app, bool visible) { controller(app).visible_ = visible; }

void SystemWindowTabController::add_tab(App& app, WindowId id, std::vector<SystemWindowTab> group) {
  SystemWindowTabController& self = controller(app);
  auto own = std::find_if(group.begin(), group.end(), [&](const SystemWindowTab& tab) { return tab.id == id; });
  if (own == group.end()) return;
  SystemWindowTab tab = *own;
  // For C in the list A, B, C this is {A, B}: a stored group B, A matches and becomes B, A, C. A
  // window alone gives an empty list, which no stored group matches, so it founds a group.
  std::vector<WindowId> expected = sorted_ids(group, id);
  for (auto& [key, tabs] : self.groups_) {
    if (sorted_ids(tabs, std::nullopt) != expected) continue;
    tabs.push_back(std::move(tab));
    return;
  }
  self.groups_.emplace(self.next_key(), std::move(group));
}

std::optional<SystemWindowTab> SystemWindowTabController::remove_tab(App& app, WindowId id) {
  SystemWindowTabController& self = controller(app);
  std::optional<SystemWindowTab> removed;
  for (auto group = self.groups_.begin(); group != self.groups_.end();) {
    std::vector<SystemWindowTab>& tabs = group->second;
    auto found = std::find_if(tabs.begin(), tabs.end(), [&](const SystemWindowTab& tab) { return tab.id == id; });
    if (found != tabs.end()) {
      removed = std::move(*found);
      tabs.erase(found);
    }
    // Both branches give the following group, so erasing an emptied one does not break the loop.
    group = tabs.empty() ? self.groups_.erase(group) : std::next(group);
  }
  return removed;
}

void SystemWindowTabController::select_next_tab(App& app, WindowId id) { select_tab(app, id, true); }
void SystemWindowTabController::select_previous_tab(App& app, WindowId id) { select_tab(app, id, false); }

void SystemWindowTabController::select_tab(App& app, WindowId id, bool next) {
  SystemWindowTabController& self = controller(app);
  const std::vector<SystemWindowTab>* group = self.tabs(id);
  if (!group) return;
  size_t count = group->size();
  size_t at = 0;
  while ((*group)[at].id != id) ++at;
  // With three tabs, next from 2 gives 0 and previous from 0 gives 2; a lone tab selects itself.
  size_t target = next ? (at + 1 == count ? 0 : at + 1) : (at == 0 ? count - 1 : at - 1);
  AnyWindowHandle handle = (*group)[target].handle;
  // A target that is gone or being updated is skipped ("window not found").
  (void)app.update_window(handle, [](AnyView, Window& window, App&) { window.activate_window(); });
}

void SystemWindowTabController::merge_all_windows(App& app, WindowId id) {
  SystemWindowTabController& self = controller(app);
  const std::vector<SystemWindowTab>* initial = self.tabs(id);
  if (!initial) return;
  std::vector<SystemWindowTab> merged = *initial;
  size_t initial_count = merged.size();
  Groups groups = std::exchange(self.groups_, {});
  for (auto& [key, tabs] : groups) {
    for (SystemWindowTab& tab : tabs) {
      // Taken anew for each tab because `push_back` may reallocate. Only the initial tabs are
      // searched, to skip that group when the loop meets it: with groups A and B, C, merging from
      // C gives B, C, A.
      auto first = merged.begin();
      if (std::find(first, first + static_cast<ptrdiff_t>(initial_count), tab) != first + static_cast<ptrdiff_t>(initial_count))
        continue;
      merged.push_back(std::move(tab));
    }
  }
  self.groups_.emplace(0, std::move(merged));
}

void SystemWindowTabController::move_tab_to_new_window(App& app, WindowId id) {
  std::optional<SystemWindowTab> removed = remove_tab(app, id);
  // The key is chosen after the removal, so a lone window in the only group gets key 0 again.
  SystemWindowTabController& self = controller(app);
  if (removed) self.groups_.emplace(self.next_key(), std::vector<SystemWindowTab>{std::move(*removed)});
}

void SystemWindowTabController::update_last_active(App& app, WindowId id) {
  SystemWindowTabController& self = controller(app);
  for (auto& [key, tabs] : self.groups_)
    for (SystemWindowTab& tab : tabs)
      if (tab.id == id) tab.last_active = app.background_executor().now();
}

}  // namespace zoda::app
