// `Context<T>`: what an entity's own code gets while the entity is updated: the App and the
// entity's weak handle. Through it the entity notifies, emits events, subscribes to and observes
// other entities, defers work into its window and registers release callbacks.
//
// Every callback registered here holds its entity weakly. When it runs it upgrades the handle
// and, if the entity still lives, updates it (a fresh Context comes with that update); if the
// entity is gone the call is skipped and a registration answers false, which removes it.
//
//   struct Counter : EventEmitter<Changed> { int count = 0; };
//   Subscription s = cx.subscribe<Changed>(counter, [](Label& label, Entity<Counter> counter,
//                                                      const Changed& e, Context<Label>& cx) { ... });
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "zoda/app/app.h"
#include "zoda/async/subscription.h"
#include "zoda/window/window.h"

namespace zoda::app::context {

// Declares that T emits events of type E (a base class of T; it adds nothing to T's size).
template <class E>
struct EventEmitter {};

template <class T, class E>
concept EmitsEvent = std::is_base_of_v<EventEmitter<E>, T>;

template <class T>
class Context {
 public:
  using ui_thread_only = void;

  // Only the update path makes contexts, with the strong handle it holds for the update.
  Context(App& app, const Entity<T>& self) : app_(app), self_(self) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  App& app() const { return app_; }
  operator App&() const { return app_; }  // NOLINT: a context is where an App is expected
  EntityId entity_id() const { return self_.entity_id(); }
  WeakEntity<T> weak_entity() const { return self_.downgrade(); }
  // The entity's strong handle; the entity always lives while its context does.
  Entity<T> entity() const { return self_; }
  void notify() { app_.notify(entity_id()); }

  // Stores the event in the event arena and queues it for the entity's subscribers.
  template <class E>
  void emit(E event);
  // A handler for elements: `f(T&, const E&, Window&, Context<T>&)` while the entity lives.
  template <class E, class F>
  Callback<void(const E&, Window&, App&)> listener(F f);
  // `f(T&, Entity<V> emitter, const E&, Context<T>&)` for every E that `emitter` emits.
  template <class E, class V, class F>
  Subscription subscribe(const Entity<V>& emitter, F f);
  // `f(T&, Entity<W> observed, Context<T>&)` whenever `observed` is notified.
  template <class W, class F>
  Subscription observe(const Entity<W>& observed, F f);
  // As subscribe, run inside an update of this entity's window (the one recorded for it then):
  // `f(T&, const Entity<V>&, const E&, Window&, Context<T>&)`.
  template <class E, class V, class F>
  Subscription subscribe_in(const Entity<V>& emitter, Window& window, F f);
  // `f(T&, Window&, Context<T>&)` once, when the flush reaches it, inside this entity's window.
  template <class F>
  void defer_in(Window& window, F f);
  // `f(T&, App&)` once, with the value, when the entity is released.
  template <class F>
  Subscription on_release(F f);

  // ---- tasks (zoda/app/async_app.h)

  // `f(WeakEntity<T>, AsyncApp) -> Async<R>` as a foreground task.
  template <class F>
  auto spawn(F f);
  // `f(WeakEntity<T>, AsyncWindowContext) -> Async<R>` as a task of the window.
  template <class F>
  auto spawn_in(Window& window, F f);

  // ---- the window's own events: `f(T&, Window&, Context<T>&)` while the entity lives

  // When `handle` becomes the focused element; listening from the flush on.
  template <class F>
  Subscription on_focus(const FocusHandle& handle, Window& window, F f);
  // When `handle` stops being the focused element; listening from the flush on.
  template <class F>
  Subscription on_blur(const FocusHandle& handle, Window& window, F f);
  // When nothing in the window is focused any more; listening from the flush on.
  template <class F>
  Subscription on_focus_lost(Window& window, F f);
  // When the window's bounds change; listening at once.
  template <class F>
  Subscription observe_window_bounds(Window& window, F f);
  // When the window becomes active or inactive; listening at once.
  template <class F>
  Subscription observe_window_activation(Window& window, F f);

 private:
  App& app_;
  // The entity lives while it is updated: the handle the update was called with must outlive
  // the call, so the context borrows it and makes weak handles only for what it registers
  // (an update itself counts nothing).
  const Entity<T>& self_;
};

// The glue of stored callbacks: one copy per entity type, the caller's closure type-erased.

// Updates the entity with `call` when it still lives; answers whether it did.
template <class T>
bool invoke_subscriber(const WeakEntity<T>& self, App& app, FnRef<void(T&, Context<T>&)> call) {
  std::optional<Entity<T>> strong = self.upgrade();
  if (!strong) return false;
  app.update_entity(*strong, [&](T& value, Context<T>& cx) { call(value, cx); });
  return true;
}

template <class T>
bool invoke_observer(const WeakEntity<T>& self, App& app, FnRef<void(T&, Context<T>&)> call) {
  return invoke_subscriber<T>(self, app, call);
}

template <class T>
void invoke_listener(const WeakEntity<T>& self, Window& window, App& app, FnRef<void(T&, Window&, Context<T>&)> call) {
  (void)invoke_subscriber<T>(self, app, [&](T& value, Context<T>& cx) { call(value, window, cx); });
}

[[noreturn]] void invalid_event_type();   // "invalid event type"
[[noreturn]] void invalid_entity_type();  // "invalid entity type"

// Runs an event subscription inside the subscriber's recorded window. Answers false when either
// entity is gone; a missing window only skips the call.
template <class T>
bool invoke_subscriber_in(const WeakEntity<T>& self, const AnyWeakEntity& emitter, const AnyArenaRef& event,
                          TypeId event_type, App& app, FnRef<void(T&, const AnyEntity&, Window&, Context<T>&)> call) {
  std::optional<Entity<T>> strong = self.upgrade();
  std::optional<AnyEntity> emitter_strong = emitter.upgrade();
  if (!strong || !emitter_strong) return false;
  if (event.type() != event_type) invalid_event_type();
  std::optional<WindowId> window = app.window_for_entity(strong->entity_id());
  if (!window) return true;
  (void)app.update_window_id(*window, [&](AnyView, Window& w, App& inner) {
    inner.update_entity(*strong, [&](T& value, Context<T>& cx) { call(value, *emitter_strong, w, cx); });
  });
  return true;
}

// Calls `call` with the entity inside an update when it still lives; answers whether it did.
template <class T>
bool invoke_window_callback(const WeakEntity<T>& self, Window& window, App& app,
                            FnRef<void(T&, Window&, Context<T>&)> call) {
  return invoke_subscriber<T>(self, app, [&](T& value, Context<T>& cx) { call(value, window, cx); });
}

// Whether a focus change moved the focus onto `id` (`arrived`) or away from it.
bool focus_moved(const WindowFocusEvent& event, FocusId id, bool arrived);

template <class T, class F>
Subscription focus_listener(Context<T>& cx, FocusId id, Window& window, F f, bool arrived) {
  auto [subscription, activate] = window.new_focus_listener(
      [self = cx.weak_entity(), id, arrived, f = std::move(f)](const WindowFocusEvent& event, Window& w, App& app) mutable {
        return invoke_window_callback<T>(self, w, app, [&](T& value, Window& inner, Context<T>& ecx) {
          if (focus_moved(event, id, arrived)) f(value, inner, ecx);
        });
      });
  cx.app().defer([activate = std::move(activate)](App&) mutable { activate(); });
  return std::move(subscription);
}

template <class T, class F>
Window::WindowCallback window_callback(const WeakEntity<T>& self, F f) {
  return [self, f = std::move(f)](Window& window, App& app) mutable {
    return invoke_window_callback<T>(self, window, app, [&](T& value, Window& w, Context<T>& cx) { f(value, w, cx); });
  };
}

// ---- Context

template <class T>
template <class F>
Subscription Context<T>::on_focus(const FocusHandle& handle, Window& window, F f) {
  return focus_listener<T>(*this, handle.id(), window, std::move(f), true);
}

template <class T>
template <class F>
Subscription Context<T>::on_blur(const FocusHandle& handle, Window& window, F f) {
  return focus_listener<T>(*this, handle.id(), window, std::move(f), false);
}

template <class T>
template <class F>
Subscription Context<T>::on_focus_lost(Window& window, F f) {
  auto [subscription, activate] = window.new_focus_lost_listener(window_callback<T>(weak_entity(), std::move(f)));
  app_.defer([activate = std::move(activate)](App&) mutable { activate(); });
  return std::move(subscription);
}

template <class T>
template <class F>
Subscription Context<T>::observe_window_bounds(Window& window, F f) {
  return window.observe_bounds(window_callback<T>(weak_entity(), std::move(f)));
}

template <class T>
template <class F>
Subscription Context<T>::observe_window_activation(Window& window, F f) {
  return window.observe_activation(window_callback<T>(weak_entity(), std::move(f)));
}

template <class T>
template <class E>
void Context<T>::emit(E event) {
  static_assert(EmitsEvent<T, E>, "the entity type does not declare this event (EventEmitter<E>)");
  ArenaRef<E> stored = app_.event_arena().template alloc<E>(std::move(event));
  app_.emit_erased(entity_id(), stored.into_any());
}

template <class T>
template <class E, class F>
Callback<void(const E&, Window&, App&)> Context<T>::listener(F f) {
  return [self = weak_entity(), f = std::move(f)](const E& event, Window& window, App& app) mutable {
    invoke_listener<T>(self, window, app, [&](T& value, Window& w, Context<T>& cx) { f(value, event, w, cx); });
  };
}

template <class T>
template <class E, class V, class F>
Subscription Context<T>::subscribe(const Entity<V>& emitter, F f) {
  static_assert(EmitsEvent<V, E>, "the emitter's type does not declare this event (EventEmitter<E>)");
  return app_.subscribe_internal(
      emitter.any(), type_id<E>(),
      [self = weak_entity(), f = std::move(f)](AnyEntity emitter, const AnyArenaRef& event, App& app) mutable {
        std::optional<Entity<V>> typed = std::move(emitter).template downcast<V>();
        const E& e = event.downcast<E>();
        return invoke_subscriber<T>(self, app, [&](T& value, Context<T>& cx) { f(value, std::move(*typed), e, cx); });
      });
}

template <class T>
template <class W, class F>
Subscription Context<T>::observe(const Entity<W>& observed, F f) {
  return app_.observe_internal(observed.any(), [self = weak_entity(), f = std::move(f)](AnyEntity observed, App& app) mutable {
    std::optional<Entity<W>> typed = std::move(observed).template downcast<W>();
    return invoke_observer<T>(self, app, [&](T& value, Context<T>& cx) { f(value, std::move(*typed), cx); });
  });
}

template <class T>
template <class E, class V, class F>
Subscription Context<T>::subscribe_in(const Entity<V>& emitter, Window& window, F f) {
  static_assert(EmitsEvent<V, E>, "the emitter's type does not declare this event (EventEmitter<E>)");
  app_.ensure_window(entity_id(), window.window_id());
  return app_.new_subscription(
      emitter.entity_id(), type_id<E>(),
      [self = weak_entity(), emitter = emitter.downgrade(), f = std::move(f)](const AnyArenaRef& event, App& app) mutable {
        return invoke_subscriber_in<T>(
            self, emitter.any(), event, type_id<E>(), app,
            [&](T& value, const AnyEntity& emitter_strong, Window& w, Context<T>& cx) {
              std::optional<Entity<V>> typed = emitter_strong.template downcast<V>();
              f(value, *typed, event.downcast<E>(), w, cx);
            });
      });
}

template <class T>
template <class F>
void Context<T>::defer_in(Window& window, F f) {
  app_.ensure_window(entity_id(), window.window_id());
  app_.defer([id = entity_id(), self = weak_entity(), f = std::move(f)](App& app) mutable {
    std::optional<WindowId> recorded = app.window_for_entity(id);
    if (!recorded) return;
    (void)app.update_window_id(*recorded, [&](AnyView, Window& w, App& inner) {
      if (std::optional<Entity<T>> strong = self.upgrade())
        inner.update_entity(*strong, [&](T& value, Context<T>& cx) { std::move(f)(value, w, cx); });
    });
  });
}

template <class T>
template <class F>
Subscription Context<T>::on_release(F f) {
  return app_.new_release_listener(entity_id(), [f = std::move(f)](Box& value, App& app) mutable {
    if (!value.is<T>()) invalid_entity_type();
    std::move(f)(value.downcast<T>(), app);
  });
}

}  // namespace zoda::app::context

namespace zoda::app {

// ---- App fronts that hand out contexts

template <class T, class F>
Entity<T> App::new_entity(F&& build) {
  UpdateScope scope(*this);
  return new_entity_in_update<T>(std::forward<F>(build));
}

template <class T, class F>
Entity<T> App::new_entity_in_update(F&& build) {
  entity_map::Slot<T> slot = entities().template reserve<T>();
  AnyEntity created = slot.entity().any();  // the effect's own reference
  T value = [&]() -> T {
    Context<T> cx(*this, slot.entity());
    return build(cx);
  }();
  queue_entity_created(std::move(created), type_id<T>());
  return entities().insert(std::move(slot), std::move(value));
}

template <class T, class F>
decltype(auto) App::update_entity(const Entity<T>& entity, F&& f) {
  using R = std::invoke_result_t<F&, T&, Context<T>&>;
  detail::ResultSlot<R> out;
  update_entity_erased(entity.entity_id(), type_name_v<T>, [&](Box& value, App& app) {
    T& typed = value.template downcast<T>();
    Context<T> cx(app, entity);
    out.set([&]() -> R { return f(typed, cx); });
  });
  return out.take();
}

template <class T>
const T& App::read_entity(const Entity<T>& entity) const {
  return entities().read(entity);
}

template <class W, class F>
Subscription App::observe(const Entity<W>& observed, F f) {
  return observe_internal(observed.any(), [f = std::move(f)](AnyEntity observed, App& app) mutable {
    f(*std::move(observed).template downcast<W>(), app);
    return true;
  });
}

template <class E, class V, class F>
Subscription App::subscribe(const Entity<V>& emitter, F f) {
  static_assert(context::EmitsEvent<V, E>, "the emitter's type does not declare this event (EventEmitter<E>)");
  return subscribe_internal(emitter.any(), type_id<E>(),
                            [f = std::move(f)](AnyEntity emitter, const AnyArenaRef& event, App& app) mutable {
                              f(*std::move(emitter).template downcast<V>(), event.downcast<E>(), app);
                              return true;
                            });
}

template <class T, class F>
Subscription App::observe_new(F f) {
  return new_entity_created_observer(type_id<T>(), [f = std::move(f)](AnyEntity entity, Window* window, App& app) mutable {
    std::optional<Entity<T>> typed = std::move(entity).template downcast<T>();
    app.update_entity(*typed, [&](T& value, Context<T>& cx) { f(value, window, cx); });
  });
}

template <class G, class F>
Subscription App::observe_global(F f) {
  return new_global_observer(type_id<G>(), [f = std::move(f)](App& app) mutable {
    f(app);
    return true;
  });
}

}  // namespace zoda::app

// ---- handle fronts

namespace zoda::app::entity_map {

template <class T>
const T& Entity<T>::read(const App& app) const {
  return app.read_entity(*this);
}

template <class T>
template <class F>
decltype(auto) Entity<T>::update(App& app, F&& f) const {
  return app.update_entity(*this, std::forward<F>(f));
}

template <class T>
template <class F>
auto WeakEntity<T>::update(App& app, F&& f) const {
  using R = std::invoke_result_t<F&, T&, context::Context<T>&>;
  static_assert(!std::is_reference_v<R>, "an update through a weak handle gives a value");
  std::optional<Entity<T>> strong = upgrade();
  if (!strong) return Result<R>(err(Errc::entity_released));
  if constexpr (std::is_void_v<R>) {
    app.update_entity(*strong, std::forward<F>(f));
    return Result<R>();
  } else {
    return Result<R>(app.update_entity(*strong, std::forward<F>(f)));
  }
}

}  // namespace zoda::app::entity_map

namespace zoda::window::handle {

template <class V>
template <class F>
auto WindowHandle<V>::update(app::App& app, F&& f) const {
  using R = std::invoke_result_t<F&, V&, Window&, app::Context<V>&>;
  using Out = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  Result<std::optional<Out>> done =
      app.update_window_id(window_id(), [&](AnyView root, Window& window, app::App& inner) -> std::optional<Out> {
        std::optional<Entity<V>> view = root.template downcast<V>();
        if (!view) return std::nullopt;
        return inner.update_entity(*view, [&](V& value, app::Context<V>& cx) -> Out {
          if constexpr (std::is_void_v<R>) {
            f(value, window, cx);
            return {};
          } else {
            return f(value, window, cx);
          }
        });
      });
  if (!done) return Result<R>(std::unexpected(std::move(done.error())));
  if (!*done) return Result<R>(err(Errc::root_view_type_changed));
  if constexpr (std::is_void_v<R>) return Result<R>();
  else return Result<R>(std::move(**done));
}

}  // namespace zoda::window::handle

namespace zoda {
using app::Context;
using app::context::EventEmitter;
}  // namespace zoda
