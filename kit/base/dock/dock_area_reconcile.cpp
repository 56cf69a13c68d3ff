/*
 * Brings the live tab groups and split states into line with the layout trees, and routes group
 * and split events back into those trees. Layout edits made here change a `PaneTree` first, then
 * call `reconcile`, which creates, updates or drops the cached entities by node id, and last
 * `emit_layout_changed`. A split resize goes the other way: the sizes come from the live state, so
 * they are written to the tree and the cache without a reconcile. `panels`, `tab_groups`, `splits`
 * and `zoomed` are the shared state, and `reconcile` is what keeps them in agreement.
 */
#include <algorithm>
#include <cmath>

#include "kit/base/dock/dock_area.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/window/window.h"

namespace dedo_rive::dock::dock_area {

namespace {

// One entry per tree node, in pre-order, centre first.
struct GroupPlan {
  // Points into a layout tree, so a plan is good only while that tree stays unchanged.
  const layout::Tabs* tabs;
  NodeId node;
  TabGroup::Flags flags;
};
struct SplitPlan {
  const layout::Split* split;
  NodeId node;
};
using ContainerPlan = std::variant<GroupPlan, SplitPlan>;

// `sole` tells a group that it has no sibling. It looks only at the direct parent: under a split
// of two children both get false, while the single child of a split gets true even if that split
// itself has siblings. `collapsed` and `locked` pass down unchanged to the whole region.
void plan_node(const PaneNode& node, bool sole, bool collapsed, bool locked, std::vector<ContainerPlan>& plans) {
  if (const layout::Tabs* tabs = node.as_tabs()) {
    plans.emplace_back(GroupPlan{tabs, node.id, TabGroup::Flags{sole, locked, collapsed, true}});
    return;
  }
  const layout::Split* split = node.as_split();
  plans.emplace_back(SplitPlan{split, node.id});
  for (const PaneNode& child : split->children) plan_node(child, split->children.size() < 2, collapsed, locked, plans);
}

size_t count_nodes(const PaneNode& node) {
  size_t n = 0;
  node.walk([&](const PaneNode&) { ++n; });
  return n;
}

resizable::Axis resizable_axis(layout::Axis axis) {
  return axis == layout::Axis::Horizontal ? resizable::Axis::Horizontal : resizable::Axis::Vertical;
}

// Exact comparison, in which an unset size equals only another unset one.
bool same_sizes(const std::vector<std::optional<float>>& a, const std::vector<std::optional<float>>& b) {
  return a == b;
}

// The four-iterator form of `std::equal` also compares lengths, so an added or removed child
// counts as a difference just as a reordered one does.
bool same_children(const std::vector<PaneNode>& children, const std::vector<NodeId>& pushed) {
  return std::equal(children.begin(), children.end(), pushed.begin(), pushed.end(),
                    [](const PaneNode& child, NodeId id) { return child.id == id; });
}

std::vector<uint64_t> raw_ids(const std::vector<NodeId>& ids) {
  std::vector<uint64_t> out;
  out.reserve(ids.size());
  for (NodeId id : ids) out.push_back(static_cast<uint64_t>(id));
  return out;
}

}  // namespace

// Works in two passes: the trees are flattened into plans, then each plan creates or updates the
// entity for its node. Whatever no plan mentioned is dropped afterwards. It must run after a tree
// change and before the next draw, because drawing only looks entities up and never creates them.
void DockArea::reconcile(Window& window, Context<DockArea>& cx) {
  App& app = cx.app();
  last_reconcile = {};
  // Counted up front so that `plans` is allocated once.
  size_t node_count = count_nodes(center.root);
  for (const auto& [placement, region] : docks) node_count += count_nodes(region.tree.root);
  std::vector<ContainerPlan> plans;
  plans.reserve(node_count);
  plan_node(center.root, true, false, locked, plans);
  for (const auto& [placement, region] : docks)
    if (placement != DockPlacement::Center) plan_node(region.tree.root, true, !region.open, locked, plans);

  // Sorted once filled: an idle reconcile should allocate next to nothing.
  std::vector<NodeId> live;
  live.reserve(plans.size());
  std::vector<PanelId> present;
  present.reserve(panels.size());

  for (const ContainerPlan& plan : plans) {
    if (const GroupPlan* group = std::get_if<GroupPlan>(&plan)) {
      live.push_back(group->node);
      std::vector<PanelHandle> list;
      list.reserve(group->tabs->panels.size());
      for (PanelId id : group->tabs->panels) {
        // Recorded even when no handle is found. A panel whose id is missing from `present` is
        // taken as removed further down.
        present.push_back(id);
        if (auto found = panels.find(id); found != panels.end()) list.push_back(found->second);
      }
      // Entities are keyed by node id, so a group that keeps its id keeps its entity, and with it
      // the state it holds, however the tree around it changes.
      auto cached = tab_groups.find(group->node);
      if (cached == tab_groups.end()) {
        std::shared_ptr<tab_group::TabGroupRenderer> skin = renderer->tab_group_renderer(window, app);
        const NodeId node = group->node;
        zoda::Entity<TabGroup> entity = app.new_entity<TabGroup>([&](Context<TabGroup>& gcx) {
          TabGroup made = TabGroup::make(node, window, gcx);
          made.renderer = std::move(skin);
          return made;
        });
        zoda::Subscription subscription = cx.subscribe_in<TabGroupEvent>(
            entity, window, [](DockArea& area, const zoda::Entity<TabGroup>& emitter, const TabGroupEvent& event,
                               Window& w, Context<DockArea>& acx) { area.on_tab_group_event(emitter, event, w, acx); });
        // The subscription is stored beside its entity, so erasing the cache entry ends both
        // together.
        cached = tab_groups.emplace(node, Cached{std::move(entity), std::move(subscription)}).first;
        ++last_reconcile.groups_created;
      }
      const size_t active = group->tabs->active_ix;
      // Groups are synced on every pass, unlike splits, which are skipped when nothing differs.
      cached->second.entity.update(app, [&](TabGroup& g, Context<TabGroup>& gcx) {
        g.set_flags(group->flags, window, gcx);
        g.sync_from_tree(std::move(list), active, window, gcx);
      });
      continue;
    }
    const SplitPlan& split = std::get<SplitPlan>(plan);
    live.push_back(split.node);
    auto cached = splits.find(split.node);
    if (cached == splits.end()) {
      zoda::Entity<resizable::ResizableState> state =
          app.new_entity<resizable::ResizableState>([](Context<resizable::ResizableState>&) { return resizable::ResizableState{}; });
      const NodeId node = split.node;
      // The handler captures the node id and not a pointer into the tree, since the tree may be
      // edited or replaced before the next resize.
      zoda::Subscription subscription = cx.subscribe<resizable::ResizablePanelEvent>(
          state, [node](DockArea& area, zoda::Entity<resizable::ResizableState> emitter,
                        const resizable::ResizablePanelEvent&, Context<DockArea>& acx) {
            area.on_split_resized(node, emitter, acx);
          });
      // Starts with empty children and sizes, so the comparison below finds a difference for a
      // split that has children and pushes its first layout.
      cached = splits.emplace(node, CachedSplit{{}, {}, std::move(state), std::move(subscription)}).first;
      ++last_reconcile.splits_created;
    }
    CachedSplit& entry = cached->second;
    if (same_children(split.split->children, entry.children) && same_sizes(split.split->sizes, entry.sizes)) continue;
    std::vector<NodeId> children;
    children.reserve(split.split->children.size());
    for (const PaneNode& child : split.split->children) children.push_back(child.id);
    // `previous` has to be taken from the entry before it is overwritten below: `sync_split`
    // receives both the old and the new order of ids.
    const std::vector<uint64_t> previous = raw_ids(entry.children), current = raw_ids(children);
    const resizable::Axis axis = resizable_axis(split.split->axis);
    entry.state.update(app, [&](resizable::ResizableState& st, Context<resizable::ResizableState>& scx) {
      st.sync_split(previous, current, split.split->sizes, axis, scx);
    });
    // Remembers what was pushed, which lets the next pass skip this split if its children and
    // sizes are the same.
    entry.children = std::move(children);
    entry.sizes = split.split->sizes;
    ++last_reconcile.splits_pushed;
  }

  // Both lists must be sorted before the binary searches below.
  std::sort(live.begin(), live.end());
  std::sort(present.begin(), present.end());
  auto is_live = [&](NodeId node) { return std::binary_search(live.begin(), live.end(), node); };
  last_reconcile.dropped += std::erase_if(tab_groups, [&](const auto& e) { return !is_live(e.first); });
  last_reconcile.dropped += std::erase_if(splits, [&](const auto& e) { return !is_live(e.first); });

  // Handles are moved out of the map first and told of their removal at the very end. `on_removed`
  // then runs when the map is no longer being iterated and the caches and the zoom are already
  // settled.
  std::vector<PanelHandle> removed;
  for (auto it = panels.begin(); it != panels.end();) {
    if (std::binary_search(present.begin(), present.end(), it->first)) {
      ++it;
      continue;
    }
    removed.push_back(std::move(it->second));
    it = panels.erase(it);
  }

  // Tests `tab_groups` after the erase above, so a zoom on a group that has just gone is cleared
  // in the same pass.
  if (zoomed && !tab_groups.contains(*zoomed)) {
    (void)drive_zoom(*zoomed, false, window, app);
    zoomed.reset();
    cx.notify();
  }
  cx.notify();
  for (const PanelHandle& panel : removed) panel->on_removed(window, app);
}

// The last branch takes every kind not named before it and ends the zoom. A dropped payload is
// only passed on as a `DockEvent`; the trees are not touched for it.
void DockArea::on_tab_group_event(const zoda::Entity<TabGroup>& group, const TabGroupEvent& event, Window& window,
                                  Context<DockArea>& cx) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, TabGroupEvent::MovePanel>) {
          move_panel(e.panel, e.target, window, cx);
        } else if constexpr (std::is_same_v<E, TabGroupEvent::DropPayload>) {
          cx.emit(DockEvent{DockEvent::DropPayload{e.payload, e.node, e.zone}});
        } else if constexpr (std::is_same_v<E, TabGroupEvent::ClosePanel>) {
          remove_panel_id(e.panel, window, cx);
        } else if constexpr (std::is_same_v<E, TabGroupEvent::SelectTab>) {
          const NodeId node = group.read(cx.app()).node;
          std::optional<DockPlacement> region = region_of_node(node);
          // Leaves only the visitor: the emitting node is no longer in a region, so there is
          // nothing to select in.
          if (!region) return;
          if (tree_mut(*region)->set_active(node, e.index)) {
            reconcile(window, cx);
            emit_layout_changed(cx);
          }
        } else if constexpr (std::is_same_v<E, TabGroupEvent::ZoomIn>) {
          const NodeId node = group.read(cx.app()).node;
          if (zoomed == node) return;
          // The old group is released first, so two groups are not zoomed at once.
          if (zoomed) (void)drive_zoom(*zoomed, false, window, cx.app());
          // `drive_zoom` can report that the group did not take the zoom. Nothing is recorded as
          // zoomed then, and the normal layout is drawn.
          zoomed = drive_zoom(node, true, window, cx.app()) ? std::optional<NodeId>(node) : std::nullopt;
          cx.notify();
        } else {
          const NodeId node = group.read(cx.app()).node;
          // A request from a group other than the zoomed one leaves the current zoom alone.
          if (zoomed != node) return;
          (void)drive_zoom(node, false, window, cx.app());
          zoomed.reset();
          cx.notify();
        }
      },
      event.kind);
}

// Returns true only if the group exists and its own flag matches the request after the call, so
// callers learn whether the change took hold.
bool DockArea::drive_zoom(NodeId node, bool zoom, Window& window, App& app) {
  auto found = tab_groups.find(node);
  if (found == tab_groups.end()) return false;
  return found->second.entity.update(app, [&](TabGroup& g, Context<TabGroup>& gcx) {
    g.set_zoomed(zoom, window, gcx);
    return g.zoomed == zoom;
  });
}

// Moves a panel within a region or between two. An unknown panel or a target node in no region
// returns before any tree is changed, so the panel stays where it was.
void DockArea::move_panel(PanelId panel, const layout::InsertTarget& target, Window& window, Context<DockArea>& cx) {
  if (!panels.contains(panel)) return;
  const NodeId target_node = std::visit(
      [](const auto& t) {
        if constexpr (std::is_same_v<std::decay_t<decltype(t)>, layout::InsertTarget::Tabs>)
          return t.group;
        else
          return t.target;
      },
      target.where);
  const std::optional<DockPlacement> destination = region_of_node(target_node);
  if (!destination) return;
  const std::optional<DockPlacement> source = region_of_panel(panel);
  // A split insert divides space that is on screen, so the tree first takes over the measured
  // sizes. This must come before the tree is edited, while node ids still match the cached splits.
  if (std::holds_alternative<layout::InsertTarget::Split>(target.where)) adopt_measured_sizes(*destination, cx.app());

  // What the panel was last told by its old group, so the new one does not tell it again.
  std::optional<bool> remembered;
  if (source) {
    layout::NodeId holder{};
    bool found = false;
    tree_mut(*source)->root.walk([&](const PaneNode& n) {
      if (const layout::Tabs* tabs = n.as_tabs(); tabs && !found &&
          std::find(tabs->panels.begin(), tabs->panels.end(), panel) != tabs->panels.end()) {
        holder = n.id;
        found = true;
      }
    });
    // `found` is tested as well because `holder` keeps its default value when the walk finds
    // nothing.
    if (auto cached = tab_groups.find(holder); found && cached != tab_groups.end())
      remembered = cached->second.entity.read(cx.app()).tracker.state(panel);
  }

  PaneTree& dest = *tree_mut(*destination);
  bool changed = false;
  if (source && *source == *destination) {
    // Within one tree, normalizing waits until the panel is back in, so the target is looked up in
    // a tree that has not been tidied in between. The call stands to the left of `|| changed` on
    // purpose: with `changed || apply_insert(...)`, a successful detach would skip the insert.
    changed = dest.detach_panel(panel);
    changed = dest.apply_insert(panel, target) || changed;
    changed = dest.normalize_reporting() || changed;
  } else {
    if (source) {
      PaneTree& src = *tree_mut(*source);
      changed = src.detach_panel(panel);
      changed = src.normalize_reporting() || changed;
    }
    changed = dest.apply_insert(panel, target) || changed;
    changed = dest.normalize_reporting() || changed;
  }
  if (changed) {
    reconcile(window, cx);
    emit_layout_changed(cx);
  }
  // Has to follow `reconcile`, because the panel's new group may have been created only there.
  if (!remembered) return;
  std::optional<NodeId> holder;
  dest.root.walk([&](const PaneNode& n) {
    if (const layout::Tabs* tabs = n.as_tabs();
        tabs && !holder && std::find(tabs->panels.begin(), tabs->panels.end(), panel) != tabs->panels.end())
      holder = n.id;
  });
  if (!holder) return;
  if (auto cached = tab_groups.find(*holder); cached != tab_groups.end()) {
    const bool state = *remembered;
    cached->second.entity.update(cx.app(), [&](TabGroup& g, Context<TabGroup>&) { g.tracker.record(panel, state); });
  }
}

// Offers the measurements of every cached split to the tree, not just those of its region. A split
// whose container length is still zero has not been laid out and is left out.
void DockArea::adopt_measured_sizes(DockPlacement placement, const App& app) {
  PaneTree* tree = tree_mut(placement);
  if (!tree) return;
  layout::MeasuredSizes measured;
  for (const auto& [node, entry] : splits) {
    const resizable::ResizableState& st = entry.state.read(app);
    if (st.container_length() > 0) measured.emplace(node, st.sizes);
  }
  tree->adopt_measured_sizes(measured);
}

// Picks each size in turn from the measurement, the tree's own value, and the default. With
// measured sizes 300 and 0 and tree sizes 200 and unset, the result is 300 and `kUnsizedLength`:
// the measured 0 is not usable and there is no tree value to fall back on.
void DockArea::resolve_sizes(PaneNode& node, const App& app) const {
  layout::Split* split = node.as_split();
  if (!split) return;
  const std::vector<float>* measured = nullptr;
  if (auto found = splits.find(node.id); found != splits.end()) measured = &found->second.state.read(app).sizes;
  for (size_t i = 0; i < split->sizes.size(); ++i) {
    std::optional<float>& size = split->sizes[i];
    // Only sizes that can be written and read back are saved.
    auto usable = [](float v) { return v > 0 && std::isfinite(v); };
    if (measured && i < measured->size() && usable((*measured)[i]))
      size = (*measured)[i];
    else if (!(size && usable(*size)))
      size = resizable::ResizableState::kUnsizedLength;
  }
  for (PaneNode& child : split->children) resolve_sizes(child, app);
}

// Works on a copy, so sizes left unset in the live tree stay unset after a save.
PaneTree DockArea::resolved_tree(const PaneTree& tree, const App& app) const {
  PaneTree copy = tree;
  resolve_sizes(copy.root, app);
  return copy;
}

// Takes the sizes from the state after the user has dragged a handle. They also go into the cache
// entry, so the next `reconcile` sees no difference and does not push back what the state already
// holds.
void DockArea::on_split_resized(NodeId node, const zoda::Entity<resizable::ResizableState>& state,
                                Context<DockArea>& cx) {
  const resizable::ResizableState& st = state.read(cx.app());
  std::vector<std::optional<float>> sizes(st.sizes.begin(), st.sizes.end());
  const std::optional<DockPlacement> region = region_of_node(node);
  if (!region) return;
  if (tree_mut(*region)->set_sizes(node, sizes)) emit_layout_changed(cx);
  if (auto cached = splits.find(node); cached != splits.end()) cached->second.sizes = std::move(sizes);
}

}  // namespace dedo_rive::dock::dock_area
