// The application: all UI state of the process, on the UI thread.
//
// The `App` owns the entity store, the windows, the effect queue, every observer list, the
// globals and the asset cache. Every change runs inside an update: the update depth rises, the
// caller's function runs with the App, and when the outermost update ends the queued effects
// are flushed (notifications, emitted events, window refreshes, global changes, deferred
// callbacks, entity creations), released entities are torn down and windows that need a frame
// ask for one. Nested updates flush once, with the outermost.
//
//   Application::with_platform(platform).run([](App& app) {
//     Entity<Counter> counter = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
//     counter.update(app, [](Counter& c, Context<Counter>& cx) { ++c.count; cx.notify(); });
//   });
//
// `App&` is a parameter and nothing else: stored callbacks keep weak handles and get the App
// handed to them when they run.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zoda/app/entity_map.h"
#include "zoda/base/arena.h"
#include "zoda/base/box.h"
#include "zoda/base/callback.h"
#include "zoda/base/error.h"
#include "zoda/fwd.h"
#include "zoda/base/geometry.h"
#include "zoda/platform/values.h"
#include "zoda/base/rc.h"
#include "zoda/base/type_tag.h"
#include "zoda/view.h"
#include "zoda/window/window.h"
#include "zoda/window/input/dispatch_phase.h"
#include "zoda/window/input/focus.h"
#include "zoda/window/handle.h"

namespace zoda::assets {
class AssetSource;
class RenderImage;
}  // namespace zoda::assets
namespace zoda::text_system {
class TextSystem;
}
namespace zoda::svg_renderer {
class SvgRenderer;
}
namespace zoda::asset_cache {
template <class T>
class CachedLoad;
}
namespace zoda::app::context {
template <class T>
class Context;
}
namespace zoda::oneshot {
template <class T>
class Receiver;
}
namespace zoda::platform {
struct ClipboardItem;
struct PathPromptOptions;
}  // namespace zoda::platform
namespace zoda::http_client {
class HttpClient;
}
namespace zoda::action {
class Action;
class ActionRegistry;
}  // namespace zoda::action
namespace zoda::keymap {
class Keymap;
}
namespace zoda::keymap::binding {
class KeyBinding;
}
namespace zoda::platform::app_menu {
struct Menu;
}

namespace zoda::app {

using action::Action;
using action::ActionRegistry;
using context::Context;
using entity_map::AccessedSet;
using window::KeystrokeEvent;
using window::WindowInvalidator;
using window::WindowOptions;

class App;
class AsyncApp;

// When typing hides the mouse pointer until it moves: never; on a key that types a character; or
// also after an action handled while the keyboard gave the window's last input.
enum class CursorHideMode : uint8_t { Never = 0, OnTyping = 1, OnTypingAndActions = 2 };
using AppCell = RefCell<App>;
struct Effect;

namespace detail {
struct AppState;

// Where a typed front keeps the result of a callback run by an erased core.
template <class R>
class ResultSlot {
  using Stored = std::conditional_t<std::is_reference_v<R>, std::remove_reference_t<R>*, R>;

 public:
  template <class F>
  void set(F&& f) {
    if constexpr (std::is_reference_v<R>) value_.emplace(&f());
    else value_.emplace(f());
  }
  bool has_value() const { return value_.has_value(); }
  void reset() { value_.reset(); }
  R take();

 private:
  std::optional<Stored> value_;
};

template <>
class ResultSlot<void> {
 public:
  template <class F>
  void set(F&& f) {
    f();
    set_ = true;
  }
  bool has_value() const { return set_; }
  void reset() { set_ = false; }
  void take();

 private:
  bool set_ = false;
};

// Through a template, so that this header needs no complete Action.
template <class A, class Base>
const A* downcast_action(const Base& action) {
  return action.template downcast<A>();
}

[[noreturn]] void missing_result();          // "an update ended without a result"
[[noreturn]] void update_callback_taken();   // "an update callback was called twice"
}  // namespace detail

// The arguments of a window update: a new reference to the root view, the window and the App.
struct WindowLease {
  AnyView root;
  Window& window;
  App& app;
};

// A drag in progress: the view drawn under the pointer, the dragged value (drop targets match
// it by type) and where the pointer grabbed the view.
struct AnyDrag {
  // Asked for the drag's files when the pointer leaves the window with the button held; files
  // hand the drag over to the platform, nothing keeps it inside.
  using ExternalDragCallback = Callback<std::optional<platform::input::FileDragPaths>(Window& window, App& app)>;
  using ExternalDragProvider = Rc<ExternalDragCallback>;

  AnyView view;
  Rc<Box> value;
  Point<Pixels> cursor_offset;
  std::optional<ExternalDragProvider> external_drag_provider;
  // The cursor of the whole window while the drag lasts.
  std::optional<style::CursorStyle> cursor_style;
};

class App {
 public:
  using ui_thread_only = void;

  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // ---- platform and services

  Platform& platform() const;
  const std::shared_ptr<Platform>& platform_handle() const;
  const BackgroundExecutor& background_executor() const;
  const ForegroundExecutor& foreground_executor() const;
  // Fonts, shaping and line layout over the platform's text system.
  const std::shared_ptr<text_system::TextSystem>& text_system() const;
  const platform::PlatformKeyboardLayout& keyboard_layout() const;
  const std::shared_ptr<platform::PlatformKeyboardMapper>& keyboard_mapper() const;
  const std::shared_ptr<assets::AssetSource>& asset_source() const;
  // The renderer of SVG icons and images, reading from the asset source.
  const svg_renderer::SvgRenderer& svg_renderer() const;
  // The App's own cell, weakly: what outlives an update keeps this, never the App.
  WeakRc<AppCell> self_handle() const;
  FocusHandle focus_handle();
  // The table every focus handle of the application counts in.
  const std::shared_ptr<window::FocusMap>& focus_map() const;

  // ---- entities

  // Creates an entity: `build(Context<T>&) -> T` runs with the new entity's context (its value
  // does not exist yet), then the value is stored. An update of its own.
  template <class T, class F>
  Entity<T> new_entity(F&& build);
  // The same steps without the update bracket, for callers inside an update of their own.
  template <class T, class F>
  Entity<T> new_entity_in_update(F&& build);
  // Runs `f(T&, Context<T>&)` with the entity leased out of the store; gives what f returns.
  template <class T, class F>
  decltype(auto) update_entity(const Entity<T>& entity, F&& f);
  template <class T>
  const T& read_entity(const Entity<T>& entity) const;
  // The one core every entity update goes through.
  void update_entity_erased(EntityId id, std::string_view type_name, FnRef<void(Box&, App&)> callback);
  EntityMap& entities();
  const EntityMap& entities() const;

  // ---- updates and effects

  // Runs `f(App&)` as one update.
  template <class F>
  decltype(auto) update(F&& f) {
    UpdateScope scope(*this);
    return f(*this);
  }
  void begin_update();
  // Ends one update; the outermost flushes the effect queue.
  void finish_update();
  uint64_t update_depth() const;
  void flush_effects();

  // Announces that the entity changed: its windows redraw it, or its observers run at the flush.
  void notify(EntityId id);
  // Every window renders all of its views again on its next frame.
  void refresh_windows();
  // Runs `callback` when the flush reaches it.
  void defer(Callback<void(App&) &&> callback);
  // Queues an event stored in the event arena for the emitter's subscribers.
  void emit_erased(EntityId emitter, AnyArenaRef event);
  Arena& event_arena();
  // The arena of the frames drawn by this App's windows (zoda/window/frame/element_arena.h).
  const RefCell<Arena>& element_arena() const;

  // The window an entity belongs to; ensure_window records one unless it has one already.
  std::optional<WindowId> window_for_entity(EntityId id) const;
  void ensure_window(EntityId id, WindowId window);
  // After a frame: the window's invalidator now stands for every entity the frame read.
  void record_entities_accessed(WindowId window, const WindowInvalidator& invalidator, const AccessedSet& accessed);
  // The same, keeping `accessed` itself as the window's record; answers the record it replaced,
  // for its storage.
  AccessedSet record_entities_accessed(WindowId window, const WindowInvalidator& invalidator, AccessedSet&& accessed);
  // Runs `f` and gives its result with the entities it read that were not read before in the frame.
  template <class F>
  auto detect_accessed_entities(F&& f);

  // ---- observers and subscriptions (active once the flush reaches their activation)

  Subscription new_observer(EntityId observed, Callback<bool(App&)> callback);
  Subscription new_subscription(EntityId emitter, TypeId event_type, Callback<bool(const AnyArenaRef&, App&)> callback);
  // Entity-bound forms: the callback gets a strong handle; a released entity ends them.
  Subscription observe_internal(const AnyEntity& observed, Callback<bool(AnyEntity, App&)> callback);
  Subscription subscribe_internal(const AnyEntity& emitter, TypeId event_type,
                                  Callback<bool(AnyEntity, const AnyArenaRef&, App&)> callback);
  // A one-shot callback run with the entity's value when it is released; active at once.
  Subscription new_release_listener(EntityId id, Callback<void(Box&, App&) &&> callback);
  // `f(Entity<W>, App&)` on every notification of `observed`.
  template <class W, class F>
  Subscription observe(const Entity<W>& observed, F f);
  // `f(Entity<V>, const E&, App&)` on every event E that `emitter` emits.
  template <class E, class V, class F>
  Subscription subscribe(const Entity<V>& emitter, F f);
  // `f(T&, Window*, Context<T>&)` for every entity of type T created from now on.
  template <class T, class F>
  Subscription observe_new(F f);
  // `f(App&)` when a global of type G changes.
  template <class G, class F>
  Subscription observe_global(F f);

  // Keystroke interceptors see a keystroke before it is dispatched, observers after; both are
  // active at once.
  Subscription intercept_keystrokes(Callback<bool(const KeystrokeEvent&, Window&, App&)> callback);
  Subscription observe_keystrokes(Callback<bool(const KeystrokeEvent&, Window&, App&)> callback);
  void dispatch_keystroke_interceptors(const KeystrokeEvent& event, Window& window);
  void dispatch_keystroke_observers(const KeystrokeEvent& event, Window& window);

  // Platform events, active at once; a callback answering false is removed.
  Subscription on_keyboard_layout_change(Callback<bool(App&)> callback);
  Subscription on_thermal_state_change(Callback<bool(App&)> callback);
  Subscription on_system_sleep(Callback<bool(App&)> callback);
  Subscription on_system_wake(Callback<bool(App&)> callback);

  // ---- foreground tasks (defined in zoda/app/async_app.h, which callers include)

  // Spawns `f(AsyncApp) -> Async<R>` on the foreground executor and gives its Task<R>; nothing
  // of `f` runs before the executor polls the task.
  template <class F>
  auto spawn(F f, std::source_location where = std::source_location::current());
  // The context of a spawn made at `where`. While quitting the spawn is logged, not refused.
  AsyncApp prepare_spawn(std::source_location where);
  // A context for later: the App weakly and both executors.
  AsyncApp to_async() const;
  // `f(Window&, App&)` inside the window the App records for the entity; nothing when it has
  // none or the window is not available (a void f gives std::monostate).
  template <class F>
  auto with_window(EntityId id, F&& f);

  // ---- accessibility

  // Off: windows opened from now on never offer an accessibility tree. On when the App starts.
  bool is_accessibility_disabled() const;
  void set_accessibility_disabled(bool disabled);

  // ---- quit

  // Asks the platform to quit; its quit callback runs the shutdown.
  void quit();
  // Set while the shutdown waits for the quit tasks.
  bool is_quitting() const;
  // `f(App&) -> Async<void>` at shutdown: its future is awaited for at most 200 ms, with the App
  // free, so it may come back through an AsyncApp it captured (window updates are refused
  // then: "app is quitting"). The callback is kept until its future ends. Active at once.
  Subscription on_app_quit(Callback<Async<void>(App&) &&> callback);
  // The same, inactive until the returned action runs.
  std::pair<Subscription, Callback<void()>> new_quit_observer(Callback<Async<void>(App&) &&> callback);
  // Starts every quit observer's future, closes every window and flushes, then waits for the
  // futures with the App released, so they can still come back to it. The App must be free.
  static void shutdown(const Rc<AppCell>& cell);

  // ---- platform services

  void activate(bool ignoring_other_apps);
  void hide();
  void hide_other_apps();
  void unhide_other_apps();
  void open_url(const std::string& url);
  oneshot::Receiver<Result<std::optional<std::vector<std::string>>>> prompt_for_paths(platform::PathPromptOptions options);
  void write_to_clipboard(platform::ClipboardItem item);
  std::optional<platform::ClipboardItem> read_from_clipboard();
  std::optional<platform::ClipboardItem> read_from_clipboard_without_waiting();
  // The clipboard read off the UI thread: await the receiver in a task.
  oneshot::Receiver<Result<std::optional<platform::ClipboardItem>>> read_from_clipboard_async();
  // The primary selection (none where the platform has none).
  void write_to_primary(platform::ClipboardItem item);
  std::optional<platform::ClipboardItem> read_from_primary();
  std::vector<std::shared_ptr<PlatformDisplay>> displays();
  std::shared_ptr<PlatformDisplay> primary_display();
  std::shared_ptr<PlatformDisplay> find_display(DisplayId id);
  // Every window renders again when the preference changes.
  void set_reduce_motion(bool reduce_motion);
  bool reduce_motion() const;
  // One instant fixed for the application's lifetime: animations on the shared clock measure their
  // phase from it, so equal ones stay in step.
  Instant animation_reference_instant() const;
  void set_cursor_hide_mode(CursorHideMode mode);
  CursorHideMode cursor_hide_mode() const;
  // The HTTP client; by default one that fails every request ("No HttpClient available").
  const std::shared_ptr<http_client::HttpClient>& http_client() const;
  void set_http_client(std::shared_ptr<http_client::HttpClient> client);

  // ---- globals: at most one value per type

  template <class G>
  const G& global() const;
  // Queues a change notification for G first, every time.
  template <class G>
  G& global_mut();
  template <class G>
  void set_global(G value);
  template <class G>
  G& default_global();
  template <class G>
  const G* try_global() const;
  template <class G>
  bool has_global() const;

  // ---- assets (zoda/assets/asset_cache.h)

  template <class A>
  asset_cache::CachedLoad<typename A::Output>& asset_entry(const typename A::Source& source);
  // The entry's load, without starting one.
  template <class A>
  asset_cache::CachedLoad<typename A::Output>* find_asset(const typename A::Source& source);
  template <class A>
  std::optional<typename A::Output> cached_asset(const typename A::Source& source);
  template <class A>
  void remove_asset(const typename A::Source& source);
  // Frees the image's atlas tiles in every window; the window being updated only when passed.
  void drop_image(std::shared_ptr<const assets::RenderImage> image, Window* current_window);

  // ---- windows

  // Lends the window out to `callback` for one update (null when it is not available).
  void update_window_erased(WindowId id, FnRef<void(WindowLease*)> callback);
  // `f(AnyView root, Window&, App&) -> R`; gives R, or "window not found".
  template <class F>
  auto update_window_id(WindowId id, F&& f);
  template <class F>
  auto update_window(const AnyWindowHandle& handle, F&& f) {
    return update_window_id(handle.window_id(), std::forward<F>(f));
  }
  // Removes and destroys every window in slot order (shutdown closes them this way); one lent
  // out to an update is destroyed when that update ends, which then finds it gone.
  void remove_all_windows();
  // The open windows, in slot order (one being updated included, one being opened not).
  std::vector<AnyWindowHandle> windows() const;
  // Opens a window whose root view `build(Window&, App&) -> Entity<V>` makes.
  template <class V, class F>
  Result<WindowHandle<V>> open_window(WindowOptions options, F&& build);
  Result<AnyWindowHandle> open_window_erased(WindowOptions options, TypeId root_type,
                                             FnRef<AnyView(Window&, App&)> build);

  // ---- actions, key bindings and menus

  // A listener of every dispatch of one action type, in both phases.
  using ActionListener = Rc<Callback<void(const Action&, DispatchPhase, App&)>>;
  // `f(const A&, App&)` on every dispatch of an A that reaches the App (bubble phase only).
  template <class A, class F>
  void on_action(F listener);
  void on_action_erased(TypeId action_type, ActionListener listener);
  // Dispatches from the active window's focus, at the end of the current effect cycle; without
  // an active window, to the App's listeners only.
  void dispatch_action(const Action& action, std::source_location caller = std::source_location::current());
  bool is_action_available(const Action& action);
  // Drops half-typed multi-keystroke input in every window.
  void clear_pending_keystrokes();
  // A listener that clears propagation stops the dispatch; `propagate` lets it go on.
  void stop_propagation();
  void propagate();
  bool propagates_event() const;
  // Adds bindings to the keymap (a write borrow of it; fatal while it is borrowed) and
  // refreshes every window.
  void bind_keys(std::vector<keymap::binding::KeyBinding> bindings);
  void bind_keys(keymap::binding::KeyBinding binding);
  void clear_key_bindings();
  // The one keymap, shared with the platform's menus.
  const Rc<RefCell<keymap::Keymap>>& keymap() const;
  // Every action type of the program.
  const ActionRegistry& actions() const;
  // Hands the menu bar to the platform with the keymap, for the key equivalents it shows.
  void set_menus(std::vector<platform::app_menu::Menu> menus);
  // One phase of the App's listeners of the action's type: capture in registration order until
  // one stops propagation; bubble newest first until one stops it, where with `bubble_handles`
  // (the window's dispatch) each handles the action unless it calls `propagate`. Answers whether
  // the action still propagates.
  // `around`, when given, runs each listener call (the window's profiler times them).
  bool dispatch_global_action_listeners(const Action& action, DispatchPhase phase, bool bubble_handles = true,
                                        std::optional<FnRef<void(FnRef<void()>)>> around = std::nullopt);
  bool has_action_listeners(TypeId action_type) const;

  // ---- drags

  const std::optional<AnyDrag>& active_drag() const;
  void set_active_drag(std::optional<AnyDrag> drag);
  bool hand_active_drag_to_platform(WindowId window);
  bool restore_platform_drag(WindowId window);
  bool hand_restored_drag_to_platform(WindowId window);
  bool end_platform_drag(WindowId window);
  // The window whose drag the platform holds or handed back, if any.
  std::optional<WindowId> platform_drag_window() const;

  // Only Application makes Apps.
  struct Key {
   private:
    friend class Application;
    Key() = default;
  };
  App(Key, std::shared_ptr<Platform> platform);

 private:
  friend class Application;
  friend class window::WindowInvalidator;

  // An update: depth up now; at the end, finish_update, or when a failure unwinds through it,
  // only the depth goes down again (nothing is flushed on the way out of a failure).
  class UpdateScope {
   public:
    explicit UpdateScope(App& app) : app_(app), uncaught_(std::uncaught_exceptions()) { app.begin_update(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;
    ~UpdateScope() noexcept(false) {
      if (std::uncaught_exceptions() > uncaught_) app_.abandon_update();
      else app_.finish_update();
    }

   private:
    App& app_;
    int uncaught_;
  };

  enum class PlatformEvent : uint8_t { KeyboardLayout, ThermalState, Sleep, Wake };
  // Runs the observers of a platform event; waits for the update in progress, if any.
  static void deliver_platform_event(const WeakRc<AppCell>& weak, const ForegroundExecutor& foreground,
                                     const BackgroundExecutor& background, PlatformEvent event);
  static void register_platform_callbacks(const Rc<AppCell>& cell);
  static void register_quit_callback(const Rc<AppCell>& cell);
  // Connects the platform's menu events to the App.
  static void init_app_menus(const Rc<AppCell>& cell);

  void abandon_update();
  // Queues a notification of the entity unless one is queued already.
  void queue_notify(EntityId id);
  void push_effect(Effect effect);
  void apply_effect(Effect& effect);
  void release_dropped_entities();
  void release_focus_handles();
  void run_entity_created_observers(const AnyEntity& entity, TypeId type, Window* window);

  WindowId reserve_window_slot();
  void free_window_slot(WindowId id);
  // Puts a lent-out window back, or removes it when it asked to be; false when its entry
  // vanished meanwhile (the window is destroyed then).
  bool return_window(WindowId id, std::unique_ptr<Window> window);
  void remove_window_entry(WindowId id);
  void queue_entity_created(AnyEntity entity, TypeId type);
  Subscription new_entity_created_observer(TypeId type, Callback<void(AnyEntity, Window*, App&)> callback);
  Subscription new_global_observer(TypeId type, Callback<bool(App&)> callback);

  const Box* find_global(TypeId type) const;
  Box* find_global_mut(TypeId type);
  void notify_global_observers(TypeId type);
  [[noreturn]] static void missing_global(std::string_view type_name);
  Box& insert_global(TypeId type, Box value);

  Box* find_asset_erased(TypeId type, uint64_t hash, FnRef<bool(const Box&)> matches);
  Box& insert_asset_erased(TypeId type, uint64_t hash, Box entry);
  void remove_asset_erased(TypeId type, uint64_t hash, FnRef<bool(const Box&)> matches);

  std::unique_ptr<detail::AppState> state_;
};

// The start-up handle: built once, on the main thread, then handed to the run loop.
class Application {
 public:
  // Builds the App over the platform; fatal "must construct App on main thread" elsewhere.
  static Application with_platform(std::shared_ptr<Platform> platform);
  Application with_assets(std::shared_ptr<assets::AssetSource> source) &&;
  // Runs the platform's loop; `on_launch` gets the App once launching finished.
  void run(Callback<void(App&) &&> on_launch) &&;

  const Rc<AppCell>& cell() const { return cell_; }

 private:
  explicit Application(Rc<AppCell> cell) : cell_(std::move(cell)) {}
  Rc<AppCell> cell_;
};

// ---- template definitions

template <class R>
R detail::ResultSlot<R>::take() {
  if (!value_) missing_result();
  if constexpr (std::is_reference_v<R>) {
    return static_cast<R>(**std::exchange(value_, std::nullopt));
  } else {
    R value = std::move(*value_);
    value_.reset();
    return value;
  }
}

inline void detail::ResultSlot<void>::take() {
  if (!set_) missing_result();
  set_ = false;
}

template <class G>
const G& App::global() const {
  const Box* value = find_global(type_id<G>());
  if (!value) missing_global(type_name_v<G>);
  return value->downcast<G>();
}

template <class G>
G& App::global_mut() {
  notify_global_observers(type_id<G>());
  Box* value = find_global_mut(type_id<G>());
  if (!value) missing_global(type_name_v<G>);
  return value->downcast<G>();
}

template <class G>
void App::set_global(G value) {
  notify_global_observers(type_id<G>());
  insert_global(type_id<G>(), Box::make<G>(std::move(value)));
}

template <class G>
G& App::default_global() {
  notify_global_observers(type_id<G>());
  if (Box* value = find_global_mut(type_id<G>())) return value->downcast<G>();
  return insert_global(type_id<G>(), Box::make<G>()).template downcast<G>();
}

template <class G>
const G* App::try_global() const {
  const Box* value = find_global(type_id<G>());
  return value ? &value->downcast<G>() : nullptr;
}

template <class G>
bool App::has_global() const {
  return find_global(type_id<G>()) != nullptr;
}

template <class A, class F>
void App::on_action(F listener) {
  on_action_erased(type_id<A>(), make_rc<Callback<void(const Action&, DispatchPhase, App&)>>(
                                     [listener = std::move(listener)](const Action& action, DispatchPhase phase,
                                                                      App& app) mutable {
                                       if (phase != DispatchPhase::Bubble) return;
                                       if (const A* typed = detail::downcast_action<A>(action)) listener(*typed, app);
                                     }));
}

template <class F>
auto App::detect_accessed_entities(F&& f) {
  const size_t mark = entities().accessed_mark();
  auto result = f();
  return std::pair(std::move(result), entities().accessed_since(mark));
}

template <class F>
auto App::update_window_id(WindowId id, F&& f) {
  using R = std::invoke_result_t<F&, AnyView, Window&, App&>;
  static_assert(!std::is_reference_v<R>, "a window update gives a value");
  F* pending = std::addressof(f);
  detail::ResultSlot<R> out;
  update_window_erased(id, [&](WindowLease* lease) {
    if (!lease) {
      pending = nullptr;
      out.reset();
      return;
    }
    if (!pending) detail::update_callback_taken();
    F* call = std::exchange(pending, nullptr);
    out.set([&]() -> R { return (*call)(std::move(lease->root), lease->window, lease->app); });
  });
  if (!out.has_value()) return Result<R>(err(Errc::window_not_found));
  if constexpr (std::is_void_v<R>) {
    out.take();
    return Result<R>();
  } else {
    return Result<R>(out.take());
  }
}

template <class V, class F>
Result<WindowHandle<V>> App::open_window(WindowOptions options, F&& build) {
  Result<AnyWindowHandle> handle = open_window_erased(std::move(options), type_id<V>(),
                                                      [&](Window& window, App& app) -> AnyView {
                                                        Entity<V> root = build(window, app);
                                                        return AnyView(std::move(root));
                                                      });
  if (!handle) return std::unexpected(std::move(handle.error()));
  return WindowHandle<V>(handle->window_id());
}

}  // namespace zoda::app

namespace zoda {
using app::CursorHideMode;
using app::AnyDrag;
using app::App;
using app::AppCell;
using app::Application;
using app::WindowLease;
}  // namespace zoda

#include "zoda/app/context.h"
// Every typed view erased into an AnyView (open_window above) needs its render function.
#include "zoda/element/view_element.h"
