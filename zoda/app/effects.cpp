// Updates, the effect queue and its flush, and the bookkeeping that ties entities to the
// windows that read them.
#include <utility>

#include "zoda/app/app_internal.h"
#include "zoda/async/ui_thread.h"

namespace zoda::app {

// ---- updates

void App::begin_update() { ++state_->update_depth; }

void App::abandon_update() { --state_->update_depth; }

uint64_t App::update_depth() const { return state_->update_depth; }

void App::finish_update() {
  detail::AppState& state = *state_;
  // Only the outermost update flushes, and never one that starts inside the flush.
  bool flush = !state.flushing && state.update_depth == 1;
  struct Lower {
    detail::AppState& state;
    bool flushed;
    ~Lower() {  // also when an observer's failure leaves the flush
      if (flushed) state.flushing = false;
      --state.update_depth;
    }
  } lower{state, flush};
  if (flush) {
    state.flushing = true;
    flush_effects();
  }
}

void App::update_entity_erased(EntityId id, std::string_view type_name, FnRef<void(Box&, App&)> callback) {
  ZODA_DEBUG_ASSERT_UI_THREAD();
  UpdateScope scope(*this);
  entity_map::LeaseInner lease = state_->entities.lease(id, type_name);
  callback(lease.value(), *this);
  state_->entities.end_lease_inner(std::move(lease));
}

// ---- the queue

void App::push_effect(Effect effect) {
  detail::AppState& state = *state_;
  if (auto* notify = std::get_if<Effect::Notify>(&effect.kind)) {
    if (!state.notified_entities.insert(notify->emitter).second) return;
  } else if (auto* global = std::get_if<Effect::NotifyGlobalObservers>(&effect.kind)) {
    if (!state.notified_globals.insert(global->global_type).second) return;
  }
  state.pending_effects.push_back(std::move(effect));
}

void App::queue_notify(EntityId id) { push_effect(Effect{Effect::Notify{id}}); }

void App::notify_global_observers(TypeId type) { push_effect(Effect{Effect::NotifyGlobalObservers{type}}); }

void App::notify(EntityId id) {
  auto found = state_->invalidators_by_entity.find(id);
  if (found == state_->invalidators_by_entity.end() || found->second.empty()) {
    queue_notify(id);
    return;
  }
  // Windows that drew the entity redraw it; a window that is drawing only marks the view.
  for (auto& [window, invalidator] : found->second) invalidator.invalidate_view(id, *this);
}

void App::refresh_windows() { push_effect(Effect{Effect::RefreshWindows{}}); }

void App::defer(Callback<void(App&) &&> callback) { push_effect(Effect{Effect::Defer{std::move(callback)}}); }

void App::emit_erased(EntityId emitter, AnyArenaRef event) {
  TypeId type = event.type();
  push_effect(Effect{Effect::Emit{emitter, type, std::move(event)}});
}

void App::queue_entity_created(AnyEntity entity, TypeId type) {
  const std::vector<WindowId>& stack = state_->window_update_stack;
  std::optional<WindowId> window;
  if (!stack.empty()) window = stack.back();
  push_effect(Effect{Effect::EntityCreated{std::move(entity), type, window}});
}

Arena& App::event_arena() { return state_->event_arena; }
const RefCell<Arena>& App::element_arena() const { return state_->element_arena; }

// ---- the flush

void App::flush_effects() {
  detail::AppState& state = *state_;
  for (;;) {
    release_dropped_entities();
    release_focus_handles();
    if (state.pending_effects.empty()) break;
    Effect effect = std::move(state.pending_effects.front());
    state.pending_effects.pop_front();
    apply_effect(effect);
  }
  for (detail::WindowSlot& slot : state.windows)
    if (slot.window && slot.window->needs_frame()) slot.window->platform_window().schedule_frame({});
  state.event_arena.clear();
}

void App::release_dropped_entities() {
  detail::AppState& state = *state_;
  // Release listeners may release further entities: take the list until it stays empty.
  for (;;) {
    std::vector<std::pair<EntityId, Box>> dropped = state.entities.take_dropped();
    if (dropped.empty()) return;
    for (auto& [id, value] : dropped) {
      (void)state.notify_observers.remove(id);
      (void)state.event_subscribers.remove(id);
      state.invalidators_by_entity.erase(id);
      state.entity_window.erase(id);
      for (ReleaseListener& listener : state.release_listeners.remove(id)) std::move(listener)(value, *this);
      value = Box();
    }
  }
}

void App::release_focus_handles() {
  detail::AppState& state = *state_;
  // Nothing reached zero since the last time: no need to take the table's lock.
  if (!state.focus_handles->has_released()) return;
  // The lock is held only while the ids are collected and while they are freed: blurring runs
  // window code, which may copy or drop focus handles (taking the lock again would deadlock).
  std::shared_ptr<window::FocusMap> map = state.focus_handles;
  std::vector<FocusId> unused = map->unused_ids();
  for (FocusId released : unused) {
    for (uint32_t index = 0; index < state.windows.size(); ++index) {
      detail::WindowSlot& slot = state.windows[index];
      if (!slot.window || slot.window->focused_id() != released) continue;
      (void)update_window_id(WindowId{index, slot.version}, [](AnyView, Window& window, App&) { window.blur(); });
    }
  }
  map->free_unused(unused);
}

void App::run_entity_created_observers(const AnyEntity& entity, TypeId type, Window* window) {
  state_->entity_created_observers.retain(type, [&](EntityCreatedCallback& callback) {
    callback(entity, window, *this);
    return true;
  });
}

void App::apply_effect(Effect& effect) {
  detail::AppState& state = *state_;
  if (auto* notify = std::get_if<Effect::Notify>(&effect.kind)) {
    state.notified_entities.erase(notify->emitter);
    state.notify_observers.retain(notify->emitter, [&](ObserverCallback& callback) { return callback(*this); });
  } else if (auto* emit = std::get_if<Effect::Emit>(&effect.kind)) {
    if (!emit->event.is_valid()) arena::stale_arena_ref();
    state.event_subscribers.retain(emit->emitter, [&](EventSubscriber& subscriber) {
      return subscriber.event_type != emit->event_type || subscriber.callback(emit->event, *this);
    });
  } else if (std::holds_alternative<Effect::RefreshWindows>(effect.kind)) {
    for (detail::WindowSlot& slot : state.windows)
      if (slot.window) slot.window->refresh();
  } else if (auto* global = std::get_if<Effect::NotifyGlobalObservers>(&effect.kind)) {
    state.notified_globals.erase(global->global_type);
    state.global_observers.retain(global->global_type, [&](ObserverCallback& callback) { return callback(*this); });
  } else if (auto* deferred = std::get_if<Effect::Defer>(&effect.kind)) {
    std::move(deferred->callback)(*this);
  } else if (auto* created = std::get_if<Effect::EntityCreated>(&effect.kind)) {
    detail::WindowSlot* slot = created->window ? state.find_window_slot(*created->window) : nullptr;
    if (slot && slot->window) {
      state.entity_window[created->entity.entity_id()] = *created->window;
      (void)update_window_id(*created->window, [&](AnyView, Window& window, App&) {
        run_entity_created_observers(created->entity, created->entity_type, &window);
      });
    } else {
      // No window, or the window was removed before the flush got here: the observers run
      // without one and the entity keeps no window.
      run_entity_created_observers(created->entity, created->entity_type, nullptr);
    }
  }
}

// ---- entities and windows

std::optional<WindowId> App::window_for_entity(EntityId id) const {
  auto found = state_->entity_window.find(id);
  if (found == state_->entity_window.end()) return std::nullopt;
  return found->second;
}

void App::ensure_window(EntityId id, WindowId window) { state_->entity_window.try_emplace(id, window); }

void App::record_entities_accessed(WindowId window, const WindowInvalidator& invalidator, const AccessedSet& accessed) {
  (void)record_entities_accessed(window, invalidator, AccessedSet(accessed));
}

AccessedSet App::record_entities_accessed(WindowId window, const WindowInvalidator& invalidator,
                                          AccessedSet&& accessed) {
  detail::AppState& state = *state_;
  AccessedSet previous;
  if (auto node = state.entities_by_window.extract(window)) previous = std::move(node.mapped());
  // Where this window also made the last record, with the same invalidator, an entity the last
  // frame read too still has both entries; another window's record may have taken it over since.
  const bool unchanged_since = state.last_entities_record && state.last_entities_record->first == window &&
                               ptr_eq(state.last_entities_record->second, invalidator);
  // Only entities this frame no longer read leave the window; a frame mostly reads what the last
  // one did, and those keep their entry.
  for (EntityId id : previous) {
    if (accessed.contains(id)) continue;
    auto found = state.invalidators_by_entity.find(id);
    if (found != state.invalidators_by_entity.end()) found->second.erase(window);
  }
  for (EntityId id : accessed) {
    if (unchanged_since && previous.contains(id)) continue;
    auto& by_window = state.invalidators_by_entity[id];
    auto kept = by_window.find(window);
    if (kept == by_window.end())
      by_window.emplace(window, invalidator);
    else if (!ptr_eq(kept->second, invalidator))
      kept->second = invalidator;
    state.entity_window.insert_or_assign(id, window);
  }
  state.entities_by_window.emplace(window, std::move(accessed));
  if (!unchanged_since) state.last_entities_record.emplace(window, invalidator);
  return previous;
}

// ---- observers and subscriptions

Subscription App::new_observer(EntityId observed, ObserverCallback callback) {
  return detail::insert_activated_by_flush(*this, state_->notify_observers, observed, std::move(callback));
}

Subscription App::new_subscription(EntityId emitter, TypeId event_type, Callback<bool(const AnyArenaRef&, App&)> callback) {
  return detail::insert_activated_by_flush(*this, state_->event_subscribers, emitter,
                                           EventSubscriber{event_type, std::move(callback)});
}

Subscription App::new_global_observer(TypeId type, ObserverCallback callback) {
  return detail::insert_activated_by_flush(*this, state_->global_observers, type, std::move(callback));
}

Subscription App::observe_internal(const AnyEntity& observed, Callback<bool(AnyEntity, App&)> callback) {
  return new_observer(observed.entity_id(),
                      [weak = observed.downgrade(), callback = std::move(callback)](App& app) mutable {
                        std::optional<AnyEntity> strong = weak.upgrade();
                        if (!strong) return false;
                        return callback(std::move(*strong), app);
                      });
}

Subscription App::subscribe_internal(const AnyEntity& emitter, TypeId event_type,
                                     Callback<bool(AnyEntity, const AnyArenaRef&, App&)> callback) {
  return new_subscription(
      emitter.entity_id(), event_type,
      [weak = emitter.downgrade(), event_type, callback = std::move(callback)](const AnyArenaRef& event, App& app) mutable {
        if (event.type() != event_type) context::invalid_event_type();
        std::optional<AnyEntity> strong = weak.upgrade();
        if (!strong) return false;
        return callback(std::move(*strong), event, app);
      });
}

}  // namespace zoda::app
