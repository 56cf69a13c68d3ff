#include "zoda/window/frame/element_state.h"

#include <bit>

#include "zoda/base/error.h"
#include "zoda/async/subscription.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window_state.h"
#include "zoda/window/input/tab_stop.h"

namespace zoda::window {

namespace element_state {

void detail::wrong_state_type(std::string_view requested) {
  fatal("invalid element state type for id, requested \"" + std::string(requested) + "\"");
}
void detail::reentrant_access() { fatal("reentrant call to with_element_state for the same state type and element id"); }
void detail::no_state_returned() { fatal("you must return some state when you pass some element id"); }

namespace {
// Counts the moments at which a map of some window's frames may have dropped entries.
thread_local uint64_t element_state_epoch = 1;
// The last number handed to a frame's end for the states it keeps.
thread_local uint64_t element_state_frames = 0;
}  // namespace

void detail::invalidate_element_state_hints() { ++element_state_epoch; }

size_t ElementStateKeyHash::operator()(const ElementStateKey& key) const noexcept {
  constexpr uint64_t kSeed = 0x517cc1b727220a95;
  return (std::rotl(uint64_t{key.id.hash()} * kSeed, 5) ^ std::bit_cast<uintptr_t>(key.type)) * kSeed;
}

}  // namespace element_state

ElementStateCell* Window::find_element_state(const GlobalElementId& id, TypeId type, ElementStateHint* hint) {
  std::vector<AccessedElementState>& accessed = next_frame().accessed_element_states;
  AccessedElementState& access = accessed.emplace_back(ElementStateKey{id, type});
  const ElementStateKey& key = access;
  if (hint && hint->cell && hint->epoch == element_state::element_state_epoch) return access.cell = hint->cell;
  // A key lies in at most one of the two maps while a frame is built: a state found in the
  // rendered frame moves to the next one, and one is made only where neither holds it. So the
  // order of the two look-ups changes only the cost: a caller with a stale hint is an element's
  // first access this frame, most likely in the rendered frame; others look in the next first.
  ElementStateMap& next = next_frame().element_states;
  auto take_rendered = [&]() -> ElementStateCell* {
    ElementStateMap::node_type entry = rendered_frame().element_states.extract(key);
    if (entry.empty()) return nullptr;
    // Keyed by this frame's path from now on: the element's later lookups in this frame then
    // compare equal by identity, and the old path is released.
    entry.key().id = id;
    return &next.insert(std::move(entry)).position->second;
  };
  auto find_next = [&]() -> ElementStateCell* {
    auto found = next.find(key);
    return found == next.end() ? nullptr : &found->second;
  };
  ElementStateCell* cell = nullptr;
  if (hint) {
    cell = take_rendered();
    if (!cell) cell = find_next();
    *hint = ElementStateHint{cell, element_state::element_state_epoch};
  } else {
    cell = find_next();
    if (!cell) cell = take_rendered();
  }
  access.cell = cell;
  return cell;
}

void Window::note_accessed_cell(const ElementStateKey& key, ElementStateCell& cell) {
  std::vector<AccessedElementState>& accessed = next_frame().accessed_element_states;
  if (!accessed.empty() && accessed.back() == key) accessed.back().cell = &cell;
}

void Window::drop_element_state(const GlobalElementId& id, TypeId type) {
  element_state::detail::invalidate_element_state_hints();
  if (next_frame().element_states.erase(ElementStateKey{id, type}) == 0) return;
  // Either frame's list may point to the cell.
  next_frame().accessed_cells_live = false;
  rendered_frame().accessed_cells_live = false;
}

std::optional<Box> Window::insert_element_state(ElementStateKey key, Box cell) {
  ElementStateMap& next = next_frame().element_states;
  if (auto found = next.find(key); found != next.end()) {
    // The stored value is lent out: it comes back over whatever is stored meanwhile, so the new
    // cell goes at once.
    if (found->second.lent) return std::optional<Box>(std::move(cell));
    return std::exchange(static_cast<Box&>(found->second), std::move(cell));
  }
  auto stored = next.emplace(std::move(key), std::move(cell)).first;
  note_accessed_cell(stored->first, stored->second);
  return std::nullopt;
}

ElementStateCell& Window::create_element_state(ElementStateKey key, Box value) {
  ElementStateMap& next = next_frame().element_states;
  auto [at, inserted] = next.insert_or_assign(std::move(key), ElementStateCell(std::move(value)));
  note_accessed_cell(at->first, at->second);
  return at->second;
}

void Window::observe_keyed_state(const AnyEntity& entity, EntityId view, App& app) {
  std::move(app.observe_internal(entity, [view](AnyEntity, App& inner) {
    inner.notify(view);
    return true;
  })).detach();
}

size_t Window::accessed_element_states_len() const { return state_->next().accessed_element_states.size(); }

void Window::replay_accessed_element_states(size_t start, size_t end) {
  const Frame& from = rendered_frame();
  const std::vector<AccessedElementState>& rendered = from.accessed_element_states;
  end = std::min(end, rendered.size());
  if (start >= end) return;
  Frame& next = next_frame();
  next.accessed_element_states.insert(next.accessed_element_states.end(),
                                      rendered.begin() + static_cast<ptrdiff_t>(start),
                                      rendered.begin() + static_cast<ptrdiff_t>(end));
  if (!from.accessed_cells_live) next.accessed_cells_live = false;
}

TabStopMap& Window::next_frame_tab_stops() { return next_frame().tab_stops; }

void Window::focus_next(App&) {
  if (std::optional<FocusHandle> next = rendered_frame().tab_stops.next(focused_id())) focus(*next);
}

void Window::focus_prev(App&) {
  if (std::optional<FocusHandle> prev = rendered_frame().tab_stops.prev(focused_id())) focus(*prev);
}

namespace frame {

namespace {

ElementStateCell* find_cell(ElementStateMap& map, const ElementStateKey& key) {
  auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace

void carry_element_states(Frame& next, Frame& rendered) {
  element_state::detail::invalidate_element_state_hints();
  ElementStateMap& stored = next.element_states;
  ElementStateMap& old = rendered.element_states;
  // Every state the frame accessed, stored in either map, is marked kept through the cell its
  // access reached; a state the frame replayed is still in the rendered map.
  const uint64_t frame = ++element_state::element_state_frames;
  const bool live = next.accessed_cells_live;
  for (AccessedElementState& access : next.accessed_element_states) {
    if (!live || !access.cell) {
      access.cell = find_cell(stored, access);
      if (!access.cell) access.cell = find_cell(old, access);
    }
    if (access.cell) access.cell->frame = frame;
  }
  next.accessed_cells_live = true;
  if (old.empty()) return;

  // The kept states of the rendered map join the next one, or, when those are more, the next
  // map's states join the rendered map, which then takes the next one's place: either way only
  // the smaller group moves.
  size_t kept_old = 0;
  for (const auto& [key, cell] : old) kept_old += cell.frame == frame;
  if (kept_old <= stored.size()) {
    for (auto at = old.begin(); at != old.end();) {
      if (at->second.frame != frame) {
        ++at;
        continue;
      }
      auto node = old.extract(at++);
      auto placed = stored.insert(std::move(node));
      if (!placed.inserted) placed.position->second = std::move(placed.node.mapped());
    }
    return;
  }
  for (auto at = old.begin(); at != old.end();) {
    if (at->second.frame == frame) ++at;
    else at = old.erase(at);
  }
  while (!stored.empty()) {
    auto node = stored.extract(stored.begin());
    node.mapped().frame = frame;
    // Where both hold a key, the rendered one was accessed and stays.
    (void)old.insert(std::move(node));
  }
  std::swap(stored, old);
}

}  // namespace frame

void Window::finish_frame_records() {
  element_state::detail::invalidate_element_state_hints();
  Frame& next = next_frame();
  Frame& rendered = rendered_frame();
  frame::carry_element_states(next, rendered);
  std::swap(rendered.element_states, next.element_states);
  std::swap(rendered.accessed_element_states, next.accessed_element_states);
  std::swap(rendered.accessed_cells_live, next.accessed_cells_live);
  std::swap(rendered.tab_stops, next.tab_stops);
  next.element_states.clear();
  next.accessed_element_states.clear();
  next.accessed_cells_live = true;
  next.tab_stops.clear();
}

}  // namespace zoda::window
