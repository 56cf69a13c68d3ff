// Pointer gestures on the window selection: the hit test from a window point to an endpoint, a
// press, a drag with its edge auto-scroll, word and line selection by multi-click, the release.
#include <algorithm>
#include <utility>

#include "kit/base/global_state.h"
#include "kit/base/text_boundary/text_boundary.h"
#include "kit/base/text_selection/participant.h"
#include "kit/base/text_selection/window_state.h"
#include "kit/base/text_selection/window_state_internal.h"
#include "zoda/app/app.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"
#include "zoda/window/window_handles.h"

namespace dedo_rive::text_selection {

using zoda::Entity;

namespace {

bool ts_press_claimed(const App& app) {
  const GlobalState* global = app.try_global<GlobalState>();
  return global && global->press_claimed;
}

// Runs the participant's focus handler after the current update, in the window.
void ts_defer_focus(const SelectionEndpoint& e, Window* window, App& app) {
  if (!window || !e.participant) return;
  std::optional<Entity<SelectableTextState>> p = e.participant->upgrade();
  if (!p) return;
  // The handler is copied out now, so the deferred call still runs if the participant is released
  // before the update ends.
  FocusHandler handler = p->read(app).focus_handler;
  if (!handler) return;
  window->defer(app, [handler = std::move(handler)](Window& w, App& a) { (*handler)(w, a); });
}

struct TsCandidate {
  EntityId id;
  // Points into the borrowed participant map, so a candidate must not outlive the borrow taken in
  // endpoint.
  const ParticipantRegistration* entry = nullptr;
  Pixels key;  // area for containers, top for the others
  uint64_t order = 0;
};

// Takes `next` when its key beats the held one (smaller when `smaller`), ties to the smaller order.
void ts_consider(std::optional<TsCandidate>& held, const TsCandidate& next, bool smaller) {
  if (!held) {
    held = next;
    return;
  }
  if (next.key == held->key) {
    if (next.order < held->order) held = next;
    return;
  }
  if (smaller ? next.key < held->key : held->key < next.key) held = next;
}

}  // namespace

// Three ranks decide the participant: the smallest one containing the point, else the one whose
// top is nearest above it, else the topmost. With tops at 10, 50 and 90 and a point outside all
// three, y = 60 picks the one at 50 and y = 5 the one at 10. A drag over a gap therefore still
// finds a participant if the scope has one.
SelectionEndpoint WindowSelectionState::endpoint(Window* window, const App& app, Point<Pixels> point) {
  prune(app);
  SelectionEndpoint out;
  out.point = point;
  std::optional<TsCandidate> container;
  std::optional<TsCandidate> above;
  std::optional<TsCandidate> topmost;
  auto map = participants->borrow();
  for (const auto& [id, entry] : *map) {
    const TextSelectionRegistration& reg = *entry.registration;
    // Participants of other scopes are passed over, even as a fallback, so an endpoint stays
    // inside the current scope.
    if (reg.scope != scope) continue;
    const bool contains = window ? reg.hitbox.is_hovered(*window) : reg.bounds.contains(point);
    if (contains) {
      ts_consider(container, {id, &entry, reg.bounds.size.width * reg.bounds.size.height.value, reg.order}, true);
    }
    const Pixels top = reg.bounds.origin.y;
    if (top <= point.y) ts_consider(above, {id, &entry, top, reg.order}, false);
    ts_consider(topmost, {id, &entry, top, reg.order}, true);
  }
  const std::optional<TsCandidate>& chosen = container ? container : above ? above : topmost;
  if (!chosen) return out;
  const TextSelectionRegistration& reg = *chosen->entry->registration;
  out.participant = chosen->entry->participant;
  out.inside = container.has_value();
  // False for a participant chosen as a fallback, and for a point in its box but off its text.
  out.on_text = out.inside && std::any_of(reg.text_bounds.begin(), reg.text_bounds.end(),
                                          [&](const Bounds<Pixels>& b) { return b.contains(point); });
  out.point = detail::relative_to(reg, point);
  if (std::optional<Entity<SelectableTextState>> p = chosen->entry->participant.upgrade()) {
    if (ContentKeyResolver resolver = p->read(app).content_key_resolver) {
      out.pending_key.emplace(std::move(resolver), out.point);
    }
  }
  return out;
}

// Resets the selection before a press. When extending, the old anchor is copied out before the
// reset and waits in pending_anchor for begin_in_window. The clear handlers are handed back for
// the caller to run.
ClearHandlers WindowSelectionState::prepare_for_mouse_down(bool extend, SelectionContext& cx) {
  std::optional<SelectionEndpoint> kept = extend ? anchor : std::nullopt;
  ClearHandlers handlers = reset_selection(cx.app());
  pending_anchor = std::move(kept);
  return handlers;
}

void WindowSelectionState::begin_in_window(bool extend, Window* window, SelectionContext& cx, Point<Pixels> point) {
  App& app = cx.app();
  if (ts_press_claimed(app)) {
    // A claimed press starts no selection, and the anchor kept for it must not leak into a later
    // extending press.
    pending_anchor.reset();
    return;
  }
  std::optional<SelectionEndpoint> extension;
  if (extend) {
    extension = std::exchange(pending_anchor, std::nullopt);
    if (!extension) extension = anchor;
    // An anchor that no longer resolves is dropped, and the press then starts a new selection at
    // the point.
    if (extension && !resolve(*extension, app)) extension.reset();
  }
  SelectionEndpoint e = endpoint(window, app, point);
  anchor = extension ? std::move(*extension) : e;
  focus = e;
  touched_text = anchor->on_text || e.on_text;
  dragging = true;
  if (e.inside) ts_defer_focus(e, window, app);
  publish_snapshots(app);
}

void WindowSelectionState::update_in_window(Window* window, SelectionContext& cx, Point<Pixels> point) {
  App& app = cx.app();
  if (app.active_drag() || !dragging) return;
  SelectionEndpoint e = endpoint(window, app, point);
  // Sticky for the whole drag: once the pointer has touched text, a release over empty space does
  // not make end() discard the selection.
  touched_text = touched_text || e.on_text;
  focus = std::move(e);
  publish_snapshots(app);
  // Read again because publishing reaches the participants, and the drag may be over by the time
  // it returns.
  if (!dragging) return;
  // Auto-scroll follows the participant where the drag began, not the one now under the pointer; a
  // drag begun outside them has none.
  auto anchor_reg = anchor_registration(app);
  if (!anchor_reg) return;
  const TextSelectionRegistration& reg = *anchor_reg->second;
  const Bounds<Pixels> visible = reg.hitbox.content_mask.bounds;
  if (!reg.self_scroll) {
    // The clamps below need at least 2 px each way: at width 1 from x = 10 the lower limit would
    // be 11 and the upper 10, which std::clamp does not allow.
    if (visible.size.width < zoda::px(2) || visible.size.height < zoda::px(2)) {
      stop_anchor_auto_scroll(app);
      return;
    }
    const std::optional<float> delta = AutoScroll::compute_delta(visible, point.y);
    // The wheel has to land inside the visible area even when the pointer is beyond it: with the
    // area from 0 to 300, y = 340 becomes 299.
    const Point<Pixels> clamped{std::clamp(point.x, visible.origin.x + zoda::px(1), visible.right() - zoda::px(1)),
                                std::clamp(point.y, visible.origin.y + zoda::px(1), visible.bottom() - zoda::px(1))};
    // The wheel events of the auto-scroll come back here at the same pointer: only a pointer that
    // moved starts the count of still ticks afresh, so a drag past the end of content that does
    // not scroll stops sending after three ticks.
    if (auto_scroll_pointer != point) auto_scroll_probe = AutoScrollProbe{};
    auto_scroll_pointer = point;
    auto_scroll_point = clamped;
    auto_scroll.set(delta, cx, [](WindowSelectionState& s, float d, SelectionContext& c) {
      return s.update_auto_scroll(d, c);
    });
    return;
  }
  auto_scroll.stop();
  const Bounds<Pixels> area = reg.bounds.intersect(visible);
  std::optional<float> delta;
  if (area.size.width > zoda::px(0) && area.size.height > zoda::px(0)) delta = AutoScroll::compute_delta(area, point.y);
  anchor_reg->first.update(app, [&](SelectableTextState&, zoda::Context<SelectableTextState>& pcx) {
    pcx.emit(TextSelectionEvent{TextSelectionEvent::Kind::ScrollBy, std::nullopt, delta});
  });
}

// One auto-scroll tick. The anchor's bounds and offset tell whether the last wheel moved anything:
// the first tick stores them and sends, two more unchanged ticks send, and the next reaches a
// count of 3 and sends nothing. It returns true on all paths, so the count, not the result, holds
// back the wheel.
bool WindowSelectionState::update_auto_scroll(float delta, SelectionContext& cx) {
  if (!auto_scroll_point) return true;
  std::optional<std::pair<Bounds<Pixels>, Point<Pixels>>> probe;
  if (auto anchor_reg = anchor_registration(cx.app())) {
    probe.emplace(anchor_reg->second->bounds, anchor_reg->second->offset);
  }
  if (probe == auto_scroll_probe.seen) {
    if (auto_scroll_probe.unchanged_ticks < 255) ++auto_scroll_probe.unchanged_ticks;
    if (auto_scroll_probe.unchanged_ticks > 2) return true;
  } else {
    auto_scroll_probe.seen = probe;
    auto_scroll_probe.unchanged_ticks = 0;
  }
  if (!window_id) return true;
  // The wheel scrolls whatever is scrollable under the point; the layer's wheel listener then
  // moves the focus to the text that came into view.
  zoda::platform::input::ScrollWheelEvent wheel;
  wheel.position = *auto_scroll_point;
  wheel.delta = zoda::platform::input::ScrollDelta::pixels(0, -delta);
  wheel.touch_phase = zoda::platform::input::TouchPhase::Moved;
  // Deferred because this state is being updated now, and the dispatched wheel comes back to it
  // through the layer's listener.
  cx.app().defer([window = *window_id, wheel](App& app) {
    // A closed window answers "window not found", which is dropped.
    (void)app.update_window_id(window, [&](zoda::AnyView, Window& w, App& a) {
      (void)w.dispatch_event(zoda::platform::input::PlatformInput{wheel}, a);
      return true;
    });
  });
  return true;
}

// Selects the word (two clicks) or the line (three or more) under the point; other counts leave
// the range empty and select nothing. Anchor and focus are written only after all the lookups have
// succeeded.
void WindowSelectionState::select_at(uint32_t click_count, Window* window, SelectionContext& cx,
                                     Point<Pixels> point) {
  App& app = cx.app();
  if (ts_press_claimed(app)) return;
  SelectionEndpoint e = endpoint(window, app, point);
  if (!e.on_text || !e.participant) return;
  std::optional<Entity<SelectableTextState>> participant = e.participant->upgrade();
  if (!participant) return;
  std::optional<TextSelectionRun> run;
  {
    auto runs = participant->read(app).runs->borrow();
    for (const TextSelectionRun& r : *runs) {
      if (r.bounds.contains(point)) {
        run = r;
        break;
      }
    }
  }
  // The index comes from the layout but is used in the text, so both must have the same length.
  if (!run || run->text.size() != run->layout.len()) return;
  std::expected<size_t, size_t> index = run->layout.index_for_position(point);
  if (!index) return;
  std::optional<zoda::IndexRange> range;
  if (click_count == 2) {
    range = text_boundary::word_range_at(run->text, *index);
  } else if (click_count >= 3) {
    range = text_boundary::line_range_at(run->text, *index);
  }
  if (!range || range->start >= range->end) return;
  std::optional<Point<Pixels>> start = run->layout.position_for_index(range->start);
  std::optional<Point<Pixels>> end_at = run->layout.position_for_index(range->end);
  if (!start || !end_at) return;
  // The shared pointer keeps this registration alive after the borrow ends; register_ sees the
  // extra owner and allocates a new one instead of overwriting it.
  std::shared_ptr<const TextSelectionRegistration> reg;
  {
    auto map = participants->borrow();
    auto it = map->find(participant->entity_id());
    if (it == map->end()) return;
    reg = it->second.registration;
  }
  ContentKeyResolver resolver = participant->read(app).content_key_resolver;
  auto make = [&](Point<Pixels> at) {
    SelectionEndpoint out;
    out.participant = e.participant;
    out.point = detail::relative_to(*reg, at);
    out.inside = true;
    out.on_text = true;
    if (resolver) out.pending_key.emplace(resolver, out.point);
    return out;
  };
  anchor = make(*start);
  focus = make(*end_at);
  // With dragging off, pointer moves do not change the chosen range, and end() returns before it
  // could discard it.
  dragging = false;
  touched_text = true;
  ts_defer_focus(e, window, app);
  publish_snapshots(app);
}

void WindowSelectionState::end(SelectionContext& cx) {
  pending_anchor.reset();
  if (!dragging) return;
  dragging = false;
  if (!touched_text) {
    anchor.reset();
    focus.reset();
  }
  stop_anchor_auto_scroll(cx.app());
  publish_snapshots(cx.app());
}

// Stops both ways of auto-scroll: the one that sends wheels and, through a ScrollBy without an
// amount, a participant that scrolls itself.
void WindowSelectionState::stop_anchor_auto_scroll(App& app) {
  auto_scroll.stop();
  auto_scroll_point.reset();
  auto_scroll_pointer.reset();
  if (!anchor || !anchor->inside || !anchor->participant) return;
  std::optional<Entity<SelectableTextState>> p = anchor->participant->upgrade();
  if (!p) return;
  p->update(app, [](SelectableTextState&, zoda::Context<SelectableTextState>& pcx) {
    pcx.emit(TextSelectionEvent{TextSelectionEvent::Kind::ScrollBy, std::nullopt, std::nullopt});
  });
}

// The borrow ends on return, so a caller may go on to update the participant, while the shared
// pointer keeps the registration valid.
std::optional<std::pair<Entity<SelectableTextState>, std::shared_ptr<const TextSelectionRegistration>>>
WindowSelectionState::anchor_registration(const App&) const {
  if (!anchor || !anchor->inside || !anchor->participant) return std::nullopt;
  std::optional<Entity<SelectableTextState>> p = anchor->participant->upgrade();
  if (!p) return std::nullopt;
  auto map = participants->borrow();
  auto it = map->find(p->entity_id());
  if (it == map->end()) return std::nullopt;
  return std::pair(std::move(*p), it->second.registration);
}

}  // namespace dedo_rive::text_selection
