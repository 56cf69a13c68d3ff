// How the platform window reaches its `Window`. Every callback holds the window's handle and a
// weak application handle, never the window: it goes through one application update of the
// window, and when the application is gone, busy with another update, quitting, or the window has
// closed, it logs why and answers its neutral value (nothing, false flags, no area). The close
// and should-close callbacks have sequences of their own. Also the window operations that only
// forward to the platform window, and the image of the last frame.
#include <source_location>
#include <utility>

#include "support/log.h"
#include "zoda/app/async_app.h"
#include "zoda/app/window_tabs.h"
#include "zoda/profiler/journal.h"
#include "zoda/window/window_state.h"

namespace zoda::window {

namespace {

using app::SystemWindowTabController;

void log_callback_error(const Error& error, const std::source_location& where) {
  MIRVO_ERROR("zoda::window", "{} ({}:{})", error.to_string(), where.file_name(), where.line());
}

// Runs `body` in an update of the window; logs the reason when it cannot run.
bool in_window(const AsyncApp& cx, AnyWindowHandle handle, FnRef<void(Window&, App&)> body,
               std::source_location where = std::source_location::current()) {
  Result<void> done = cx.update_window(handle, [&](AnyView, Window& window, App& app) { body(window, app); });
  if (!done) log_callback_error(done.error(), where);
  return done.has_value();
}

// A callback that runs `f(Window&, App&)` through the wrapper.
template <class F>
auto through_window(const AsyncApp& cx, AnyWindowHandle handle, F f,
                    std::source_location where = std::source_location::current()) {
  return [cx, handle, f = std::move(f), where]() mutable { (void)in_window(cx, handle, f, where); };
}

// A tab operation of the application's tab controller, for this window.
auto tab_operation(const AsyncApp& cx, AnyWindowHandle handle, void (*operation)(App&, WindowId),
                   std::source_location where = std::source_location::current()) {
  return through_window(
      cx, handle, [operation](Window& window, App& app) { operation(app, window.window_id()); }, where);
}

void close_window(const AsyncApp& cx, AnyWindowHandle handle) {
  if (!cx.app_handle().upgrade()) {
    // Nothing is left to tidy up without an application.
    MIRVO_DEBUG("zoda::window", "window closed after the application was released");
    return;
  }
  // The application drops the window when this update ends; not while it quits, when shutdown
  // closes every window. Then the window's tab goes, in an update of its own. A close that
  // arrives while another update holds the application is carried out once that update has
  // ended: dropped, it would leave a window without its native window in the table.
  cx.update_when_free([handle](App& app) {
    if (!app.is_quitting()) (void)app.update_window(handle, [](AnyView, Window& window, App&) { window.remove_window(); });
  });
  cx.update_when_free([id = handle.window_id()](App& app) { (void)SystemWindowTabController::remove_tab(app, id); });
}

}  // namespace

void install_window_callbacks(platform::PlatformWindow& native, AnyWindowHandle handle, App& app) {
  AsyncApp cx = app.to_async();
  SystemWindowTabController::init_visible(app, native.tab_bar_visible());

  native.on_close([cx, handle]() { close_window(cx, handle); });
  native.on_resize([cx, handle](Size<Pixels>, float) {
    (void)in_window(cx, handle, [](Window& window, App& app) { window.bounds_changed(app); });
  });
  native.on_moved(through_window(cx, handle, [](Window& window, App& app) { window.bounds_changed(app); }));
  native.on_appearance_changed([cx, handle]() {
    // Applied once the platform's callback has returned.
    cx.foreground_executor()
        .spawn([cx, handle]() -> Async<void> {
          (void)in_window(cx, handle, [](Window& window, App& app) { window.appearance_changed(app); });
          co_return;
        })
        .detach();
  });
  native.on_active_status_change([cx, handle](bool active) {
    (void)in_window(cx, handle, [active](Window& window, App& app) { window.activation_changed(active, app); });
  });
  native.on_visibility_change([cx, handle](platform::WindowVisibility) {
    (void)in_window(cx, handle, [](Window& window, App& app) { (void)window.refresh_visibility(app); });
  });
  native.on_hover_status_change([cx, handle](bool hovered) {
    (void)in_window(cx, handle, [hovered](Window& window, App& app) { window.hover_changed(hovered, app); });
  });
  native.on_input([cx, handle](PlatformInput input) {
    DispatchEventResult result{false, false};  // the event is dropped when it cannot be dispatched
    (void)in_window(cx, handle, [&](Window& window, App& app) { result = window.dispatch_event(std::move(input), app); });
    return result;
  });
  native.on_hit_test_window_control([cx, handle]() {
    std::optional<WindowControlArea> area;
    (void)in_window(cx, handle, [&](Window& window, App&) { area = window.window_control_area(); });
    return area;
  });
  native.on_move_tab_to_new_window(tab_operation(cx, handle, &SystemWindowTabController::move_tab_to_new_window));
  native.on_merge_all_windows(tab_operation(cx, handle, &SystemWindowTabController::merge_all_windows));
  native.on_select_next_tab(tab_operation(cx, handle, &SystemWindowTabController::select_next_tab));
  native.on_select_previous_tab(tab_operation(cx, handle, &SystemWindowTabController::select_previous_tab));
  native.on_toggle_tab_bar(through_window(cx, handle, [](Window& window, App& app) {
    SystemWindowTabController::set_visible(app, window.platform_window().tab_bar_visible());
  }));
}

// ---- state the callbacks refresh

void Window::activation_changed(bool active, App& app) {
  state_->shared->active = active;
  // Keys pressed or released while another window had the keyboard never reached this one.
  state_->modifiers = state_->platform_window->modifiers();
  state_->capslock = state_->platform_window->capslock();
  run_window_callbacks(state_->activation_observers, *this, app);
  bounds_changed(app);
  refresh();
  SystemWindowTabController::update_last_active(app, window_id());
}

void Window::bounds_changed(App& app) {
  platform::PlatformWindow& native = *state_->platform_window;
  state_->scale_factor = native.scale_factor();
  state_->viewport_size = native.content_size();
  ++state_->paint_context_changes;
  std::shared_ptr<PlatformDisplay> display = native.display();
  state_->display_id = display ? std::optional(display->id()) : std::nullopt;
  state_->mouse_position = native.mouse_position();
  refresh();
  run_window_callbacks(state_->bounds_observers, *this, app);
}

void Window::appearance_changed(App& app) {
  state_->appearance = state_->platform_window->appearance();
  run_window_callbacks(state_->appearance_observers, *this, app);
}

bool Window::refresh_visibility(App& app) {
  platform::WindowVisibility now = state_->platform_window->visibility();
  if (now == state_->visibility) return false;
  state_->visibility = now;
  Instant at = time::monotonic_now();
  profiler::journal::set_visibility(window_id(), now == platform::WindowVisibility::Occluded, at);
  if (state_->invalidator.is_dirty() || state_->shared->needs_present)
    profiler::journal::record_frame_pending(window_id(), at);
  run_window_callbacks(state_->visibility_observers, *this, app);
  return true;
}

void Window::hover_changed(bool hovered, App& app) {
  bool changed = state_->hovered != hovered;
  state_->hovered = hovered;
  refresh();
  if (changed) run_window_callbacks(state_->hover_observers, *this, app);
}

bool Window::is_hovered() const { return state_->hovered; }
platform::WindowVisibility Window::visibility() const { return state_->visibility; }

std::optional<WindowControlArea> Window::window_control_area() const {
  for (const auto& [area, hitbox] : state_->rendered().window_control_hitboxes)
    if (state_->mouse_hit_test.contains(hitbox.id)) return area;
  return std::nullopt;
}

void Window::on_window_should_close(App& app, Callback<bool(Window&, App&)> callback) {
  AsyncApp cx = app.to_async();
  state_->platform_window->on_should_close([cx, handle = handle(), callback = std::move(callback)]() mutable {
    // Whatever keeps the callback from running lets the window close, quietly.
    Result<bool> answer =
        cx.update_window(handle, [&](AnyView, Window& window, App& inner) { return callback(window, inner); });
    return answer.value_or(true);
  });
}

// ---- window operations

platform::WindowBounds Window::inner_window_bounds() const { return state_->platform_window->inner_window_bounds(); }
bool Window::is_maximized() const { return state_->platform_window->is_maximized(); }
platform::WindowDecorations Window::window_decorations() const {
  return state_->platform_window->window_decorations();
}
bool Window::is_fullscreen() const { return state_->platform_window->is_fullscreen(); }
void Window::zoom_window() { state_->platform_window->zoom(); }
void Window::minimize_window() { state_->platform_window->minimize(); }
void Window::toggle_fullscreen() { state_->platform_window->toggle_fullscreen(); }
void Window::start_window_move() { state_->platform_window->start_window_move(); }
void Window::titlebar_double_click() {
  state_->platform_window->titlebar_double_click(state_->resizable, state_->minimizable);
}

std::shared_ptr<PlatformDisplay> Window::display(App& app) const {
  if (!state_->display_id) return nullptr;
  for (std::shared_ptr<PlatformDisplay>& display : app.platform().displays())
    if (display->id() == *state_->display_id) return display;
  return nullptr;
}

Result<RgbaImage> Window::render_to_image() const {
  if (!state_->rendered_geometry) return err(Errc::no_frame_rendered);
  platform::PlatformWindow& native = *state_->platform_window;
  const auto& [size, scale] = *state_->rendered_geometry;
  Size<Pixels> now = native.content_size();
  // Exact: the image must be of the frame the window shows at this size.
  if (now.width.value != size.width.value || now.height.value != size.height.value || native.scale_factor() != scale)
    return err(Errc::frame_geometry_changed);
  return native.render_to_image(state_->rendered().scene);
}

AsyncWindowContext Window::to_async(App& app) const { return AsyncWindowContext(app.to_async(), handle()); }

}  // namespace zoda::window
