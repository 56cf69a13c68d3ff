/*
 * Holds the panels and active tab of one tab group, and turns clicks, drags and drops into state
 * changes and events. The list of panels comes in through `sync_from_tree`; closing, moving and
 * dropping only emit events and leave that list as it is. Panels learn that they became active or
 * inactive in a later turn, when `schedule_active_sync` has `reconcile_active` work out the
 * changes. Drag moves keep the drop indicator up to date and a drop uses it up. `context` gathers
 * all this into a snapshot whose callbacks lead back into the group.
 */
#include "kit/base/dock/tab_group.h"

#include <algorithm>

#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/app/context.h"
#include "zoda/async/async.h"
#include "zoda/elements/interactivity.h"
#include "zoda/window/window.h"

namespace dedo_rive::dock::tab_group {

namespace {

// The area a zone covers, relative to the content's origin.
Bounds<Pixels> zone_rect(DropZone zone, zoda::Size<Pixels> size) {
  // The area shown is half the content although the pointer bands are only 35 % wide, so it is
  // larger than the band that selects it. For a content of 400 by 300, Right gives x 200, width
  // 200 and the full height of 300.
  const float w = size.width.value, h = size.height.value;
  auto rect = [](float x, float y, float width, float height) {
    return Bounds<Pixels>{{zoda::px(x), zoda::px(y)}, {zoda::px(width), zoda::px(height)}};
  };
  switch (zone) {
    case DropZone::Top: return rect(0, 0, w, 0.5f * h);
    case DropZone::Bottom: return rect(0, 0.5f * h, w, 0.5f * h);
    case DropZone::Left: return rect(0, 0, 0.5f * w, h);
    case DropZone::Right: return rect(0.5f * w, 0, 0.5f * w, h);
    case DropZone::Center: break;
  }
  return rect(0, 0, w, h);
}

// Which band of an extent a coordinate falls in: -1 before its 35 % line, 1 after its 65 % line,
// 0 between them or on either. Compared as (p - origin) * 20 against 7 and 13 times the extent, in
// doubles, where every step is exact: 0.35f and 0.65f are not, and a pointer on a line would fall
// on either side of it by the width.
int band_of(float p, float origin, float extent) {
  // With origin 100 and extent 200 the lower limit is 7 * 200 = 1400: a pointer at 169 gives 1380
  // and falls before the line, one at 170 gives exactly 1400 and counts as the middle.
  const double at = (double(p) - double(origin)) * 20.0;
  if (at < 7.0 * double(extent)) return -1;
  if (at > 13.0 * double(extent)) return 1;
  return 0;
}

// Corners belong to the left and right bands; a pointer on a 35 % or 65 % line to the middle.
DropZone zone_at(const Bounds<Pixels>& b, zoda::Point<Pixels> p) {
  // The vertical band is asked only when the horizontal one is the middle. In bounds of 200 by 100
  // at the origin, the point (100, 10) gives 2000 across, between 1400 and 2600, then 200 down,
  // below 700: the zone is Top.
  if (int x = band_of(p.x.value, b.origin.x.value, b.size.width.value); x != 0)
    return x < 0 ? DropZone::Left : DropZone::Right;
  if (int y = band_of(p.y.value, b.origin.y.value, b.size.height.value); y != 0)
    return y < 0 ? DropZone::Top : DropZone::Bottom;
  return DropZone::Center;
}

zoda::Point<Pixels> minus(zoda::Point<Pixels> a, zoda::Point<Pixels> b) { return {a.x - b.x, a.y - b.y}; }

// Runs `call(window, app)` in a later turn of the group's window; nothing when the window is gone.
template <class F>
void in_later_turn(Window& window, Context<TabGroup>& cx, F call) {
  cx.spawn_in(window, [call = std::move(call)](zoda::WeakEntity<TabGroup>,
                                               zoda::AsyncWindowContext acx) mutable -> zoda::Async<void> {
      (void)acx.update_window([&](Window& w, App& app) { call(w, app); });
      co_return;
    }).detach();
}

}  // namespace

// An index past the end gives no drag. The group's node goes along so that the drop can tell a tab
// of its own from one of another group.
std::optional<DragPanel> TabGroupContext::drag_panel(size_t index) const {
  if (index >= panels.size()) return std::nullopt;
  return DragPanel::make(panels[index]->panel_id(), node);
}

// The group keeps a weak handle to itself for its callbacks and for the panels added to it, so
// neither keeps the group alive.
TabGroup::TabGroup(NodeId node, zoda::FocusHandle focus, zoda::WeakEntity<TabGroup> self)
    : focus(std::move(focus)), weak_self(std::move(self)), renderer(std::make_shared<BareTabGroup>()), node(node) {}

TabGroup TabGroup::make(NodeId node, Window&, Context<TabGroup>& cx) {
  return TabGroup(node, cx.app().focus_handle(), cx.weak_entity());
}

void TabGroup::set_flags(Flags flags, Window& window, Context<TabGroup>& cx) {
  if (flags == this->flags()) return;
  // Compared before the assignment below overwrites the old value. Of these flags only `collapsed`
  // bears on which panel `reconcile_active` takes as active, so only its change needs a sync.
  const bool collapse_changed = flags.collapsed != collapsed;
  sole = flags.sole;
  locked = flags.locked;
  collapsed = flags.collapsed;
  synced = flags.synced;
  if (collapse_changed) schedule_active_sync(window, cx);
  cx.notify();
}

void TabGroup::sync_from_tree(std::vector<PanelHandle> list, size_t index, Window& window, Context<TabGroup>& cx) {
  auto same_id = [](const PanelHandle& a, const PanelHandle& b) { return a->panel_id() == b->panel_id(); };
  // Mostly the tree holds the panels the group has: then none is new to it.
  if (!std::equal(list.begin(), list.end(), panels.begin(), panels.end(), same_id)) {
    // Sorted ids make each lookup a binary search. This runs while `panels` is still the old list,
    // since afterwards new panels could not be told from old ones; a panel hearing `on_added_to`
    // therefore finds the group not yet updated.
    std::vector<PanelId> known;
    known.reserve(panels.size());
    for (const PanelHandle& p : panels) known.push_back(p->panel_id());
    std::sort(known.begin(), known.end());
    for (const PanelHandle& p : list)
      if (!std::binary_search(known.begin(), known.end(), p->panel_id())) p->on_added_to(weak_self, window, cx.app());
  }
  panels = std::move(list);
  // The tree's index may lie past the end: with three panels an index of 7 becomes 2, and an empty
  // list gives 0.
  active_index = panels.empty() ? 0 : std::min(index, panels.size() - 1);
  // Scheduled even when the panels are the same, because the index may have moved.
  schedule_active_sync(window, cx);
  cx.notify();
}

// Falls back to the first visible panel when the active tab is hidden, without changing
// `active_index`, so the chosen tab returns once it is visible again.
std::optional<PanelHandle> TabGroup::visible_active_panel(const App& app) const {
  if (active_index < panels.size() && panels[active_index]->visible(app)) return panels[active_index];
  for (const PanelHandle& p : panels)
    if (p->visible(app)) return p;
  return std::nullopt;
}

// The group's own handle serves only when no panel is visible.
zoda::FocusHandle TabGroup::focus_handle(const App& app) const {
  if (std::optional<PanelHandle> active = visible_active_panel(app)) return (*active)->focus_handle(app);
  return focus;
}

void TabGroup::select_tab(size_t index, Window& window, Context<TabGroup>& cx) {
  // Choosing the tab that is already active does nothing at all: no focus change and no event.
  if (index >= panels.size() || index == active_index) return;
  active_index = index;
  // Asked after the index is set, so focus goes to the new tab, or to the first visible panel if
  // the new tab is hidden.
  if (std::optional<PanelHandle> active = visible_active_panel(cx.app())) window.focus((*active)->focus_handle(cx.app()));
  schedule_active_sync(window, cx);
  cx.emit(TabGroupEvent{TabGroupEvent::SelectTab{index}});
  cx.notify();
}

void TabGroup::set_zoomed(bool zoom, Window& window, Context<TabGroup>& cx) {
  if (zoom == zoomed) return;
  std::optional<PanelHandle> active = visible_active_panel(cx.app());
  if (zoom) {
    // Zooming in needs a visible panel that allows it; zooming out has no such condition, so a
    // group can leave zoom even with nothing visible.
    if (!active || !(*active)->zoomable(cx.app())) return;
    zoomed = true;
    cx.emit(TabGroupEvent{TabGroupEvent::ZoomIn{}});
  } else {
    zoomed = false;
    cx.emit(TabGroupEvent{TabGroupEvent::ZoomOut{}});
  }
  // The panel is fixed now and told in a later turn, so a tab change in between does not redirect
  // the call to another panel.
  if (active) {
    in_later_turn(window, cx, [panel = *active, zoom](Window& w, App& app) { panel->set_zoomed(zoom, w, app); });
  }
  cx.notify();
}

size_t TabGroup::visible_count(const App& app) const {
  return static_cast<size_t>(std::count_if(panels.begin(), panels.end(), [&](const PanelHandle& p) { return p->visible(app); }));
}

// The checks closing shares with closability: synchronised, unlocked, not zoomed, and a sole
// group keeps its last visible panel.
bool TabGroup::allows_closing(const App& app) const {
  if (!synced || locked || zoomed) return false;
  // Hidden panels do not count: a sole group with one visible and two hidden panels has a count of
  // 1 and may not close any.
  return !sole || visible_count(app) >= 2;
}

// Answers for the panel shown now, while `close_panel` asks the panel it is given, which may be
// another tab.
bool TabGroup::is_closable(const App& app) const {
  if (!allows_closing(app)) return false;
  std::optional<PanelHandle> active = visible_active_panel(app);
  return active && (*active)->closable(app);
}

// Checks everything again, since a callback may arrive after the group's state has changed. The
// panel stays in `panels` here; an id the group does not hold is ignored.
void TabGroup::close_panel(PanelId panel, Window&, Context<TabGroup>& cx) {
  if (!allows_closing(cx.app())) return;
  auto found = std::find_if(panels.begin(), panels.end(), [&](const PanelHandle& p) { return p->panel_id() == panel; });
  if (found == panels.end() || !(*found)->closable(cx.app())) return;
  cx.emit(TabGroupEvent{TabGroupEvent::ClosePanel{panel}});
  cx.notify();
}

TabGroupContext TabGroup::context(const App& app) const {
  TabGroupContext c;
  c.panels = panels;
  c.indicator = indicator;
  // Clears the zone in the copy only, so a zone left over from a drag that ended elsewhere is not
  // shown.
  if (!app.active_drag()) c.indicator.zone.reset();
  // The callbacks hold the group weakly and drop the result of the update, so a snapshot that
  // outlives its group can still be called, to no effect.
  c.callbacks.select_tab = zoda::make_rc<zoda::Callback<void(size_t, Window&, App&)>>(
      [weak = weak_self](size_t index, Window& w, App& a) {
        (void)weak.update(a, [&](TabGroup& g, Context<TabGroup>& cx) { g.select_tab(index, w, cx); });
      });
  c.callbacks.close = zoda::make_rc<zoda::Callback<void(PanelId, Window&, App&)>>(
      [weak = weak_self](PanelId panel, Window& w, App& a) {
        (void)weak.update(a, [&](TabGroup& g, Context<TabGroup>& cx) { g.close_panel(panel, w, cx); });
      });
  c.callbacks.toggle_zoom = zoda::make_rc<zoda::Callback<void(Window&, App&)>>([weak = weak_self](Window& w, App& a) {
    (void)weak.update(a, [&](TabGroup& g, Context<TabGroup>& cx) { g.toggle_zoom(w, cx); });
  });
  c.callbacks.drop_panel =
      zoda::make_rc<zoda::Callback<void(const DragPanel&, std::optional<size_t>, bool, Window&, App&)>>(
          [weak = weak_self](const DragPanel& drag, std::optional<size_t> index, bool activate, Window&, App& a) {
            (void)weak.update(a, [&](TabGroup& g, Context<TabGroup>& cx) { g.drop_panel(drag, index, activate, cx); });
          });
  c.callbacks.drop_payload = zoda::make_rc<zoda::Callback<void(AnyDrag, DropZone, Window&, App&)>>(
      [weak = weak_self](AnyDrag payload, DropZone zone, Window&, App& a) {
        (void)weak.update(a, [&](TabGroup& g, Context<TabGroup>& cx) { g.drop_payload(std::move(payload), zone, cx); });
      });
  c.node = node;
  c.active_panel = visible_active_panel(app);
  c.active_index = active_index;
  c.sole = sole;
  c.locked = locked;
  c.collapsed = collapsed;
  c.synced = synced;
  c.zoomed = zoomed;
  // A sole group must keep a visible panel, so its tab can be dragged only when more than one is
  // visible. Dropping onto it has no such limit.
  c.draggable = !locked && !zoomed && (!sole || visible_count(app) > 1);
  c.droppable = !locked && !zoomed;
  c.closable = is_closable(app);
  return c;
}

void TabGroup::schedule_active_sync(Window& window, Context<TabGroup>& cx) {
  // Several requests before the task runs share one task. It reads the state when it runs, so
  // panels hear of the final outcome and not of the steps between.
  if (active_sync_pending) return;
  active_sync_pending = true;
  cx.spawn_in(window, [](zoda::WeakEntity<TabGroup> self, zoda::AsyncWindowContext acx) -> zoda::Async<void> {
      (void)acx.update_window([&](Window& w, App& app) {
        zoda::Result<std::vector<std::pair<PanelHandle, bool>>> changes =
            self.update(app, [](TabGroup& group, Context<TabGroup>&) { return group.reconcile_active(); });
        if (!changes) return;
        // Outside the group's update: a panel may read its group.
        for (const auto& [panel, state] : *changes) panel->set_active(state, w, app);
      });
      co_return;
    }).detach();
}

std::vector<std::pair<PanelHandle, bool>> TabGroup::reconcile_active() {
  // Cleared first, so a request made while the panels are being told starts a new task instead of
  // being lost.
  active_sync_pending = false;
  std::vector<PanelId> ids;
  ids.reserve(panels.size());
  for (const PanelHandle& p : panels) ids.push_back(p->panel_id());
  std::optional<PanelId> active;
  // A collapsed group has no active panel; expanding it makes the tab at `active_index` active
  // again.
  if (!collapsed && active_index < ids.size()) active = ids[active_index];
  std::vector<std::pair<PanelHandle, bool>> out;
  for (const auto& [id, state] : tracker.reconcile(ids, active)) {
    auto found = std::find(ids.begin(), ids.end(), id);
    // `ids` runs parallel to `panels`, so the position of an id there picks its handle.
    out.emplace_back(panels[static_cast<size_t>(found - ids.begin())], state);
  }
  return out;
}

void TabGroup::drag_over(Bounds<Pixels> bounds, zoda::Point<Pixels> pointer, uint64_t drag_id,
                         std::optional<Bounds<Pixels>> ghost, Context<TabGroup>& cx) {
  if (!bounds.contains(pointer)) {
    // Redraws only on the move that leaves the content; later moves outside find no zone and cost
    // nothing.
    if (std::exchange(indicator.zone, std::nullopt)) cx.notify();
    return;
  }
  const DropZone zone = zone_at(bounds, pointer);
  const Bounds<Pixels> to = zone_rect(zone, bounds.size);
  // A tab drag starts from the dragged tab's ghost; a generic one from the zone itself.
  Bounds<Pixels> start = to;
  // The ghost is in window coordinates and the indicator in those of the content: a ghost at (140,
  // 75) over bounds starting at (100, 50) starts at (40, 25).
  if (ghost) start = {minus(ghost->origin, bounds.origin), ghost->size};
  // The three cases decide where the indicator moves from: a first appearance starts at generation
  // 0, a different drag restarts from its own start, and a new zone continues from the previous
  // target. Within the same zone `from` and the generation stay, so pointer moves do not restart
  // the movement.
  if (!indicator.zone) {
    indicator.generation = 0;
    indicator.from = start;
  } else if (indicator.drag_id != drag_id) {
    ++indicator.generation;
    indicator.from = start;
  } else if (*indicator.zone != zone) {
    // Must come before `to` is overwritten below, as the old target is the new starting point.
    indicator.from = indicator.to;
    ++indicator.generation;
  }
  indicator.bounds = bounds;
  indicator.to = to;
  indicator.drag_id = drag_id;
  indicator.zone = zone;
  cx.notify();
}

void TabGroup::on_panel_drag_move(const zoda::element::interactivity::DragMoveEvent<DragPanel>& event, Window&,
                                  Context<TabGroup>& cx) {
  const DragPanel& drag = event.dragged_value;
  const zoda::Point<Pixels> pointer = event.event.position;
  // Taking the grab offset from the pointer gives the top left corner of the dragged tab: pointer
  // (150, 80) with offset (10, 5) gives (140, 75).
  const Bounds<Pixels> ghost{minus(pointer, *drag.grab_offset), *drag.tab_size};
  drag_over(event.bounds, pointer, drag.drag_id, ghost, cx);
}

void TabGroup::on_item_drag_move(const zoda::element::interactivity::DragMoveEvent<AnyDrag>& event, Window&,
                                 Context<TabGroup>& cx) {
  // Payload drags all pass id 0 and no ghost, so their indicator first appears in place on the
  // zone.
  drag_over(event.bounds, event.event.position, 0, std::nullopt, cx);
}

void TabGroup::drop_panel(const DragPanel& drag, std::optional<size_t> index, bool activate, Context<TabGroup>& cx) {
  // Taken and cleared before anything is decided, so the indicator goes away even when the drop
  // moves nothing.
  const std::optional<DropZone> zone = std::exchange(indicator.zone, std::nullopt);
  const bool from_here = drag.from == node;
  auto move = [&](InsertTarget target) {
    cx.emit(TabGroupEvent{TabGroupEvent::MovePanel{std::move(target), drag.panel, drag.from}});
  };
  // A tab index outranks the zone; without a zone the drop counts as one in the centre.
  if (index) {
    // Onto a tab: a reorder when the tab comes from this group.
    move(InsertTarget::tabs(node, index, activate));
  } else if (!zone || *zone == DropZone::Center) {
    // A tab dropped in the centre of its own group is already there, so no event is sent.
    if (!from_here) move(InsertTarget::tabs(node, std::nullopt, activate));
  } else if (!from_here || panels.size() > 1) {
    // Splitting a group with its own tab needs another panel to stay behind: with a single panel
    // the test is 1 > 1 and nothing moves. A tab from another group may always split this one.
    move(InsertTarget::split(node, *zone));
  }
  cx.notify();
}

void TabGroup::drop_payload(AnyDrag payload, std::optional<DropZone> zone, Context<TabGroup>& cx) {
  const std::optional<DropZone> stored = std::exchange(indicator.zone, std::nullopt);
  // A zone given by the caller wins over the stored one, which is cleared all the same; with
  // neither, the payload goes to the centre.
  const DropZone where = zone ? *zone : stored.value_or(DropZone::Center);
  cx.emit(TabGroupEvent{TabGroupEvent::DropPayload{std::move(payload), node, where}});
  cx.notify();
}

}  // namespace dedo_rive::dock::tab_group
