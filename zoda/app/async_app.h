// Foreground tasks of the App, and the way they come back to it.
//
// Code on the UI thread that has to wait starts a foreground task instead of blocking. The task
// gets an `AsyncApp`: a weak handle to the App's cell and both executors. It never holds the App
// across a wait; each time it needs the App it comes back in one of three ways:
//   - `AsyncApp::update(f)`: an application update (the App must still exist: fatal otherwise);
//   - `AsyncApp::update_window(handle, f)`: a window update, refused with "app was released",
//     "app is already borrowed", "app is quitting" or "window not found";
//   - `WeakEntity<T>::update_in(cx, f)`: an update of the entity inside the window the App
//     records for it now, "entity released" or else "entity has no current window".
//
//   Task<void> t = cx.spawn_in(window, [](WeakEntity<Editor> self, AsyncWindowContext cx) -> Async<void> {
//     Task<void> pause = cx.background_executor().timer(Duration::milliseconds(500));
//     co_await pause;
//     (void)self.update_in(cx, [](Editor& e, Window& w, Context<Editor>& cx) { e.blink(w, cx); });
//   });
#pragma once

#include <optional>
#include <source_location>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/async/executor.h"

namespace zoda::app {

class AsyncApp {
 public:
  AsyncApp(WeakRc<AppCell> app, BackgroundExecutor background, ForegroundExecutor foreground)
      : app_(std::move(app)), background_(std::move(background)), foreground_(std::move(foreground)) {}

  const WeakRc<AppCell>& app_handle() const { return app_; }
  const BackgroundExecutor& background_executor() const { return background_; }
  const ForegroundExecutor& foreground_executor() const { return foreground_; }

  // The App's cell. The App lives until the process ends, so a task that outlives it is a broken
  // invariant: fatal "app was released before async operation completed".
  Rc<AppCell> app() const;

  // Runs `f(App&)` as one application update. The App must still exist and be free (fatal
  // "already borrowed" otherwise).
  template <class F>
  decltype(auto) update(F&& f) const {
    Rc<AppCell> cell = app();
    auto app = cell->borrow_mut();
    return app->update(std::forward<F>(f));
  }

  // `f(AnyView root, Window&, App&) -> R` inside an update of the window; R or the reason why not.
  template <class F>
  auto update_window(const AnyWindowHandle& window, F&& f) const {
    using R = std::invoke_result_t<F&, AnyView, Window&, App&>;
    std::optional<Result<R>> out;
    Result<void> entered = enter([&](App& app) { out.emplace(app.update_window(window, std::forward<F>(f))); });
    if (!entered) return Result<R>(std::unexpected(std::move(entered.error())));
    return std::move(*out);
  }

  // Spawns `f(AsyncApp) -> Async<R>` on the foreground executor.
  template <class F>
  auto spawn(F f, std::source_location where = std::source_location::current()) const {
    return foreground_.spawn(async::call_owned(std::move(f), *this), where);
  }

  // Runs `f(App&)` as an application update now when the App is free, else once the update that
  // holds it has ended; nothing when the App is gone. For platform callbacks, which may arrive
  // while an update holds the App.
  void update_when_free(Callback<void(App&) &&> f) const;

  // Reaches the App for a window path: "app was released", "app is already borrowed" or
  // "app is quitting" when `f` cannot run.
  Result<void> enter(FnRef<void(App&)> f) const;

 private:
  WeakRc<AppCell> app_;
  BackgroundExecutor background_;
  ForegroundExecutor foreground_;
};

// The context of a task started for one window.
class AsyncWindowContext {
 public:
  AsyncWindowContext(AsyncApp app, AnyWindowHandle window) : app_(std::move(app)), window_(window) {}

  const AsyncApp& async_app() const { return app_; }
  operator const AsyncApp&() const { return app_; }  // NOLINT: a window context is an AsyncApp too
  const AnyWindowHandle& window_handle() const { return window_; }
  const BackgroundExecutor& background_executor() const { return app_.background_executor(); }
  const ForegroundExecutor& foreground_executor() const { return app_.foreground_executor(); }

  template <class F>
  decltype(auto) update(F&& f) const {
    return app_.update(std::forward<F>(f));
  }
  // `f(Window&, App&) -> R` inside an update of this context's window.
  template <class F>
  auto update_window(F&& f) const {
    return app_.update_window(window_, [&](AnyView, Window& window, App& app) { return f(window, app); });
  }
  template <class F>
  auto update_window(const AnyWindowHandle& window, F&& f) const {
    return app_.update_window(window, std::forward<F>(f));
  }

 private:
  AsyncApp app_;
  AnyWindowHandle window_;
};

// After the system woke: every window re-reads its visibility, in one application update. A
// window gone by then is logged ("window not found") and the others still refresh.
Task<void> spawn_refresh_after_wake(App& app);
// The body of that update, over the windows listed when it began.
void refresh_listed_windows(App& app, const std::vector<AnyWindowHandle>& windows);

// ---- App fronts

template <class F>
auto App::spawn(F f, std::source_location where) {
  AsyncApp cx = prepare_spawn(where);
  return cx.spawn(std::move(f), where);
}

template <class F>
auto App::with_window(EntityId id, F&& f) {
  using R = std::invoke_result_t<F&, Window&, App&>;
  using Out = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  std::optional<WindowId> window = window_for_entity(id);
  if (!window) return std::optional<Out>();
  Result<R> done = update_window_id(*window, [&](AnyView, Window& w, App& app) { return f(w, app); });
  if (!done) return std::optional<Out>();
  if constexpr (std::is_void_v<R>) return std::optional<Out>(std::in_place);
  else return std::optional<Out>(std::move(*done));
}

}  // namespace zoda::app

// ---- window and context fronts

namespace zoda::window {

template <class F>
auto Window::spawn(App& app, F f) {
  return app.spawn([window = handle(), f = std::move(f)](app::AsyncApp cx) mutable {
    return f(app::AsyncWindowContext(std::move(cx), window));
  });
}

}  // namespace zoda::window

namespace zoda::app::context {

template <class T>
template <class F>
auto Context<T>::spawn(F f) {
  return app_.spawn(
      [self = weak_entity(), f = std::move(f)](AsyncApp cx) mutable { return f(std::move(self), std::move(cx)); });
}

template <class T>
template <class F>
auto Context<T>::spawn_in(Window& window, F f) {
  return window.spawn(app_, [self = weak_entity(), f = std::move(f)](AsyncWindowContext cx) mutable {
    return f(std::move(self), std::move(cx));
  });
}

}  // namespace zoda::app::context

namespace zoda::app::entity_map {

template <class T>
template <class F>
auto WeakEntity<T>::update(const app::AsyncApp& cx, F&& f) const {
  return cx.update([&](App& app) { return update(app, std::forward<F>(f)); });
}

template <class T>
template <class F>
auto WeakEntity<T>::update_in(const app::AsyncApp& cx, F&& f) const {
  using R = std::invoke_result_t<F&, T&, Window&, context::Context<T>&>;
  static_assert(!std::is_reference_v<R>, "an update through a weak handle gives a value");
  std::optional<Entity<T>> strong = upgrade();
  if (!strong) return Result<R>(err(Errc::entity_released));
  std::optional<Result<R>> out;
  Result<void> entered = cx.enter([&](App& app) {
    auto done = app.with_window(strong->entity_id(), [&](Window& window, App& inner) {
      return inner.update_entity(*strong, [&](T& value, context::Context<T>& ecx) { return f(value, window, ecx); });
    });
    if (!done) return;
    if constexpr (std::is_void_v<R>) out.emplace();
    else out.emplace(std::move(*done));
  });
  if (!entered || !out) return Result<R>(err(Errc::no_current_window));
  return std::move(*out);
}

}  // namespace zoda::app::entity_map

namespace zoda {
using app::AsyncApp;
using app::AsyncWindowContext;
}  // namespace zoda
