// The App's fields and its effect records. Included by the App's own files only.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/assets/assets.h"
#include "zoda/platform/platform.h"
#include "zoda/image/svg_renderer.h"
#include "zoda/async/executor.h"
#include "zoda/keymap/keymap.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"

namespace zoda::app {

using subscription::Unit;

// One queued effect of an update; the flush handles them in the order they were queued.
struct Effect {
  struct Notify {
    EntityId emitter;
  };
  struct Emit {
    EntityId emitter;
    TypeId event_type;
    AnyArenaRef event;  // in the event arena until the end of the flush
  };
  struct RefreshWindows {};
  struct NotifyGlobalObservers {
    TypeId global_type;
  };
  struct Defer {
    Callback<void(App&) &&> callback;
  };
  struct EntityCreated {
    AnyEntity entity;
    TypeId entity_type;
    std::optional<WindowId> window;  // the window being updated when it was created
  };

  std::variant<Notify, Emit, RefreshWindows, NotifyGlobalObservers, Defer, EntityCreated> kind;
};

struct EventSubscriber {
  TypeId event_type;
  Callback<bool(const AnyArenaRef&, App&)> callback;
};

using ObserverCallback = Callback<bool(App&)>;
using ReleaseListener = Callback<void(Box&, App&) &&>;
using EntityCreatedCallback = Callback<void(AnyEntity, Window*, App&)>;
using KeystrokeCallback = Callback<bool(const KeystrokeEvent&, Window&, App&)>;

using EntityObservers = SubscriberSet<EntityId, ObserverCallback>;
using EventSubscribers = SubscriberSet<EntityId, EventSubscriber>;
using ReleaseListeners = SubscriberSet<EntityId, ReleaseListener>;
using EntityCreatedObservers = SubscriberSet<TypeId, EntityCreatedCallback>;
using GlobalObservers = SubscriberSet<TypeId, ObserverCallback>;
using KeystrokeCallbacks = SubscriberSet<Unit, KeystrokeCallback>;
using AppObservers = SubscriberSet<Unit, ObserverCallback>;
using QuitCallback = Callback<Async<void>(App&) &&>;
using QuitObservers = SubscriberSet<Unit, QuitCallback>;

namespace detail {

// A slot of the window registry. Occupied while its version is odd; an occupied slot holds no
// window while the window is lent out to an update or still being opened.
struct WindowSlot {
  uint32_t version = 0;
  std::unique_ptr<Window> window;
  bool occupied() const { return (version & 1) != 0; }
};

struct AssetKey {
  TypeId type;
  uint64_t hash;
  friend bool operator==(const AssetKey&, const AssetKey&) = default;
};
struct AssetKeyHash {
  size_t operator()(const AssetKey& key) const { return key.hash; }
};

// A drag that the platform holds for a window (`drag` set), or that is back in active_drag.
struct PlatformDrag {
  WindowId window;
  std::optional<AnyDrag> drag;
};

struct AppState {
  explicit AppState(std::shared_ptr<Platform> platform);

  // Platform and services.
  WeakRc<AppCell> self_handle;
  std::shared_ptr<Platform> platform;
  BackgroundExecutor background_executor;
  ForegroundExecutor foreground_executor;
  std::shared_ptr<text_system::TextSystem> text_system;
  std::shared_ptr<assets::AssetSource> asset_source;
  svg_renderer::SvgRenderer svg_renderer;  // made again with each installed asset source
  std::unique_ptr<platform::PlatformKeyboardLayout> keyboard_layout;
  std::shared_ptr<platform::PlatformKeyboardMapper> keyboard_mapper;

  // Entities and windows.
  EntityMap entities;
  EntityCreatedObservers entity_created_observers;
  std::vector<WindowSlot> windows;
  std::vector<uint32_t> free_window_slots;
  std::unordered_map<WindowId, AnyWindowHandle, window::WindowIdHash> window_handles;
  std::vector<WindowId> window_update_stack;
  std::shared_ptr<window::FocusMap> focus_handles = std::make_shared<window::FocusMap>();
  std::unordered_map<EntityId, WindowId, entity_map::EntityIdHash> entity_window;
  std::unordered_map<EntityId, std::unordered_map<WindowId, WindowInvalidator, window::WindowIdHash>,
                     entity_map::EntityIdHash>
      invalidators_by_entity;
  std::unordered_map<WindowId, AccessedSet, window::WindowIdHash> entities_by_window;
  // The window (and its invalidator) that recorded the entities it accessed last.
  std::optional<std::pair<WindowId, WindowInvalidator>> last_entities_record;

  // Observer lists.
  EntityObservers notify_observers;
  EventSubscribers event_subscribers;
  ReleaseListeners release_listeners;
  KeystrokeCallbacks keystroke_observers;
  KeystrokeCallbacks keystroke_interceptors;
  AppObservers keyboard_layout_observers;
  AppObservers thermal_state_observers;
  AppObservers sleep_observers;
  AppObservers wake_observers;
  GlobalObservers global_observers;
  QuitObservers quit_observers;

  // Effects.
  RefCell<Arena> element_arena{size_t{1} << 20};  // its address identifies the App to draws
  Arena event_arena{size_t{1} << 20};
  std::deque<Effect> pending_effects;
  std::unordered_set<EntityId, entity_map::EntityIdHash> notified_entities;
  std::unordered_set<TypeId> notified_globals;
  uint64_t update_depth = 0;
  bool flushing = false;

  // Globals, assets, drags.
  std::unordered_map<TypeId, Box> globals;
  std::unordered_map<AssetKey, std::vector<Box>, AssetKeyHash> asset_tasks;
  std::optional<AnyDrag> active_drag;
  std::optional<PlatformDrag> platform_drag;

  // Quit and services.
  bool quitting = false;
  bool accessibility_disabled = false;
  bool reduce_motion = false;
  // The origin of the animation clock that shared-clock animations take their phase from.
  Instant animation_reference;
  CursorHideMode cursor_hide_mode = CursorHideMode::OnTyping;
  std::shared_ptr<http_client::HttpClient> http_client;
  // Actions, key bindings and menus.
  std::unordered_map<TypeId, std::vector<App::ActionListener>> action_listeners;
  bool propagate_event = true;
  Rc<RefCell<keymap::Keymap>> keymap = make_rc<RefCell<keymap::Keymap>>();
  ActionRegistry actions = ActionRegistry::load_registered();

  WindowSlot* find_window_slot(WindowId id) {
    if (id.index >= windows.size()) return nullptr;
    WindowSlot& slot = windows[id.index];
    return slot.occupied() && slot.version == id.version ? &slot : nullptr;
  }
};

// Waits on the main queue until the App is free again: at once when the update that held it
// has ended by then (the usual case), else in steps of a millisecond, so that a nested wait
// which runs main-queue work is not kept busy by this one. False when the App is gone.
Async<bool> wait_until_free(WeakRc<AppCell> weak, BackgroundExecutor background);

// Registers a callback that is active at once.
template <class K, class Cb>
Subscription insert_active(SubscriberSet<K, Cb>& set, K key, Cb callback) {
  auto [subscription, activate] = set.insert(std::move(key), std::move(callback));
  activate();
  return std::move(subscription);
}

// Registers a callback that becomes active when the flush reaches its activation: effects
// queued before the registration never reach it.
template <class K, class Cb>
Subscription insert_activated_by_flush(App& app, SubscriberSet<K, Cb>& set, K key, Cb callback) {
  auto [subscription, activate] = set.insert(std::move(key), std::move(callback));
  app.defer([activate = std::move(activate)](App&) mutable { activate(); });
  return std::move(subscription);
}

}  // namespace detail

}  // namespace zoda::app

namespace zoda::subscription {
extern template class SubscriberSet<EntityId, app::ObserverCallback>;
extern template class SubscriberSet<EntityId, app::EventSubscriber>;
extern template class SubscriberSet<EntityId, app::ReleaseListener>;
extern template class SubscriberSet<TypeId, app::EntityCreatedCallback>;
extern template class SubscriberSet<TypeId, app::ObserverCallback>;
extern template class SubscriberSet<Unit, app::KeystrokeCallback>;
extern template class SubscriberSet<Unit, app::ObserverCallback>;
extern template class SubscriberSet<Unit, app::QuitCallback>;
}  // namespace zoda::subscription
