/*
 * Both functions wrap the caller's callable in one `update_window` call, dropping the view
 * argument; a failed update becomes false for events and is ignored for deferred work.
 */
#include "zoda/window/window_handles.h"

namespace zoda::window::window_handles {

bool deliver_window_event(const AnyWindowHandle& handle, const AnyArenaRef& event, TypeId expected, App& app,
                          FnRef<bool(Window&, App&)> body) {
  // Checked before the window lookup, so a mismatched type is fatal even when the window is gone.
  if (event.type() != expected) fatal("invalid event type");
  Result<bool> delivered = app.update_window(handle, [&](AnyView, Window& window, App& inner) { return body(window, inner); });
  return delivered.value_or(false);  // "window not found": the subscription ends
}

// The result is discarded, so a caller can't tell whether `f` ran.
void run_deferred(const AnyWindowHandle& handle, App& app, FnRef<void(Window&, App&)> f) {
  (void)app.update_window(handle, [&](AnyView, Window& window, App& inner) { f(window, inner); });
}

}  // namespace zoda::window::window_handles
