/*
 * Keeps one selection state per window and turns its two endpoints into a snapshot for each
 * participant the selection crosses. Participants register as they paint, stamped with the current
 * frame number; endpoints are stored relative to a participant and get their window positions from
 * its latest registration, so the selection follows content that moves. At the end of a frame
 * stale registrations are dropped, the remaining participants are told what changed, and a drag
 * whose content scrolled is hit-tested again. Clear handlers and content key resolvers are foreign
 * code: they are collected or copied while the state is in use and run once its update has ended.
 */
#include "kit/base/text_selection/window_state.h"

#include <algorithm>
#include <utility>

#include "kit/base/text_selection/participant.h"
#include "kit/base/text_selection/window_state_internal.h"
#include "zoda/app/app.h"
#include "zoda/base/box.h"
#include "zoda/base/utf8.h"
#include "zoda/platform/platform.h"

namespace dedo_rive::text_selection {

using zoda::Entity;

// ---- finding the state

Entity<WindowSelectionState> WindowSelectionState::acquire(WindowId window, App& app) {
  // The registry holds weak handles, so the returned entity is what keeps the state alive. An
  // entry whose state was released counts as absent and is overwritten at the end.
  SelectionStateRegistry& registry = app.default_global<SelectionStateRegistry>();
  if (auto it = registry.states.find(window); it != registry.states.end()) {
    if (std::optional<Entity<WindowSelectionState>> live = it->second.upgrade()) return *live;
  }
  uint64_t scope = 0;
  if (app.has_global<PendingTextSelectionScopes>()) {
    auto& pending = app.global_mut<PendingTextSelectionScopes>().scopes;
    if (auto it = pending.find(window); it != pending.end()) {
      // A scope set aside for the window before it had a state is used once: it is removed here,
      // so a later state for the same window does not inherit it.
      scope = it->second;
      pending.erase(it);
    }
  }
  Entity<WindowSelectionState> state = app.new_entity<WindowSelectionState>([&](SelectionContext& cx) {
    WindowSelectionState s;
    s.scope = scope;
    s.entity_id = cx.entity_id();
    s.window_id = window;
    return s;
  });
  // A released state clears its participants, leaves the registry and runs their clear handlers
  // once the release is over.
  EntityId id = state.entity_id();
  app.new_release_listener(id, [window, id](zoda::Box& value, App& app) {
       WindowSelectionState& s = value.downcast<WindowSelectionState>();
       ClearHandlers handlers = s.reset_selection(app);
       if (SelectionStateRegistry* registry = app.has_global<SelectionStateRegistry>()
                                                  ? &app.global_mut<SelectionStateRegistry>()
                                                  : nullptr) {
         auto it = registry->states.find(window);
         // The window may have a newer state by now. Comparing the id keeps the release of the old
         // one from removing the new one's entry.
         if (it != registry->states.end() && it->second.entity_id() == id) registry->states.erase(it);
       }
       if (!handlers.empty()) {
         app.defer([handlers = std::move(handlers)](App& app) mutable {
           dispatch_clear_handlers(std::move(handlers), app);
         });
       }
     })
      .detach();
  app.default_global<SelectionStateRegistry>().states.insert_or_assign(window, state.downgrade());
  return state;
}

// Looks up without creating, so it works with a const application; a state that was released gives
// none, even while its entry remains.
std::optional<Entity<WindowSelectionState>> WindowSelectionState::existing(WindowId window, const App& app) {
  const SelectionStateRegistry* registry = app.try_global<SelectionStateRegistry>();
  if (!registry) return std::nullopt;
  auto it = registry->states.find(window);
  if (it == registry->states.end()) return std::nullopt;
  return it->second.upgrade();
}

// Decides whether the end of a frame may take the short path in `finish_frame_quietly`. A new
// field that leaves work for the end of the frame has to be counted here, or that work is skipped.
bool WindowSelectionState::is_idle() const {
  return !anchor && !focus && !pending_anchor && !dragging && !needs_rehit && !touch.handles_visible;
}

void WindowSelectionState::prune(const App&) {
  auto map = participants->borrow_mut();
  std::erase_if(*map, [](const auto& entry) { return !entry.second.participant.upgrade(); });
}

// Returns strong handles in a list of its own, so the borrow of the map is over before a caller
// updates a participant, which may reach the map again. The map is unordered, and so is the list.
std::vector<Entity<SelectableTextState>> WindowSelectionState::live_participants(const App& app) const {
  std::vector<Entity<SelectableTextState>> out;
  (void)app;
  auto map = participants->borrow();
  out.reserve(map->size());
  for (const auto& [id, entry] : *map) {
    if (std::optional<Entity<SelectableTextState>> p = entry.participant.upgrade()) out.push_back(std::move(*p));
  }
  return out;
}

// Turns an endpoint back into a window point, or none if its participant is gone or the endpoint
// never had one.
std::optional<Point<Pixels>> WindowSelectionState::resolve(const SelectionEndpoint& endpoint, const App&) const {
  if (!endpoint.participant) return std::nullopt;
  auto map = participants->borrow();
  auto it = map->find(endpoint.participant->entity_id());
  if (it == map->end() || !it->second.participant.upgrade()) return std::nullopt;
  const TextSelectionRegistration& reg = *it->second.registration;
  // A point (30, 5) in a participant at (100, 200) with offset (0, -40) gives (130, 165). After
  // scrolling on to offset (0, -60) the same endpoint gives (130, 145).
  return detail::add(detail::add(endpoint.point, reg.bounds.origin), reg.offset);
}

void WindowSelectionState::register_participant(const Entity<SelectableTextState>& participant,
                                                std::shared_ptr<TextSelectionRegistration> registration,
                                                SelectionContext& cx) {
  App& app = cx.app();
  // No prune here: a frame registers every participant, and the publish below and the frame's
  // finish drop the entries of participants that are gone.
  const EntityId id = participant.entity_id();
  bool refresh_handles = false;
  // What other participants are told depends only on the ends' participants: a participant that
  // holds neither end and registers again in its place in the paint order changes nothing, so
  // a frame of a long page publishes twice rather than once per participant.
  bool publish = true;
  {
    auto map = participants->borrow_mut();
    auto it = map->find(id);
    // The comparisons with the previous registration all have to happen before the assignment at
    // the end of this block, which replaces it and moves the new one away.
    const TextSelectionRegistration* old = it == map->end() ? nullptr : it->second.registration.get();
    if (dragging && registration->self_scroll && anchor && anchor->participant_id() == id && old &&
        (old->bounds != registration->bounds || old->offset != registration->offset)) {
      // The content moved under a pointer that may be at rest, so no mouse event will correct the
      // focus. It is only flagged here; `pending_rehit` does the hit test after the frame, when
      // the other participants have registered too.
      needs_rehit = true;
    }
    if (touch.handles_visible) {
      // The order of the tests matters: once the `has_value` results are known to be equal, a set
      // old pair means the new one is set as well and can be dereferenced.
      refresh_handles = !old || old->touch_carets.has_value() != registration->touch_carets.has_value() ||
                        (old->touch_carets && *old->touch_carets != *registration->touch_carets);
    }
    // The bounds and offset of such a participant go into the window positions that every snapshot
    // carries, so its registration is published even when its place is unchanged.
    const bool holds_an_end = (anchor && anchor->participant_id() == id) || (focus && focus->participant_id() == id);
    publish = !old || holds_an_end || old->order != registration->order || old->scope != registration->scope;
    (*map)[id] = ParticipantRegistration{participant.downgrade(), std::move(registration), frame};
  }
  // Runs after the block above because `publish_snapshots` borrows the map mutably itself.
  if (publish) publish_snapshots(app);
  if (refresh_handles) touch_changed(app);
}

// ---- snapshots

std::optional<SelectionSnapshot> WindowSelectionState::snapshot(const App& app) const {
  // The selection as a whole, or none unless it touched text and both ends still resolve.
  if (!touched_text || !anchor || !focus) return std::nullopt;
  std::optional<Point<Pixels>> a = resolve(*anchor, app);
  std::optional<Point<Pixels>> f = resolve(*focus, app);
  // Ends at the same window point select nothing, as after a press without movement.
  if (!a || !f || *a == *f) return std::nullopt;
  // The coverage is only a starting value; `publish_snapshots` sets it for each participant.
  return SelectionSnapshot{anchor->content_key, anchor->participant_id(), anchor->point,
                           focus->content_key,  focus->participant_id(),  focus->point,
                           a,                   f,                        dragging,
                           SnapshotCoverage::Both};
}

// Works in two phases: what each participant should hold is decided under the borrow of the map,
// and the participants are updated after it has ended, since their updates may lead back to the
// map.
void WindowSelectionState::publish_snapshots(App& app) {
  const std::optional<SelectionSnapshot> window_snapshot = snapshot(app);
  const std::optional<EntityId> anchor_id = anchor ? anchor->participant_id() : std::nullopt;
  const std::optional<EntityId> focus_id = focus ? focus->participant_id() : std::nullopt;
  // With both ends in one participant, only that one gets a snapshot, even if another has the same
  // paint order.
  const std::optional<EntityId> single = anchor_id && focus_id && *anchor_id == *focus_id ? anchor_id : std::nullopt;

  struct Decision {
    Entity<SelectableTextState> participant;
    std::optional<SelectionSnapshot> snapshot;
  };
  std::vector<Decision> decisions;
  {
    // One pass: the entries of participants that are gone are dropped on the way.
    auto map = participants->borrow_mut();
    decisions.reserve(map->size());
    // These stay empty when there is no window snapshot, and then each participant is decided to
    // hold none, which is how an ended selection is withdrawn.
    std::optional<uint64_t> anchor_order;
    std::optional<uint64_t> focus_order;
    if (window_snapshot && anchor_id && focus_id) {
      if (auto it = map->find(*anchor_id); it != map->end()) anchor_order = it->second.registration->order;
      if (auto it = map->find(*focus_id); it != map->end()) focus_order = it->second.registration->order;
    }
    for (auto it = map->begin(); it != map->end();) {
      const EntityId id = it->first;
      const ParticipantRegistration& entry = it->second;
      std::optional<Entity<SelectableTextState>> strong = entry.participant.upgrade();
      if (!strong) {
        it = map->erase(it);
        continue;
      }
      ++it;
      std::optional<SelectionSnapshot> decided;
      const uint64_t order = entry.registration->order;
      if (entry.registration->scope == scope && anchor_order && focus_order) {
        const uint64_t low = std::min(*anchor_order, *focus_order);
        const uint64_t high = std::max(*anchor_order, *focus_order);
        // With the anchor at order 2 and the focus at order 7, the anchor's participant gets
        // First, the focus's Last, one at order 4 Middle and one at order 9 nothing. A selection
        // dragged upwards swaps First and Last.
        const bool in_range = (low <= order && order <= high) || id == *anchor_id || id == *focus_id;
        if (in_range && (!single || *single == id)) {
          decided = window_snapshot;
          if (single) {
            decided->coverage = SnapshotCoverage::Both;
          } else if (id == *anchor_id) {
            decided->coverage = *focus_order > *anchor_order ? SnapshotCoverage::First : SnapshotCoverage::Last;
          } else if (id == *focus_id) {
            // `<=` here mirrors the strict `>` above: if two different participants share an
            // order, the focus gets First and the anchor Last, never the same part twice.
            decided->coverage = *focus_order <= *anchor_order ? SnapshotCoverage::First : SnapshotCoverage::Last;
          } else {
            decided->coverage = SnapshotCoverage::Middle;
          }
        }
      }
      decisions.push_back({std::move(*strong), std::move(decided)});
    }
  }
  for (Decision& d : decisions) {
    // Makes repeated calls cheap: a participant whose snapshot is unchanged is not updated.
    if (d.participant.read(app).snapshot == d.snapshot) continue;
    d.participant.update(app, [&](SelectableTextState& p, zoda::Context<SelectableTextState>& pcx) {
      p.publish(std::move(d.snapshot), pcx);
    });
  }
}

// ---- frames

bool WindowSelectionState::finish_frame_quietly(const App& app) const {
  // The short end of a frame for a window without a selection, done without an update of the
  // state. On false nothing has been changed, and the caller goes on to `finish_frame`.
  if (!is_idle()) return false;
  {
    auto map = participants->borrow();
    for (const auto& [id, entry] : *map) {
      if (!detail::is_stale(entry, frame, app)) continue;
      std::optional<Entity<SelectableTextState>> p = entry.participant.upgrade();
      // A stale participant that still shows a selection has to be cleared, which needs the full
      // path. That is why this check is finished before anything is erased.
      if (p && (p->read(app).snapshot || p->read(app).local_selection)) return false;
    }
  }
  {
    auto map = participants->borrow_mut();
    std::erase_if(*map, [&](const auto& entry) {
      return detail::is_stale(entry.second, frame, app) || !entry.second.participant.upgrade();
    });
  }
  finish_scheduled = false;
  ++frame;
  return true;
}

ClearHandlers WindowSelectionState::finish_frame(App& app) {
  finish_scheduled = false;
  std::vector<Entity<SelectableTextState>> dropped;
  {
    auto map = participants->borrow_mut();
    for (auto it = map->begin(); it != map->end();) {
      if (!detail::is_stale(it->second, frame, app)) {
        ++it;
        continue;
      }
      // The strong handle keeps the participant alive for the clearing below, after its entry has
      // left the map.
      if (std::optional<Entity<SelectableTextState>> p = it->second.participant.upgrade()) {
        const SelectableTextState& ps = p->read(app);
        if (ps.snapshot || ps.local_selection) dropped.push_back(std::move(*p));
      }
      it = map->erase(it);
    }
  }
  ClearHandlers handlers = clear_participants(dropped, app);
  // Comes after the removal: if a dropped participant held an end, that end no longer resolves and
  // the others lose their snapshots here.
  publish_snapshots(app);
  // Advanced last, because staleness above is judged against the number that this frame's
  // registrations were stamped with.
  ++frame;
  return handlers;
}

bool WindowSelectionState::pending_rehit(Window& window, SelectionContext& cx) {
  // Cleared even when the drag is already over; a flag left set would keep `is_idle` false.
  const bool was = std::exchange(needs_rehit, false);
  if (!was || !dragging) return false;
  Point<Pixels> at = window.mouse_position();
  // The same shift as in `update_edge_drag`, so the focus follows the caret rather than the
  // finger.
  if (touch.dragged_edge) at = detail::add(at, touch.grab_offset);
  update_in_window(&window, cx, at);
  return true;
}

// Clears the participants but only collects their handlers. The caller has to pass them to
// `dispatch_clear_handlers` once the state's update has ended.
ClearHandlers WindowSelectionState::clear_participants(const std::vector<Entity<SelectableTextState>>& list,
                                                       App& app) {
  ClearHandlers handlers;
  for (const Entity<SelectableTextState>& p : list) {
    ClearHandler handler = p.update(
        app, [](SelectableTextState& s, zoda::Context<SelectableTextState>& pcx) { return s.clear(pcx); });
    if (handler) handlers.push_back(std::move(handler));
  }
  return handlers;
}

ClearHandlers WindowSelectionState::reset_selection(App& app) {
  stop_anchor_auto_scroll(app);
  anchor.reset();
  focus.reset();
  pending_anchor.reset();
  dragging = false;
  touched_text = false;
  drag_pointer.reset();
  const bool had_handles = touch.handles_visible;
  touch.participant_handle_hit_areas.clear();
  touch.handles_visible = false;
  touch.handles_settled = false;
  touch.dragged_edge.reset();
  touch.cached_handles.reset();
  // Has to come before the participants are cleared, as it picks its receivers by the snapshots
  // they still hold.
  if (had_handles) touch_changed(app);
  prune(app);
  return clear_participants(live_participants(app), app);
}

ClearHandlers WindowSelectionState::clear_state(SelectionContext& cx) { return reset_selection(cx.app()); }

void WindowSelectionState::resolve_content_keys(const Entity<WindowSelectionState>& state, App& app) {
  std::optional<std::pair<ContentKeyResolver, Point<Pixels>>> anchor_pending;
  std::optional<std::pair<ContentKeyResolver, Point<Pixels>>> focus_pending;
  {
    const WindowSelectionState& s = state.read(app);
    if (s.anchor) anchor_pending = s.anchor->pending_key;
    if (s.focus) focus_pending = s.focus->pending_key;
    // A state that is not idle goes on even without a pending key, so the publish at the end still
    // takes place.
    if (!anchor_pending && !focus_pending && s.is_idle()) return;
  }
  // Resolvers may read other entities, so they run outside the state's update.
  auto run = [&](const std::optional<std::pair<ContentKeyResolver, Point<Pixels>>>& pending)
      -> std::optional<TextSelectionContentKey> {
    if (!pending || !pending->first) return std::nullopt;
    return (*pending->first)(pending->second, app);
  };
  const std::optional<TextSelectionContentKey> anchor_key = run(anchor_pending);
  const std::optional<TextSelectionContentKey> focus_key = run(focus_pending);
  update_selection(state, app, [&](WindowSelectionState& s, SelectionContext& cx) {
    // The ends are tested again since the resolvers ran in between. A resolver that gave no key
    // leaves `pending_key` in place, to be tried on the next call.
    if (s.anchor && anchor_key) {
      s.anchor->content_key = anchor_key;
      s.anchor->pending_key.reset();
    }
    if (s.focus && focus_key) {
      s.focus->content_key = focus_key;
      s.focus->pending_key.reset();
    }
    s.publish_snapshots(cx.app());
  });
}

void WindowSelectionState::finish_frame_deferred(const zoda::WeakEntity<WindowSelectionState>& weak, Window& window,
                                                 App& app) {
  // The handle is weak because the state may be released between the scheduling and this call.
  std::optional<Entity<WindowSelectionState>> state = weak.upgrade();
  if (!state) return;
  if (state->read(app).finish_frame_quietly(app)) return;
  ClearHandlers handlers =
      update_selection(*state, app, [](WindowSelectionState& s, SelectionContext& cx) { return s.finish_frame(cx.app()); });
  dispatch_clear_handlers(std::move(handlers), app);
  // A separate update after the handlers have run, so the hit test sees the map without the stale
  // registrations.
  const bool rehit = update_selection(
      *state, app, [&](WindowSelectionState& s, SelectionContext& cx) { return s.pending_rehit(window, cx); });
  if (rehit) resolve_content_keys(*state, app);
  // The gesture that ended is painted now: its text becomes the primary selection.
  if (state->read(app).primary_pending) {
    // Reset before the text is collected and in an update of its own, so the state is free again
    // when `selected_text` runs with the application.
    update_selection(*state, app, [](WindowSelectionState& s, SelectionContext&) { s.primary_pending = false; });
    std::string text = TextSelection::selected_text(window, app);
    std::string_view trimmed = zoda::utf8::trim_white_space(text);
    // A selection of nothing but white space leaves the primary selection as it was.
    if (!trimmed.empty()) app.write_to_primary(zoda::platform::ClipboardItem::new_string(std::string(trimmed)));
  }
}

void dispatch_clear_handlers(ClearHandlers handlers, App& app) {
  for (ClearHandler& handler : handlers) {
    if (handler) (*handler)(app);
    // Releases what the handler captured before the next one runs, not when the whole list goes.
    handler.reset();
  }
}

}  // namespace dedo_rive::text_selection
