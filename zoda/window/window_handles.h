// Reaching a window from outside its update: event subscriptions that run in the window, work
// deferred to the end of the effect cycle, and updates through a window handle. Each copes with
// the window or the application having gone in between: subscriptions end and deferred work is
// dropped quietly, handle updates answer the reason.
//
//   Subscription s = window.subscribe<Saved>(buffer, app, [](Entity<Buffer> b, const Saved& e, Window& w, App& a) {
//     w.refresh();
//   });
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/window/window.h"

namespace zoda::window::window_handles {

// Runs `body` in an update of the window for an event delivered to a window subscription; false
// (the subscription ends) when the window is gone or `body` answers false. An event of another
// type than `expected` is fatal ("invalid event type").
bool deliver_window_event(const AnyWindowHandle& handle, const AnyArenaRef& event, TypeId expected, App& app,
                          FnRef<bool(Window&, App&)> body);
// Runs `f(Window&, App&)` in an update of the window; nothing when the window is gone.
void run_deferred(const AnyWindowHandle& handle, App& app, FnRef<void(Window&, App&)> f);

}  // namespace zoda::window::window_handles

namespace zoda::window {

template <class E, class V, class F>
Subscription Window::subscribe(const Entity<V>& emitter, App& app, F f) {
  static_assert(app::context::EmitsEvent<V, E>, "the emitter's type does not declare this event (EventEmitter<E>)");
  return app.new_subscription(
      emitter.entity_id(), type_id<E>(),
      [emitter = emitter.downgrade(), handle = handle(), f = std::move(f)](const AnyArenaRef& event, App& app) mutable {
        return window_handles::deliver_window_event(handle, event, type_id<E>(), app, [&](Window& window, App& inner) {
          std::optional<Entity<V>> strong = emitter.upgrade();
          if (!strong) return false;
          f(*strong, event.downcast<E>(), window, inner);
          return true;
        });
      });
}

template <class V, class E>
Callback<void(const E&, Window&, App&)> Window::listener_for(const Entity<V>& view,
                                                             void (V::*method)(const E&, Window&, app::context::Context<V>&)) {
  return [view = view.downgrade(), method](const E& event, Window& window, App& app) {
    std::optional<Entity<V>> strong = view.upgrade();
    if (!strong) return;  // the view was released: nothing to do
    app.update_entity(*strong, [&](V& value, app::context::Context<V>& cx) { (value.*method)(event, window, cx); });
  };
}

template <class F>
void Window::defer(App& app, F f) {
  app.defer([handle = handle(), f = std::move(f)](App& app) mutable {
    window_handles::run_deferred(handle, app, [&](Window& window, App& inner) { std::move(f)(window, inner); });
  });
}

}  // namespace zoda::window

namespace zoda::window::handle {

template <class F>
auto AnyWindowHandle::update(const app::AsyncApp& cx, F&& f) const {
  return cx.update_window(*this, std::forward<F>(f));
}

}  // namespace zoda::window::handle
