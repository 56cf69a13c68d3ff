/*
 * Joins each selectable text to its window's selection and back. In prepaint an element stores its
 * runs and registers its place, which the window's hit tests read; the window answers with a
 * snapshot through publish. In paint, update_runs turns that snapshot into byte ranges and caches
 * the selected text, which selected_text later gathers from the participants and joins in order. A
 * new snapshot empties the cache, so a copy sees the text only after the next paint. Runs and
 * cache sit in RefCells, so painting can write them without updating the entity.
 */
#include "kit/base/text_selection/participant.h"

#include <algorithm>
#include <numeric>

#include "kit/base/text_selection/window_state.h"
#include "kit/base/text_selection/window_state_internal.h"
#include "zoda/app/app.h"
#include "zoda/app/entity_map.h"
#include "zoda/base/box.h"
#include "zoda/base/utf8.h"
#include "zoda/platform/platform.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::text_selection {

using zoda::Entity;

// ---- registration

TextSelectionRegistration TextSelectionRegistration::with_rendered_element(EntityId participant, Window& window,
                                                                          App& app) && {
  // Version above, index below: version 2 and index 5 give 2 * 2^32 + 5 = 8589934597, so a reused
  // index with a new version gets a marker of its own.
  const uint64_t number = (uint64_t{participant.version} << 32) | participant.index;
  Entity<RenderedMarker> marker = window.use_keyed_state<RenderedMarker>(
      zoda::ElementId::named_integer(zoda::SharedString::from_static("text-selection-participant"), number), app,
      [](Window&, zoda::Context<RenderedMarker>&) { return RenderedMarker{}; });
  // Only a weak handle is kept, so the registration does not hold the marker alive and is_rendered
  // turns false once the marker is gone.
  rendered_marker = marker.downgrade();
  return std::move(*this);
}

bool TextSelectionRegistration::is_rendered(const App&) const {
  return rendered_marker && rendered_marker->upgrade().has_value();
}

// ---- the participant state

void SelectableTextState::publish(std::optional<SelectionSnapshot> next, zoda::Context<SelectableTextState>& cx) {
  // An equal snapshot must leave here: going on would empty the cached text and send a Changed
  // event with nothing changed.
  if (snapshot == next) return;
  snapshot = std::move(next);
  *cached_text->borrow_mut() = std::nullopt;
  cx.emit(TextSelectionEvent{TextSelectionEvent::Kind::Changed, snapshot, std::nullopt});
}

// Hands the clear handler back instead of calling it, so that the caller can run it once the
// update is over, as TextSelection::clear does. Unlike publish, it sends its events even when
// nothing was selected.
ClearHandler SelectableTextState::clear(zoda::Context<SelectableTextState>& cx) {
  snapshot.reset();
  *cached_text->borrow_mut() = std::nullopt;
  local_selection = false;
  cx.emit(TextSelectionEvent{TextSelectionEvent::Kind::Cleared, std::nullopt, std::nullopt});
  cx.emit(TextSelectionEvent{TextSelectionEvent::Kind::Changed, std::nullopt, std::nullopt});
  return clear_handler;
}

// ---- the handle

TextSelectionHandle::TextSelectionHandle(App& app)
    : state_(app.new_entity<SelectableTextState>(
          [](zoda::Context<SelectableTextState>&) { return SelectableTextState{}; })) {}

void TextSelectionHandle::clear_with(ClearHandler handler, App& app) const {
  state_.update(app, [&](SelectableTextState& s, zoda::Context<SelectableTextState>&) {
    s.clear_with(std::move(handler));
  });
}

void TextSelectionHandle::copy_with(CopyHandler handler, App& app) const {
  state_.update(app, [&](SelectableTextState& s, zoda::Context<SelectableTextState>&) {
    s.copy_with(std::move(handler));
  });
}

// Ranges keep the order and count of the runs passed in, with none where a run has no selected
// part. The flag can be true with no range at all, when the snapshot lacks a position.
std::pair<std::vector<TextSelectionRunRange>, bool> TextSelectionHandle::update_runs(
    const std::vector<TextSelectionRun>& runs, App& app) const {
  const SelectableTextState& s = state_.read(app);
  *s.runs->borrow_mut() = runs;
  std::vector<TextSelectionRunRange> ranges(runs.size());
  bool has_snapshot = false;
  if (s.snapshot) {
    has_snapshot = true;
    if (s.snapshot->anchor_position && s.snapshot->focus_position) {
      for (size_t i = 0; i < runs.size(); ++i) {
        ranges[i] = selection_range_for_run(runs[i], *s.snapshot->anchor_position, *s.snapshot->focus_position);
      }
    }
  }
  // The selected slices by the runs' order keys, then their places in the list.
  std::vector<size_t> order(runs.size());
  // Indices are sorted, not the runs, so that the ranges still match the caller's list: order keys
  // 5, 1, 5 give the order 1, 0, 2.
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return runs[a].order_key < runs[b].order_key; });
  std::string text;
  for (size_t i : order) {
    if (!ranges[i]) continue;
    const std::string_view run_text = runs[i].text;
    text.append(run_text.substr(ranges[i]->start, ranges[i]->end - ranges[i]->start));
  }
  *s.cached_text->borrow_mut() = std::move(text);
  return {std::move(ranges), has_snapshot};
}

// Unlike update_runs, this leaves the cached text alone; it only gives the hit tests this frame's
// runs.
void TextSelectionHandle::set_hit_test_runs(const std::vector<TextSelectionRun>& runs, App& app) const {
  *state_.read(app).runs->borrow_mut() = runs;
}

void TextSelectionHandle::register_(TextSelectionRegistration registration, Window& window, App& app) const {
  const WindowId window_id = window.window_id();
  if (const TextSelectionScopeStacks* stacks = app.try_global<TextSelectionScopeStacks>()) {
    auto it = stacks->stacks.find(window_id);
    // The last scope on the window's stack replaces the one in the registration; with an empty
    // stack the registration keeps its own.
    if (it != stacks->stacks.end() && !it->second.empty()) registration.scope = it->second.back();
  }
  const SelectionStateRegistry* registry = app.try_global<SelectionStateRegistry>();
  if (!registry) return;
  auto found = registry->states.find(window_id);
  if (found == registry->states.end()) return;
  // Every participant registers every frame: while nothing is selected, the state is read as
  // stored, without taking a strong handle (which costs a lock), and a registration is one
  // insertion, no update of the state, nobody told. Nothing is read while the state is being
  // updated or once it is released.
  const zoda::Box* stored = app.entities().read_inner(found->second.entity_id());
  const WindowSelectionState* idle =
      stored && stored->is<WindowSelectionState>() ? &stored->downcast<WindowSelectionState>() : nullptr;
  if (idle && idle->is_idle()) {
    auto map = idle->participants->borrow_mut();
    auto [it, inserted] = map->try_emplace(id());
    // The weak handle is made once; the last registration's memory is reused unless someone
    // still holds it.
    if (inserted) it->second.participant = state_.downgrade();
    // A use count of 1 means that the map is the sole owner. Someone still holding the pointer,
    // such as select_at, keeps the old values because a new registration is made instead.
    if (it->second.registration && it->second.registration.use_count() == 1) {
      *it->second.registration = std::move(registration);
    } else {
      it->second.registration = std::make_shared<TextSelectionRegistration>(std::move(registration));
    }
    it->second.frame = idle->frame;
    return;
  }
  // Reached when the state is not idle or cannot be read: the registration then goes through a
  // full update, and is dropped if the state is gone.
  std::optional<Entity<WindowSelectionState>> state = found->second.upgrade();
  if (!state) return;
  auto shared = std::make_shared<TextSelectionRegistration>(std::move(registration));
  update_selection(*state, app, [&](WindowSelectionState& ws, SelectionContext& cx) {
    ws.register_participant(state_, std::move(shared), cx);
  });
}

// ---- the current window's selection

std::string TextSelection::selected_text(Window& window, App& app) {
  std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app);
  if (!state) return {};
  // Items are copied out before any handler runs: a copy handler gets the mutable App, and the
  // participant map must not stay borrowed while it works.
  std::vector<CopyItem> items;
  {
    const WindowSelectionState& s = state->read(app);
    auto map = s.participants->borrow();
    for (const auto& [id, entry] : *map) {
      std::optional<Entity<SelectableTextState>> p = entry.participant.upgrade();
      if (!p) continue;
      const SelectableTextState& ps = p->read(app);
      if (!ps.snapshot && !ps.local_selection) continue;
      items.push_back(CopyItem{ps.cached_text->borrow()->value_or(std::string()), entry.registration->order,
                               ps.copy_handler});
    }
  }
  // The map is not relied on for reading order; the registered order decides.
  std::stable_sort(items.begin(), items.end(), [](const CopyItem& a, const CopyItem& b) { return a.order < b.order; });
  std::string out;
  bool first = true;
  for (CopyItem& item : items) {
    std::string text = item.copy_handler ? (*item.copy_handler)(app) : std::move(item.text);
    // Pieces of nothing but white space add neither text nor a line break: "a", "  ", "b" give two
    // lines, not three.
    if (zoda::utf8::trim_white_space(text).empty()) continue;
    if (!first) out += '\n';
    out += text;
    first = false;
  }
  return out;
}

void TextSelection::end(Window& window, App& app) {
  std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app);
  if (!state) return;
  update_selection(*state, app, [](WindowSelectionState& s, SelectionContext& cx) { s.end(cx); });
}

void TextSelection::clear(Window& window, App& app) {
  std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app);
  if (!state) return;
  ClearHandlers handlers =
      update_selection(*state, app, [](WindowSelectionState& s, SelectionContext& cx) { return s.clear_state(cx); });
  dispatch_clear_handlers(std::move(handlers), app);
}

bool TextSelection::copy(Window& window, App& app) {
  const std::string text = selected_text(window, app);
  // Trims only the ends of the joined text, and the clipboard stays untouched when nothing
  // remains.
  const std::string_view trimmed = zoda::utf8::trim_white_space(text);
  if (trimmed.empty()) return false;
  app.write_to_clipboard(zoda::platform::ClipboardItem::new_string(std::string(trimmed)));
  return true;
}

// ---- touch handles

Bounds<Pixels> touch_handle_hit_area(SelectionEdge edge, const Bounds<Pixels>& caret) {
  // For a caret at x 100, y 50 and height 20, the start area covers x 78 to 122 and y 38 to 70,
  // the end area y 50 to 82.
  const Pixels top = edge == SelectionEdge::Start ? caret.origin.y - zoda::px(12) : caret.origin.y;
  return Bounds<Pixels>{{caret.origin.x - zoda::px(22), top}, {zoda::px(44), caret.size.height + zoda::px(12)}};
}

std::vector<TextSelectionHandle::HandlePrepaint> TextSelectionHandle::prepaint_touch_handles(Window& window,
                                                                                             App& app) const {
  std::vector<HandlePrepaint> out;
  std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app);
  if (!state) return out;
  // Hitboxes go in here, before paint, because the listeners added in paint test against them.
  for (const TouchHandle& handle : state->read(app).touch_handles_of(id(), app)) {
    out.push_back({handle.edge, window.insert_hitbox(touch_handle_hit_area(handle.edge, handle.caret),
                                                     zoda::HitboxMode::Block)});
  }
  return out;
}

void TextSelectionHandle::paint_touch_handles(const std::vector<HandlePrepaint>& items, zoda::Hsla color,
                                              Window& window, App& app) const {
  std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app);
  if (!state) return;
  for (const TouchHandle& handle : state->read(app).touch_handles_of(id(), app)) {
    const Bounds<Pixels>& c = handle.caret;
    zoda::QuadParams stem;
    stem.bounds = {{c.origin.x - zoda::px(1), c.origin.y}, {zoda::px(2), c.size.height}};
    stem.background = zoda::Background::from(color);
    window.paint_quad(stem);
    zoda::QuadParams knob;
    // The knob sits above the caret for the start and below it for the end; a radius of half its
    // 10 px makes it a circle.
    const Pixels knob_y = handle.edge == SelectionEdge::Start ? c.origin.y - zoda::px(10) : c.bottom();
    knob.bounds = {{c.origin.x - zoda::px(5), knob_y}, {zoda::px(10), zoda::px(10)}};
    knob.corner_radii = zoda::Corners<Pixels>::all(zoda::px(5));
    knob.background = zoda::Background::from(color);
    window.paint_quad(knob);
  }
  // Record the hit areas only when they changed, so that painting the same handles again does not
  // update the state (and repaint).
  std::vector<Bounds<Pixels>> areas;
  for (const HandlePrepaint& item : items) areas.push_back(item.hitbox.bounds);
  {
    const auto& stored = state->read(app).touch.participant_handle_hit_areas;
    auto it = stored.find(id());
    // No entry and no areas count as equal, or a text without handles would update the state on
    // each paint. When handles vanish, the empty list replaces the old areas.
    if ((it != stored.end() && it->second == areas) || (it == stored.end() && areas.empty())) {
      // unchanged
    } else {
      update_selection(*state, app, [&](WindowSelectionState& s, SelectionContext&) {
        s.touch.participant_handle_hit_areas.insert_or_assign(id(), std::move(areas));
      });
    }
  }
  const zoda::WeakEntity<WindowSelectionState> weak = state->downgrade();
  for (const HandlePrepaint& item : items) {
    window.on_mouse_event<zoda::platform::input::MouseDownEvent>(
        [hitbox = item.hitbox, edge = item.edge, weak](const zoda::platform::input::MouseDownEvent& event,
                                                      zoda::DispatchPhase phase, Window& window, App& app) {
          if (phase != zoda::DispatchPhase::Bubble || event.button != zoda::platform::input::MouseButton::Left ||
              !hitbox.is_hovered(window)) {
            return;
          }
          std::optional<Entity<WindowSelectionState>> s = weak.upgrade();
          if (!s) return;
          // Stops the press here, so that listeners later in the bubble phase, the layer's among
          // them, do not see it as well.
          app.stop_propagation();
          update_selection(*s, app, [&](WindowSelectionState& ws, SelectionContext& cx) {
            ws.begin_edge_drag(edge, &window, cx, event.position);
          });
          // Content keys are resolved after the update has returned, so that the state is not held
          // while the resolvers run.
          WindowSelectionState::resolve_content_keys(*s, app);
        });
    window.on_mouse_event<zoda::platform::input::TouchDragEvent>(
        [hitbox = item.hitbox, edge = item.edge, weak](const zoda::platform::input::TouchDragEvent& event,
                                                      zoda::DispatchPhase phase, Window& window, App& app) {
          // Only the start of a touch drag may grab a handle, and not once another listener has
          // prevented the default; this one then prevents it in turn, so the same touch is not
          // taken twice.
          if (phase != zoda::DispatchPhase::Bubble || event.phase != zoda::platform::input::TouchPhase::Started ||
              window.default_prevented() || !hitbox.is_hovered(window)) {
            return;
          }
          std::optional<Entity<WindowSelectionState>> s = weak.upgrade();
          if (!s) return;
          window.prevent_default();
          app.stop_propagation();
          update_selection(*s, app, [&](WindowSelectionState& ws, SelectionContext& cx) {
            ws.begin_edge_drag(edge, &window, cx, event.position);
          });
          WindowSelectionState::resolve_content_keys(*s, app);
        });
  }
}

}  // namespace dedo_rive::text_selection
