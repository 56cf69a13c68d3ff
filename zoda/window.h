// One window: the platform window it drives, its root view, focus, the observers of its
// bounds, activation, appearance and focus, and the invalidator that decides when it needs a
// frame. The application owns every window and lends it out for one update at a time
// (zoda/app.h); nothing else holds a `Window`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zoda/app/entity_map.h"
#include "zoda/callback.h"
#include "zoda/error.h"
#include "zoda/fwd.h"
#include "zoda/geometry.h"
#include "zoda/platform/values.h"
#include "zoda/rc.h"
#include "zoda/view.h"
#include "zoda/window/focus.h"
#include "zoda/window/handle.h"

namespace zoda::action {
class Action;
}
namespace zoda::platform::keystroke {
struct Keystroke;
}
namespace zoda::assets {
class RenderImage;
}

namespace zoda::window {

using app::entity_map::AccessedSet;

struct WindowOptions {
  // Where and how the window opens; the primary display's default bounds when absent.
  std::optional<platform::WindowBounds> window_bounds;
  std::optional<std::string> title;
  std::optional<platform::DisplayId> display_id;
  std::optional<std::string> app_id;
  bool focus = true;
  bool show = true;
  bool resizable = true;
  bool minimizable = true;
};

// A keystroke as interceptors and observers see it. The key system gives it its keystroke,
// action and key-context types.
struct KeystrokeEvent {
  std::string keystroke;
  // False only when the keystroke went to text input without consulting the key bindings.
  bool consulted_bindings = true;
};

struct WindowFocusEvent {
  std::vector<FocusId> previous_focus_path;
  std::vector<FocusId> current_focus_path;
};

// Decides whether a window needs a frame: a dirty flag, the views to draw again, and whether a
// draw is running (notifications during a draw only mark the view). Shared between the window
// and the application, which invalidates the windows that last read a notified entity.
class WindowInvalidator {
 public:
  WindowInvalidator();

  // Records the view as dirty; unless the window is drawing, marks the window dirty and queues
  // a notification of the entity.
  void invalidate_view(EntityId id, App& app) const;
  bool is_dirty() const;
  void set_dirty(bool dirty) const;
  bool is_drawing() const;
  void set_drawing(bool drawing) const;
  bool is_view_dirty(EntityId id) const;
  AccessedSet take_dirty_views() const;
  friend bool ptr_eq(const WindowInvalidator& a, const WindowInvalidator& b) { return ptr_eq(a.state_, b.state_); }

 private:
  struct State {
    bool dirty = true;
    bool drawing = false;
    AccessedSet dirty_views;
  };
  Rc<RefCell<State>> state_;
};

// What a draw leaves to its caller: clearing the element arena once the frame is done with it.
struct [[nodiscard]] ArenaClearNeeded {
  void clear(App& app) const;
};

namespace detail {
struct WindowState;
}

class Window {
 public:
  using ui_thread_only = void;
  using WindowCallback = Callback<bool(Window&, App&)>;
  using FocusCallback = Callback<bool(const WindowFocusEvent&, Window&, App&)>;

  // Opens the platform window and builds the window around it; the platform's error otherwise.
  static Result<std::unique_ptr<Window>> new_window(AnyWindowHandle handle, WindowOptions options, App& app);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  AnyWindowHandle handle() const;
  WindowId window_id() const { return handle().window_id(); }
  const std::optional<AnyView>& root() const;
  void set_root(AnyView root);
  platform::PlatformWindow& platform_window() const;
  const WindowInvalidator& invalidator() const;

  // Asks the application to close the window at the end of the current update.
  void remove_window();
  bool is_removed() const;

  Bounds<Pixels> bounds() const;
  Size<Pixels> viewport_size() const;
  float scale_factor() const;
  platform::WindowAppearance appearance() const;
  std::optional<platform::DisplayId> display_id() const;
  bool is_window_active() const;
  // Brings the window to the front and gives it the input focus.
  void activate_window();

  // ---- focus

  std::optional<FocusId> focused_id() const;
  void focus(const FocusHandle& handle);
  // Drops the focus (and refreshes) when there is one.
  void blur();
  uint64_t focus_counter() const;

  // ---- frames

  // The next draw renders every view again.
  void refresh();
  bool is_refreshing() const;
  // Runs `callback` at the next frame.
  void on_next_frame(Callback<void(Window&, App&) &&> callback);
  // Dirty, drawn and not presented, or callbacks waiting for the next frame.
  bool needs_frame() const;
  // Draws one frame. Nothing renders yet: it takes the window's dirty state and records what the
  // frame read.
  ArenaClearNeeded draw(App& app);
  uint64_t draw_count() const;
  // Removes every frame of the image from the sprite atlas.
  Result<void> drop_image(std::shared_ptr<const assets::RenderImage> image);

  // ---- actions and pending keystrokes

  // Dispatches the action from the focused element at the end of the current effect cycle; the
  // App's own listeners take part.
  void dispatch_action(std::unique_ptr<action::Action> action, App& app);
  // Whether something on the focus path or the App listens for the action.
  bool is_action_available(const action::Action& action, const App& app) const;
  // The keystrokes of a multi-keystroke binding typed so far.
  const std::vector<platform::keystroke::Keystroke>& pending_keystrokes() const;
  void set_pending_keystrokes(std::vector<platform::keystroke::Keystroke> keystrokes);
  void clear_pending_keystrokes();

  // ---- observers, each answering whether it stays

  Subscription observe_bounds(WindowCallback callback);
  Subscription observe_activation(WindowCallback callback);
  Subscription observe_appearance(WindowCallback callback);
  Subscription on_focus_lost(WindowCallback callback);
  // Inactive until the returned action runs.
  std::pair<Subscription, Callback<void()>> new_focus_listener(FocusCallback callback);
  std::pair<Subscription, Callback<void()>> new_focus_lost_listener(WindowCallback callback);

  // At the end of a frame, with the focus path and active state the replaced frame had: when
  // either changed, runs the focus-lost listeners if the focus went away, then the focus
  // listeners (a path is empty for an inactive window). Paths end with the focused element.
  void emit_focus_changes(const std::vector<FocusId>& previous_path, bool was_active,
                          const std::vector<FocusId>& current_path, App& app);

  // ---- tasks

  // `f(AsyncWindowContext) -> Async<R>` as a foreground task of this window (zoda/app/async_app.h).
  template <class F>
  auto spawn(App& app, F f);

  // Platform reports: re-read the state and run the matching observers.
  void appearance_changed(App& app);
  void bounds_changed(App& app);
  // Re-reads the visibility; answers whether it changed.
  bool refresh_visibility(App& app);
  platform::WindowVisibility visibility() const;
  void activation_changed(bool active, App& app);

 private:
  explicit Window(std::unique_ptr<detail::WindowState> state);
  std::unique_ptr<detail::WindowState> state_;
};

}  // namespace zoda::window

namespace zoda {
using window::ArenaClearNeeded;
using window::KeystrokeEvent;
using window::Window;
using window::WindowFocusEvent;
using window::WindowInvalidator;
using window::WindowOptions;
}  // namespace zoda
