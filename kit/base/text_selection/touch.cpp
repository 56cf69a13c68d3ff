// Touch selection handles on the window selection: which participant paints which handle and
// where, dragging one edge while the other stays, and telling participants to repaint.
#include <utility>

#include "kit/base/text_selection/participant.h"
#include "kit/base/text_selection/window_state.h"
#include "kit/base/text_selection/window_state_internal.h"
#include "zoda/app/app.h"

namespace dedo_rive::text_selection {

using zoda::Entity;

namespace {

// A caret is visible in its participant when it overlaps the hitbox vertically and its x lies
// within it.
bool ts_caret_visible(const Bounds<Pixels>& caret, const Bounds<Pixels>& hitbox) {
  // The vertical test is strict and the horizontal one inclusive. In a hitbox spanning y 0 to 50,
  // a caret spanning y 50 to 70 only touches the edge and is hidden, while a caret whose x equals
  // the right edge still counts, as it can after the last character of a full row.
  return hitbox.origin.y < caret.bottom() && caret.origin.y < hitbox.bottom() && hitbox.origin.x <= caret.origin.x &&
         caret.origin.x <= hitbox.right();
}

Point<Pixels> ts_centre(const Bounds<Pixels>& b) {
  return {b.origin.x + b.size.width * 0.5f, b.origin.y + b.size.height * 0.5f};
}

}  // namespace

// The receivers are picked now, by who holds a snapshot at the time of the call, but told in a
// deferred callback. Callers therefore have to mind the order: after a change of selection,
// publish first; before clearing participants, call this while their snapshots are still in place.
// The weak handles keep the deferral from prolonging a participant's life.
void WindowSelectionState::touch_changed(App& app) {
  std::vector<zoda::WeakEntity<SelectableTextState>> holders;
  for (const Entity<SelectableTextState>& p : live_participants(app)) {
    if (p.read(app).snapshot) holders.push_back(p.downgrade());
  }
  app.defer([holders = std::move(holders), id = entity_id](App& app) {
    for (const zoda::WeakEntity<SelectableTextState>& p : holders) {
      (void)p.update(app, [](SelectableTextState&, zoda::Context<SelectableTextState>& pcx) {
        pcx.emit(TextSelectionEvent{TextSelectionEvent::Kind::TouchChanged, std::nullopt, std::nullopt});
      });
    }
    app.notify(id);
  });
}

// Joins the carets that single participants registered into one pair for the window: the start
// caret of the lowest paint order and the end caret of the highest. With carets registered at
// orders 3, 5 and 8, the start comes from 3 and the end from 8; with one participant, both come
// from it.
std::optional<TouchSelectionHandles> WindowSelectionState::touch_selection(const App& app) {
  if (!touch.handles_visible) return std::nullopt;
  const ParticipantRegistration* first = nullptr;
  const ParticipantRegistration* last = nullptr;
  std::optional<TouchSelectionHandles> found;
  {
    auto map = participants->borrow();
    for (const auto& [id, entry] : *map) {
      const TextSelectionRegistration& reg = *entry.registration;
      if (reg.scope != scope || !reg.touch_carets || !entry.participant.upgrade()) continue;
      if (!first || reg.order < first->registration->order) first = &entry;
      if (!last || reg.order > last->registration->order) last = &entry;
    }
    if (first && last) {
      const TextSelectionRegistration& f = *first->registration;
      const TextSelectionRegistration& l = *last->registration;
      found = TouchSelectionHandles{f.touch_carets->first, l.touch_carets->second, touch.dragged_edge,
                                    ts_caret_visible(f.touch_carets->first, f.hitbox.bounds),
                                    ts_caret_visible(l.touch_carets->second, l.hitbox.bounds)};
    }
  }
  (void)app;
  if (found) {
    // Refreshed on each success, so the fallback below has the last carets that were really
    // registered.
    touch.cached_handles = found;
    return found;
  }
  // The participants holding the carets did not register this frame: keep the handles in place
  // while one is dragged.
  if (touch.dragged_edge && touch.cached_handles) {
    TouchSelectionHandles cached = *touch.cached_handles;
    // The edge can swap during a drag after the carets were cached, so the cached copy takes the
    // current one.
    cached.dragged_edge = touch.dragged_edge;
    return cached;
  }
  return std::nullopt;
}

// The per-participant side of `touch_selection`: a participant paints the start handle if no live
// one with carets in this scope comes before it in paint order, and the end handle if none comes
// after. One in the middle of a long selection gets an empty list.
std::vector<TouchHandle> WindowSelectionState::touch_handles_of(EntityId participant, const App&) const {
  std::vector<TouchHandle> out;
  if (!touch.handles_visible) return out;
  auto map = participants->borrow();
  auto it = map->find(participant);
  if (it == map->end()) return out;
  const TextSelectionRegistration& own = *it->second.registration;
  // Equal carets enclose nothing, so there is no edge to drag.
  if (!own.touch_carets || own.touch_carets->first == own.touch_carets->second) return out;
  bool is_first = true;
  bool is_last = true;
  for (const auto& [id, entry] : *map) {
    if (id == participant) continue;
    const TextSelectionRegistration& reg = *entry.registration;
    if (reg.scope != scope || !reg.touch_carets || !entry.participant.upgrade()) continue;
    if (reg.order < own.order) is_first = false;
    if (reg.order > own.order) is_last = false;
  }
  if (is_first && ts_caret_visible(own.touch_carets->first, own.hitbox.bounds)) {
    out.push_back({SelectionEdge::Start, own.touch_carets->first});
  }
  if (is_last && ts_caret_visible(own.touch_carets->second, own.hitbox.bounds)) {
    out.push_back({SelectionEdge::End, own.touch_carets->second});
  }
  return out;
}

// Restarts the selection as a drag between two new endpoints: the caret opposite `edge` becomes
// the anchor and the dragged one the focus, whichever was which before. Does nothing when there
// are no handles to take hold of.
void WindowSelectionState::begin_edge_drag(SelectionEdge edge, Window* window, SelectionContext& cx,
                                           Point<Pixels> touch_point) {
  App& app = cx.app();
  // Copied before the press is prepared for; the fixed point, the grab offset and the cache below
  // all come from this copy.
  std::optional<TouchSelectionHandles> handles = touch_selection(app);
  if (!handles) return;
  dispatch_clear_handlers(prepare_for_mouse_down(false, cx), app);
  // The fixed end steps 1 px inside the first or last selected character.
  const Bounds<Pixels>& start = handles->start;
  const Bounds<Pixels>& end_caret = handles->end;
  // Half the caret's height puts the point in the middle of its row rather than on the border
  // between two rows. A start caret at x 40, y 100 and 20 high gives (41, 110); an end caret at x
  // 90 in the same row gives (89, 110).
  const Point<Pixels> fixed =
      edge == SelectionEdge::End
          ? Point<Pixels>{start.origin.x + zoda::px(1), start.origin.y + start.size.height * 0.5f}
          : Point<Pixels>{end_caret.origin.x - zoda::px(1), end_caret.origin.y + end_caret.size.height * 0.5f};
  const Bounds<Pixels>& dragged = edge == SelectionEdge::End ? end_caret : start;
  // Keeps the caret from jumping to the finger. With the caret's centre at (90, 110) and the touch
  // at (94, 130) the offset is (-4, -20), so a later touch at (104, 130) selects up to (100, 110).
  touch.grab_offset = detail::sub(ts_centre(dragged), touch_point);
  anchor = endpoint(nullptr, app, fixed);
  focus = endpoint(window, app, detail::add(touch_point, touch.grab_offset));
  // Without this flag `snapshot` reports no selection at all.
  touched_text = anchor->on_text || focus->on_text;
  dragging = true;
  touch.handles_visible = true;
  touch.handles_settled = false;
  touch.dragged_edge = edge;
  touch.cached_handles = handles;
  // Publishing comes after `dragging` is set, because snapshots carry that flag, and before
  // `touch_changed`, which only tells participants that hold a snapshot.
  publish_snapshots(app);
  touch_changed(app);
}

// Tries the move first, then looks at what it would select and puts the old focus back if that is
// nothing. A drag can thus cross the fixed end but cannot leave the selection empty.
void WindowSelectionState::update_edge_drag(Window* window, SelectionContext& cx, Point<Pixels> touch_point) {
  App& app = cx.app();
  if (!touch.dragged_edge) return;
  std::optional<SelectionEndpoint> kept = focus;
  update_in_window(window, cx, detail::add(touch_point, touch.grab_offset));
  // A move is taken only when some participant would still select a character.
  bool accept = false;
  if (snapshot(app)) {
    for (const Entity<SelectableTextState>& p : live_participants(app)) {
      const SelectableTextState& ps = p.read(app);
      if (!ps.snapshot || !ps.snapshot->anchor_position || !ps.snapshot->focus_position) continue;
      auto runs = ps.runs->borrow();
      for (const TextSelectionRun& run : *runs) {
        std::optional<zoda::IndexRange> r =
            selection_range_for_run(run, *ps.snapshot->anchor_position, *ps.snapshot->focus_position);
        // One character in one run is enough, so both loops stop here.
        if (r && r->start < r->end) {
          accept = true;
          break;
        }
      }
      if (accept) break;
    }
  }
  if (!accept) {
    // The participants may already have been told of the rejected focus, so the old one is
    // published again. The dragged edge stays as it was.
    focus = std::move(kept);
    publish_snapshots(app);
    return;
  }
  std::optional<SelectionSnapshot> s = snapshot(app);
  if (s && s->anchor_position && s->focus_position) {
    const Point<Pixels> a = *s->anchor_position;
    const Point<Pixels> f = *s->focus_position;
    // The anchor stays put while the focus moves, so crossing it turns one edge into the other.
    // With the anchor at (89, 110), a focus at (60, 110) drags the start and one at (120, 110)
    // drags the end.
    const bool before = f.y < a.y || (f.y == a.y && f.x < a.x);
    touch.dragged_edge = before ? SelectionEdge::Start : SelectionEdge::End;
  }
  touch_changed(app);
}

void WindowSelectionState::end_edge_drag(SelectionContext& cx) {
  touch.dragged_edge.reset();
  end(cx);
  // Asked after `end`, so the handles stay only if a selection is left once the drag is over.
  const bool selected = snapshot(cx.app()).has_value();
  touch.handles_visible = selected;
  touch.handles_settled = selected;
  touch_changed(cx.app());
}

// Also hides the handles when nothing is selected, since both flags follow the snapshot.
void WindowSelectionState::show_handles_for_touch(SelectionContext& cx) {
  const bool selected = snapshot(cx.app()).has_value();
  touch.handles_visible = selected;
  touch.handles_settled = selected;
  touch.dragged_edge.reset();
  touch_changed(cx.app());
}

void WindowSelectionState::touch_scroll(zoda::platform::input::TouchPhase phase, App& app) {
  using zoda::platform::input::TouchPhase;
  // During an edge drag the settled flag belongs to `begin_edge_drag`, which clears it, and
  // `end_edge_drag`, which sets it again.
  if (touch.dragged_edge) return;
  bool settled = touch.handles_settled;
  if (phase == TouchPhase::Started || phase == TouchPhase::Moved) settled = false;
  if (phase == TouchPhase::Ended) settled = true;
  // Only a change is announced: from settled handles, Started, Moved, Moved, Ended sends two
  // notifications, not four.
  if (settled == touch.handles_settled) return;
  touch.handles_settled = settled;
  touch_changed(app);
}

bool WindowSelectionState::hits_touch_handle(Point<Pixels> point) const {
  // Hiding the handles does not always empty the hit areas (`end_edge_drag` leaves them), so the
  // flag has to be tested before the rectangles.
  if (!touch.handles_visible) return false;
  for (const auto& [id, rects] : touch.participant_handle_hit_areas) {
    for (const Bounds<Pixels>& r : rects) {
      if (r.contains(point)) return true;
    }
  }
  return false;
}

}  // namespace dedo_rive::text_selection
