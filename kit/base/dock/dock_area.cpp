/*
 * Carries out changes to the area's panels and docks, answers lookups over its regions, and finds
 * a new focus holder when a focused panel is removed. A structural change edits the tree or dock
 * region first, then calls `reconcile` so that live entities follow, and reports the layout change
 * last. Lookups go by placement: the centre is a member and is always found, while a dock may be
 * missing, in which case the mutators return without effect. Drags of a dock's edge run through
 * `resize_dock` repeatedly and settle in `finish_dock_resize`.
 */
#include "kit/base/dock/dock_area.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/base/dock/registry.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/window/window.h"

namespace dedo_rive::dock::dock_area {

namespace {

// Orders floats as the total order does (negative values and NaN sort below every size).
bool total_less(float a, float b) { return zoda::geometry::total_order_key(a) < zoda::geometry::total_order_key(b); }
float total_max(float a, float b) { return total_less(a, b) ? b : a; }
float total_min(float a, float b) { return total_less(a, b) ? a : b; }

// Drops a size that is infinite or NaN, so a new split is made as if no size had been given.
std::optional<float> finite(std::optional<float> size) {
  if (size && std::isfinite(*size)) return size;
  return std::nullopt;
}

// Lists groups in the order the tree is walked; `remove_panel_id` relies on that order to rank
// neighbours.
void collect_groups(const PaneNode& node, std::vector<NodeId>& out) {
  node.walk([&](const PaneNode& n) {
    if (n.as_tabs()) out.push_back(n.id);
  });
}

// The centre, then the docks in the order focus falls back to them.
constexpr DockPlacement kFocusOrder[] = {DockPlacement::Center, DockPlacement::Left, DockPlacement::Right,
                                         DockPlacement::Bottom};

}  // namespace

DockArea DockArea::make(std::string_view id, std::optional<uint64_t> version, Window&, Context<DockArea>& cx) {
  registry::PanelRegistry::init(cx.app());
  DockArea area(cx.app().focus_handle(), cx.weak_entity());
  area.version = version;
  area.id = zoda::SharedString(id);
  area.renderer = std::make_shared<BareDockArea>();
  return area;
}

// Null only for a dock that does not exist. Callers that dereference the result directly have just
// found or created the region.
PaneTree* DockArea::tree_mut(DockPlacement placement) {
  if (placement == DockPlacement::Center) return &center;
  auto found = docks.find(placement);
  return found == docks.end() ? nullptr : &found->second.tree;
}

const PaneTree* DockArea::layout(DockPlacement placement) const {
  if (placement == DockPlacement::Center) return &center;
  auto found = docks.find(placement);
  return found == docks.end() ? nullptr : &found->second.tree;
}

void DockArea::emit_layout_changed(Context<DockArea>& cx) { cx.emit(DockEvent{DockEvent::LayoutChanged{}}); }

// The walk visits every node even after a match, so `found` is carried along and a later group
// cannot reset it.
std::optional<DockPlacement> DockArea::region_of_panel(PanelId id) const {
  auto holds = [&](const PaneTree& tree) {
    bool found = false;
    tree.root.walk([&](const PaneNode& n) {
      if (const layout::Tabs* tabs = n.as_tabs())
        found = found || std::find(tabs->panels.begin(), tabs->panels.end(), id) != tabs->panels.end();
    });
    return found;
  };
  if (holds(center)) return DockPlacement::Center;
  for (const auto& [placement, region] : docks)
    if (holds(region.tree)) return placement;
  return std::nullopt;
}

std::optional<DockPlacement> DockArea::region_of_node(NodeId node) const {
  if (center.find_node(node)) return DockPlacement::Center;
  for (const auto& [placement, region] : docks)
    if (region.tree.find_node(node)) return placement;
  return std::nullopt;
}

// Moves or adds a panel in one step: detach, register the handle, make the dock if needed, insert,
// and only then reconcile. Reconciling between the detach and the insert would treat a panel that
// is merely moving as one that has left.
void DockArea::add_panel_inner(PanelId id, PanelHandle panel, DockPlacement placement, std::optional<float> size,
                               Window& window, Context<DockArea>& cx) {
  // One id lives in one place: a panel added again leaves where it was first.
  bool changed = false;
  if (std::optional<DockPlacement> held = region_of_panel(id)) {
    PaneTree& old_tree = *tree_mut(*held);
    changed = old_tree.detach_panel(id);
    // The call stands left of `||` so that it runs even when `changed` is already true; swapped,
    // short-circuiting would skip the tidying. The same holds for the similar lines below.
    changed = old_tree.normalize_reporting() || changed;
  }
  // The earlier handle is kept until the outcome is known, so that an insert with no effect can
  // put it back.
  std::optional<PanelHandle> replaced;
  if (auto found = panels.find(id); found != panels.end()) replaced = std::exchange(found->second, std::move(panel));
  else panels.emplace(id, std::move(panel));

  if (placement != DockPlacement::Center && !docks.contains(placement)) {
    DockRegion region;
    // A size that is not finite could not be saved (it is written as null, which reads refuse).
    region.size = size && std::isfinite(*size) ? *size : kDefaultDockSize;
    docks.emplace(placement, std::move(region));
  }
  // Fetched after the dock may have been created, so the pointer cannot be null here.
  PaneTree& tree = *tree_mut(placement);
  std::optional<NodeId> target;
  if (tree.root.as_tabs()) {
    target = tree.root.id;
  } else {
    // The `!target` test keeps the first group met, as the walk goes on to the end.
    tree.root.walk([&](const PaneNode& n) {
      if (!target && n.as_tabs()) target = n.id;
    });
  }
  const layout::InsertTarget insert = target ? layout::InsertTarget::tabs(*target, std::nullopt, true)
                                             : layout::InsertTarget::split(tree.root.id, DropZone::Right, finite(size));
  changed = tree.apply_insert(id, insert) || changed;
  changed = tree.normalize_reporting() || changed;
  if (changed) {
    reconcile(window, cx);
    emit_layout_changed(cx);
    return;
  }
  // Nothing changed: the registry goes back to what it was.
  if (replaced) panels[id] = std::move(*replaced);
  else panels.erase(id);
}

void DockArea::remove_panel_id(PanelId id, Window& window, Context<DockArea>& cx) {
  const std::optional<DockPlacement> region = region_of_panel(id);
  if (!region) return;
  PaneTree& tree = *tree_mut(*region);
  // Remembered so that the end of this method can tell whether reconciling moved the focus
  // elsewhere.
  const std::optional<zoda::FocusId> before = window.focused_id();

  std::vector<NodeId> candidates;
  bool had_focus = false;
  if (auto found = panels.find(id); found != panels.end())
    had_focus = found->second->focus_handle(cx.app()).contains_focused(window, cx.app());
  // Candidates are gathered before the detach, because afterwards the tree no longer shows which
  // group held the panel.
  if (had_focus) {
    std::vector<NodeId> groups;
    collect_groups(tree.root, groups);
    size_t holder = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
      const layout::Tabs* tabs = tree.find_node(groups[i])->as_tabs();
      if (std::find(tabs->panels.begin(), tabs->panels.end(), id) != tabs->panels.end()) holder = i;
    }
    // The panel's own group comes first, then the later groups, then the earlier ones from nearest
    // to farthest. With groups A, B, C, D and the panel in C, the order is C, D, B, A.
    for (size_t i = holder; i < groups.size(); ++i) candidates.push_back(groups[i]);
    for (size_t i = holder; i-- > 0;) candidates.push_back(groups[i]);
  }

  bool changed = tree.detach_panel(id);
  changed = tree.normalize_reporting() || changed;
  if (changed) {
    reconcile(window, cx);
    emit_layout_changed(cx);
  }
  // An unchanged focus id means nobody has claimed the focus since the removal began, so it still
  // needs a new holder.
  if (had_focus && window.focused_id() == before) focus_after_removal(*region, candidates, window, cx.app());
}

// Tries the given groups, then the other regions in `kFocusOrder`, and stops at the first panel
// that can take focus. If none can, the focus is left as it is. Candidates whose group is gone are
// skipped, since `focus_target_in_group` finds no entity for them.
void DockArea::focus_after_removal(DockPlacement region, const std::vector<NodeId>& candidates, Window& window,
                                   const App& app) {
  auto give = [&](const std::optional<PanelHandle>& target) {
    if (!target) return false;
    window.focus((*target)->focus_handle(app));
    return true;
  };
  for (NodeId group : candidates)
    if (give(focus_target_in_group(group, app))) return;
  for (DockPlacement other : kFocusOrder) {
    if (other == region) continue;
    // This also rules out docks that do not exist, which makes dereferencing `layout(other)` below
    // valid.
    if (other != DockPlacement::Center && !is_dock_open(other)) continue;
    const PaneNode& root = layout(other)->root;
    if (root.as_tabs()) {
      if (give(focus_target_in_group(root.id, app))) return;
    } else {
      for (const PaneNode& child : root.as_split()->children)
        if (give(focus_target_in_node(child, app))) return;
    }
  }
}

// A dock that is not collapsible can be opened here but not closed; if it is already open, nothing
// is reconciled or reported.
void DockArea::toggle_dock(DockPlacement placement, Window& window, Context<DockArea>& cx) {
  auto found = docks.find(placement);
  if (found == docks.end()) return;
  DockRegion& region = found->second;
  if (region.collapsible) {
    region.open = !region.open;
  } else {
    if (region.open) return;
    region.open = true;
  }
  reconcile(window, cx);
  emit_layout_changed(cx);
}

void DockArea::set_dock_size(DockPlacement placement, Window&, Context<DockArea>& cx, float size) {
  // An infinite size would be saved as null, which the reader refuses.
  if (!std::isfinite(size)) return;
  auto found = docks.find(placement);
  if (found == docks.end()) return;
  // Raises small sizes to the minimum: 60 becomes 100, while 240 stays. The comparison below uses
  // the raised value, so asking for 60 on a dock already at 100 reports nothing.
  const float next = total_less(kMinDockSize, size) ? size : kMinDockSize;
  if (next == found->second.size) return;
  found->second.size = next;
  cx.notify();
  emit_layout_changed(cx);
}

// Changes only the permission: a closed dock stays closed and an open one stays open.
void DockArea::set_dock_collapsible(DockPlacement placement, bool collapsible, Window&, Context<DockArea>& cx) {
  auto found = docks.find(placement);
  if (found == docks.end()) return;
  found->second.collapsible = collapsible;
  cx.notify();
}

// Erasing the region discards its tree, so the panels it held are in no tree when `reconcile`
// runs.
void DockArea::remove_dock(DockPlacement placement, Window& window, Context<DockArea>& cx) {
  if (docks.erase(placement) == 0) return;
  reconcile(window, cx);
  emit_layout_changed(cx);
}

void DockArea::set_locked(bool lock, Window& window, Context<DockArea>& cx) {
  if (lock == locked) return;
  locked = lock;
  reconcile(window, cx);
}

// The zoom is cleared whatever the group answers, so the area does not stay zoomed if the group
// refuses.
void DockArea::set_zoomed_out(Window& window, Context<DockArea>& cx) {
  if (!zoomed) return;
  (void)drive_zoom(*zoomed, false, window, cx.app());
  zoomed.reset();
  cx.notify();
}

// Measures the dock from its own outer edge to the pointer and limits the result so that the
// centre keeps at least the minimum width or height. Each call may come mid-drag, so it redraws,
// but reconciles only when the open state flips.
void DockArea::resize_dock(DockPlacement placement, zoda::Point<Pixels> pointer, Window& window,
                           Context<DockArea>& cx) {
  auto found = docks.find(placement);
  if (found == docks.end()) return;
  DockRegion& region = found->second;
  auto other_size = [&](DockPlacement other) {
    auto it = docks.find(other);
    return it == docks.end() ? 0.0f : it->second.size;
  };
  const float x = bounds.origin.x.value, y = bounds.origin.y.value;
  const float w = bounds.size.width.value, h = bounds.size.height.value;
  float distance = 0, upper = 0;
  switch (placement) {
    case DockPlacement::Left:
      distance = pointer.x.value - x;
      // In an area 1000 wide with a right dock of 300, the left dock can reach 600.
      upper = w - kMinDockSize - other_size(DockPlacement::Right);
      break;
    case DockPlacement::Right:
      distance = x + w - pointer.x.value;
      upper = w - kMinDockSize - other_size(DockPlacement::Left);
      break;
    case DockPlacement::Bottom:
      distance = y + h - pointer.y.value;
      upper = h - kMinDockSize;
      break;
    case DockPlacement::Center: return;
  }
  // The limit itself never falls below the minimum: at width 350 with a right dock of 300 it would
  // be -50 and becomes 100. The outer bound keeps it finite.
  upper = total_min(total_max(upper, kMinDockSize), std::numeric_limits<float>::max());
  const float next = total_min(distance, upper);
  const bool was_open = region.open;
  // Below the minimum, a collapsible bottom dock shows a preview and leaves `size` alone. A height
  // of 60 stays open with a preview of 60; a height of 20 closes it with a preview of 29.
  if (placement == DockPlacement::Bottom && region.collapsible && total_less(next, kMinDockSize)) {
    region.open = next > kClosedBottomDockSize;
    region.drag_size = total_max(next, kClosedBottomDockSize);
  } else {
    region.open = true;
    region.drag_size.reset();
    region.size = total_max(next, kMinDockSize);
  }
  if (region.open != was_open) reconcile(window, cx);
  cx.notify();
}

// Settles the preview left by `resize_dock`, if there is one. Without a preview the open state
// cannot change here, so only a redraw follows.
void DockArea::finish_dock_resize(DockPlacement placement, Window& window, Context<DockArea>& cx) {
  auto found = docks.find(placement);
  if (found == docks.end()) return;
  DockRegion& region = found->second;
  const bool was_open = region.open;
  if (std::optional<float> dragged = std::exchange(region.drag_size, std::nullopt)) {
    // The threshold lies halfway between the closed strip and the minimum: (29 + 100) / 2 = 64.5.
    // Released at 70 the dock opens at 100; released at 60 it closes and keeps its stored size.
    if (*dragged >= 64.5f) {
      region.open = true;
      region.size = kMinDockSize;
    } else {
      region.open = false;
    }
  }
  if (region.open != was_open) reconcile(window, cx);
  cx.notify();
}

bool DockArea::is_dock_open(DockPlacement placement) const {
  auto found = docks.find(placement);
  return found != docks.end() && found->second.open;
}

std::optional<float> DockArea::dock_size(DockPlacement placement) const {
  auto found = docks.find(placement);
  if (found == docks.end()) return std::nullopt;
  return found->second.size;
}

const PanelHandle* DockArea::panel(PanelId id) const {
  auto found = panels.find(id);
  return found == panels.end() ? nullptr : &found->second;
}

// A group is visible when one of its panels is, and a split when one of its children is. Empty
// groups and ids without a registered handle count as not visible.
bool DockArea::is_node_visible(const PaneNode& node, const App& app) const {
  if (const layout::Tabs* tabs = node.as_tabs()) {
    return std::any_of(tabs->panels.begin(), tabs->panels.end(), [&](PanelId id) {
      const PanelHandle* p = panel(id);
      return p && (*p)->visible(app);
    });
  }
  const layout::Split& split = *node.as_split();
  return std::any_of(split.children.begin(), split.children.end(),
                     [&](const PaneNode& child) { return is_node_visible(child, app); });
}

// While a group is zoomed, no other group may take the focus. A group also yields nothing when it
// has no live entity yet or is collapsed.
std::optional<PanelHandle> DockArea::focus_target_in_group(NodeId group, const App& app) const {
  if (zoomed && *zoomed != group) return std::nullopt;
  auto found = tab_groups.find(group);
  if (found == tab_groups.end()) return std::nullopt;
  const TabGroup& tabs = found->second.entity.read(app);
  if (tabs.collapsed) return std::nullopt;
  return tabs.visible_active_panel(app);
}

// Searches depth first, so the earliest child with a usable group wins.
std::optional<PanelHandle> DockArea::focus_target_in_node(const PaneNode& node, const App& app) const {
  if (node.as_tabs()) return focus_target_in_group(node.id, app);
  for (const PaneNode& child : node.as_split()->children)
    if (std::optional<PanelHandle> target = focus_target_in_node(child, app)) return target;
  return std::nullopt;
}

}  // namespace dedo_rive::dock::dock_area
