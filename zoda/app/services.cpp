// Foreground tasks and their way back to the App, quit and shutdown, and the platform services
// the App forwards.
#include <execinfo.h>

#include <string>
#include <utility>

#include "support/log.h"
#include "zoda/app/app_internal.h"
#include "zoda/app/async_app.h"
#include "zoda/platform/http_client.h"
#include "zoda/async/oneshot.h"
#include "zoda/async/subscription_impl.h"
#include "zoda/async/ui_thread.h"

namespace zoda::subscription {
template class SubscriberSet<Unit, app::QuitCallback>;
}

namespace zoda::app {

namespace {

constexpr std::string_view log_target = "zoda::app";
constexpr Duration quit_timeout = Duration::milliseconds(200);

std::string current_backtrace() {
  FatalError here{{}, std::source_location::current(), std::vector<void*>(64)};
  int depth = ::backtrace(here.backtrace.data(), static_cast<int>(here.backtrace.size()));
  here.backtrace.resize(depth > 0 ? static_cast<size_t>(depth) : 0);
  return error::describe_backtrace(here);
}

// Keeps a quit callback where it is while the future it made runs: a capturing coroutine
// lambda's future refers to its closure.
Async<void> keep_while_running([[maybe_unused]] std::unique_ptr<QuitCallback> callback, Async<void> future) {
  co_await std::move(future);
}

Async<void> join_all(std::vector<Task<void>> tasks) {
  for (Task<void>& task : tasks) {
    bool finished = co_await task.fallible();
    (void)finished;  // a cancelled quit task has nothing left to wait for
  }
}

}  // namespace

// ---- the asynchronous context

Rc<AppCell> AsyncApp::app() const {
  Rc<AppCell> cell = app_.upgrade();
  if (!cell) fatal("app was released before async operation completed");
  return cell;
}

Result<void> AsyncApp::enter(FnRef<void(App&)> f) const {
  Rc<AppCell> cell = app_.upgrade();
  if (!cell) return err(Errc::app_released);
  if (cell->is_borrowed()) return err(Errc::app_borrowed);
  auto app = cell->borrow_mut();
  if (app->is_quitting()) return err(Errc::app_quitting);
  f(*app);
  return {};
}

void AsyncApp::update_when_free(Callback<void(App&) &&> f) const {
  Rc<AppCell> cell = app_.upgrade();
  if (!cell) return;
  if (!cell->is_borrowed()) {
    auto app = cell->borrow_mut();
    app->update([&](App& inner) { std::move(f)(inner); });
    return;
  }
  // The App is held by an update in progress (a platform callback inside a nested wait, or a
  // callback reached from that update): run once it has ended.
  foreground_
      .spawn([weak = app_, background = background_, f = std::move(f)]() mutable -> Async<void> {
        bool free = co_await detail::wait_until_free(weak, background);
        if (!free) co_return;
        Rc<AppCell> cell = weak.upgrade();
        auto app = cell->borrow_mut();
        app->update([&](App& inner) { std::move(f)(inner); });
      })
      .detach();
}

void refresh_listed_windows(App& app, const std::vector<AnyWindowHandle>& windows) {
  for (const AnyWindowHandle& window : windows)
    (void)log_err(app.update_window(window, [](AnyView, Window& w, App& inner) { (void)w.refresh_visibility(inner); }),
                  log_target);
}

Task<void> spawn_refresh_after_wake(App& app) {
  return app.spawn([](AsyncApp cx) -> Async<void> {
    cx.update([](App& inner) { refresh_listed_windows(inner, inner.windows()); });
    co_return;
  });
}

AsyncApp App::to_async() const {
  return AsyncApp(state_->self_handle, state_->background_executor, state_->foreground_executor);
}

AsyncApp App::prepare_spawn(std::source_location where) {
  if (state_->quitting && support::log::enabled(support::log::Level::Error, log_target)) {
    support::log::emit(support::log::Level::Error, log_target,
                       "Can't spawn on main thread after on_app_quit\n" + current_backtrace(),
                       {{"file", where.file_name()}, {"line", std::to_string(where.line())}});
  }
  return to_async();
}

// ---- quit and shutdown

void App::quit() { state_->platform->quit(); }
bool App::is_quitting() const { return state_->quitting; }

bool App::is_accessibility_disabled() const { return state_->accessibility_disabled; }
void App::set_accessibility_disabled(bool disabled) { state_->accessibility_disabled = disabled; }

Subscription App::on_app_quit(QuitCallback callback) {
  return detail::insert_active(state_->quit_observers, Unit{}, std::move(callback));
}

std::pair<Subscription, Callback<void()>> App::new_quit_observer(QuitCallback callback) {
  return state_->quit_observers.insert(Unit{}, std::move(callback));
}

void App::shutdown(const Rc<AppCell>& cell) {
  ZODA_ASSERT_UI_THREAD();
  std::vector<Task<void>> tasks;
  ForegroundExecutor foreground = cell->borrow()->state_->foreground_executor;
  {
    auto app = cell->borrow_mut();
    detail::AppState& state = *app->state_;
    for (QuitCallback& callback : state.quit_observers.remove(Unit{})) {
      auto owned = std::make_unique<QuitCallback>(std::move(callback));
      Async<void> future = std::move(*owned)(*app);
      tasks.push_back(foreground.spawn(keep_while_running(std::move(owned), std::move(future))));
    }
    app->remove_all_windows();
    app->update([](App&) {});  // flushes what closing the windows queued
    state.quitting = true;
  }
  // The wait runs with the App released: a quit task that comes back to the App (to save its
  // state, say) finds it free. Window updates are refused while quitting.
  if (!tasks.empty()) {
    auto joined = foreground.block_with_timeout(quit_timeout, join_all(std::move(tasks)));
    if (!joined) support::log::emit(support::log::Level::Error, log_target, "timed out waiting on app_will_quit");
  }
  cell->borrow_mut()->state_->quitting = false;
}

void App::register_quit_callback(const Rc<AppCell>& cell) {
  cell->borrow()->platform().on_quit([weak = cell.downgrade()]() {
    Rc<AppCell> app = weak.upgrade();
    // Nothing is left to shut down once the App is gone, so the platform may end its loop.
    if (!app) return true;
    // A quit request while an update holds the App is declined, not queued.
    if (app->is_borrowed()) return false;
    shutdown(app);
    return true;
  });
}

// ---- platform services

void App::activate(bool ignoring_other_apps) { state_->platform->activate(ignoring_other_apps); }
void App::hide() { state_->platform->hide(); }
void App::hide_other_apps() { state_->platform->hide_other_apps(); }
void App::unhide_other_apps() { state_->platform->unhide_other_apps(); }
void App::open_url(const std::string& url) { state_->platform->open_url(url); }

oneshot::Receiver<platform::PathPromptResult> App::prompt_for_paths(platform::PathPromptOptions options) {
  return state_->platform->prompt_for_paths(std::move(options));
}

void App::write_to_clipboard(ClipboardItem item) { state_->platform->write_to_clipboard(std::move(item)); }
std::optional<ClipboardItem> App::read_from_clipboard() { return state_->platform->read_from_clipboard(); }
std::optional<ClipboardItem> App::read_from_clipboard_without_waiting() {
  return state_->platform->read_from_clipboard_without_waiting();
}
oneshot::Receiver<platform::ClipboardRead> App::read_from_clipboard_async() {
  return state_->platform->read_from_clipboard_async();
}
void App::write_to_primary(ClipboardItem item) { state_->platform->write_to_primary(std::move(item)); }
std::optional<ClipboardItem> App::read_from_primary() { return state_->platform->read_from_primary(); }
std::vector<std::shared_ptr<PlatformDisplay>> App::displays() { return state_->platform->displays(); }
std::shared_ptr<PlatformDisplay> App::primary_display() { return state_->platform->primary_display(); }

std::shared_ptr<PlatformDisplay> App::find_display(DisplayId id) {
  for (std::shared_ptr<PlatformDisplay>& display : state_->platform->displays())
    if (display->id() == id) return std::move(display);
  return nullptr;
}

void App::set_reduce_motion(bool reduce_motion) {
  if (state_->reduce_motion == reduce_motion) return;
  state_->reduce_motion = reduce_motion;
  refresh_windows();
}

bool App::reduce_motion() const { return state_->reduce_motion; }
Instant App::animation_reference_instant() const { return state_->animation_reference; }
void App::set_cursor_hide_mode(CursorHideMode mode) { state_->cursor_hide_mode = mode; }
CursorHideMode App::cursor_hide_mode() const { return state_->cursor_hide_mode; }

const std::shared_ptr<HttpClient>& App::http_client() const { return state_->http_client; }
void App::set_http_client(std::shared_ptr<HttpClient> client) { state_->http_client = std::move(client); }

}  // namespace zoda::app
