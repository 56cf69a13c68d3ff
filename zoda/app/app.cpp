// The App's construction, its platform callbacks, globals, keystroke and platform observers,
// the asset cache's storage, and drags.
#include <string>

#include "zoda/app/app_internal.h"
#include "zoda/app/async_app.h"
#include "zoda/app/window_tabs.h"
#include "support/log.h"
#include "zoda/assets/asset_cache.h"
#include "zoda/platform/http_client.h"
#include "zoda/async/async.h"
#include "zoda/async/subscription_impl.h"
#include "zoda/async/ui_thread.h"

namespace zoda::subscription {
// The set's members are instantiated here for the key and callback pairs the App uses. Lists that
// need no key, such as keystrokes and platform events, use Unit, so their callbacks share one key.
template class SubscriberSet<EntityId, app::ObserverCallback>;
template class SubscriberSet<EntityId, app::EventSubscriber>;
template class SubscriberSet<EntityId, app::ReleaseListener>;
template class SubscriberSet<TypeId, app::EntityCreatedCallback>;
template class SubscriberSet<TypeId, app::ObserverCallback>;
template class SubscriberSet<Unit, app::KeystrokeCallback>;
template class SubscriberSet<Unit, app::ObserverCallback>;
}  // namespace zoda::subscription

namespace zoda::app {

namespace detail {

// Reached from ResultSlot::take when nothing was stored, meaning the erased core came back without
// running the caller's function.
void missing_result() { fatal("an update ended without a result"); }
// update_window_id clears its pointer to the caller's function on the first call, so a second
// lease for the same update ends here instead of running a moved-from function.
void update_callback_taken() { fatal("an update callback was called twice"); }

// Members are built in their declaration order, whatever the order written here. The executors and
// the text system read the `platform` member because the parameter has been moved from, and the
// renderer reads `asset_source`, so AppState must declare those two ahead of their users.
AppState::AppState(std::shared_ptr<Platform> platform_handle)
    : platform(std::move(platform_handle)),
      background_executor(platform->background_executor()),
      foreground_executor(platform->foreground_executor()),
      text_system(text_system::TextSystem::create(platform->text_system())),
      asset_source(std::make_shared<assets::EmptyAssetSource>()),
      svg_renderer(asset_source),
      keyboard_layout(platform->keyboard_layout()),
      keyboard_mapper(platform->keyboard_mapper()),
      http_client(std::make_shared<http_client::NullHttpClient>()) {
  animation_reference = background_executor.now();
}

}  // namespace detail

namespace {

// The callback's answer decides its own future: true keeps it in the set, false removes it.
void run_app_observers(AppObservers& set, App& app) {
  set.retain(Unit{}, [&](ObserverCallback& callback) { return callback(app); });
}

}  // namespace

App::App(Key, std::shared_ptr<Platform> platform) : state_(std::make_unique<detail::AppState>(std::move(platform))) {}

App::~App() = default;

Platform& App::platform() const { return *state_->platform; }
const std::shared_ptr<Platform>& App::platform_handle() const { return state_->platform; }
const BackgroundExecutor& App::background_executor() const { return state_->background_executor; }
const ForegroundExecutor& App::foreground_executor() const {
  // Quit tasks may not start foreground work through the App while the shutdown waits for them.
  if (state_->quitting) fatal("Can't spawn on main thread after on_app_quit");
  return state_->foreground_executor;
}
const std::shared_ptr<text_system::TextSystem>& App::text_system() const { return state_->text_system; }
const platform::PlatformKeyboardLayout& App::keyboard_layout() const { return *state_->keyboard_layout; }
const std::shared_ptr<platform::PlatformKeyboardMapper>& App::keyboard_mapper() const { return state_->keyboard_mapper; }
const std::shared_ptr<assets::AssetSource>& App::asset_source() const { return state_->asset_source; }
const svg_renderer::SvgRenderer& App::svg_renderer() const { return state_->svg_renderer; }
WeakRc<AppCell> App::self_handle() const { return state_->self_handle; }
FocusHandle App::focus_handle() { return FocusHandle::make(state_->focus_handles); }
const std::shared_ptr<window::FocusMap>& App::focus_map() const { return state_->focus_handles; }
EntityMap& App::entities() { return state_->entities; }
const EntityMap& App::entities() const { return state_->entities; }

// ---- start-up

Application Application::with_platform(std::shared_ptr<Platform> platform) {
  // The App may only ever live on the main thread: check before anything of it exists.
  BackgroundExecutor background = platform->background_executor();
  if (!background.dispatcher()->is_main_thread()) fatal("must construct App on main thread");
  // Set only once the check has passed, so a call from a wrong thread ends without marking that
  // thread.
  ui_thread::mark_ui_thread(true);
  // The frame journal and its power observers join here with their own part of the framework.
  Rc<AppCell> cell = make_rc<AppCell>(App::Key{}, std::move(platform));
  // The App is constructed inside the cell, so its handle to that cell can only be filled in
  // afterwards. The temporary borrow ends with this statement, which leaves the cell free for the
  // registration below.
  cell->borrow_mut()->state_->self_handle = cell.downgrade();
  App::register_platform_callbacks(cell);
  {
    // The block bounds this exclusive borrow: init_app_menus borrows the cell again and would fail
    // if `app` were still alive.
    auto app = cell->borrow_mut();
    SystemWindowTabController::init(*app);
    // Windows may have been hidden or shown while the system slept.
    app->on_system_wake([](App& inner) {
      spawn_refresh_after_wake(inner).detach();
      return true;
    }).detach();
  }
  App::init_app_menus(cell);
  return Application(std::move(cell));
}

Application Application::with_assets(std::shared_ptr<assets::AssetSource> source) && {
  {
    auto app = cell_->borrow_mut();
    // The renderer keeps reading from the source it was built over, so a new source needs a new
    // renderer. It takes a copy of the pointer before the move below; in the other order it would
    // be given a null source.
    app->state_->svg_renderer = svg_renderer::SvgRenderer(source);
    app->state_->asset_source = std::move(source);
  }
  return std::move(*this);
}

void Application::run(Callback<void(App&) &&> on_launch) && {
  Rc<AppCell> cell = std::move(cell_);  // held until the run loop returns
  // The platform is copied out through a borrow that ends here. Holding a borrow across the run
  // loop would make each callback of the loop find the App taken.
  std::shared_ptr<Platform> platform = cell->borrow()->platform_handle();
  platform->run([cell, on_launch = std::move(on_launch)]() mutable {
    ZODA_ASSERT_UI_THREAD();
    // The launch function has the App borrowed but is not itself inside an update, so every
    // outermost update it makes flushes its own effects on ending.
    auto app = cell->borrow_mut();
    std::move(on_launch)(*app);
  });
}

void App::register_platform_callbacks(const Rc<AppCell>& cell) {
  auto app = cell->borrow();
  Platform& platform = app->platform();
  // Builds one platform callback per event. It holds the cell weakly because the App's state owns
  // the platform, and a strong handle stored there would keep both alive in a cycle. The executors
  // are copied in so that a delivery can be postponed without borrowing the App.
  auto forward = [&](PlatformEvent event) {
    return [weak = cell.downgrade(), foreground = app->foreground_executor(), background = app->background_executor(),
            event] { deliver_platform_event(weak, foreground, background, event); };
  };
  platform.on_keyboard_layout_change(forward(PlatformEvent::KeyboardLayout));
  platform.on_thermal_state_change(forward(PlatformEvent::ThermalState));
  platform.on_system_sleep(forward(PlatformEvent::Sleep));
  platform.on_system_wake(forward(PlatformEvent::Wake));
  // The shared borrow above is still held here, so this call may borrow the cell only for reading.
  register_quit_callback(cell);
}

namespace detail {

// Polls about once a millisecond until nothing borrows the App. Answers false if the App is gone,
// true if it was free at that moment. The parameters are taken by value because the coroutine
// outlives the call that started it.
Async<bool> wait_until_free(WeakRc<AppCell> weak, BackgroundExecutor background) {
  for (;;) {
    {
      // The strong handle lives only in this block, so it is dropped before the pause and a
      // waiting task does not keep the App alive.
      Rc<AppCell> cell = weak.upgrade();
      if (!cell) co_return false;
      if (!cell->is_borrowed()) co_return true;
    }
    Task<void> pause = background.timer(Duration::milliseconds(1));
    co_await pause;
  }
}

}  // namespace detail

void App::deliver_platform_event(const WeakRc<AppCell>& weak, const ForegroundExecutor& foreground,
                                 const BackgroundExecutor& background, PlatformEvent event) {
  ZODA_ASSERT_UI_THREAD();
  Rc<AppCell> cell = weak.upgrade();
  if (!cell) return;
  if (cell->is_borrowed()) {
    // The platform delivered the event inside a nested wait of an update (a timed clipboard
    // read, say): run it once that update is over.
    foreground
        .spawn([weak, foreground, background, event]() -> Async<void> {
          bool free = co_await detail::wait_until_free(weak, background);
          // Starts again from the top instead of borrowing directly, so the handle and the borrow
          // are both checked afresh, and the event waits again if another update has begun.
          if (free) deliver_platform_event(weak, foreground, background, event);
        })
        .detach();
    return;
  }
  auto app = cell->borrow_mut();
  detail::AppState& state = *app->state_;
  switch (event) {
    case PlatformEvent::KeyboardLayout:
      // Both values are replaced before the observers run, so an observer that asks the App for
      // the layout or the mapper gets the new one.
      state.keyboard_layout = state.platform->keyboard_layout();
      state.keyboard_mapper = state.platform->keyboard_mapper();
      run_app_observers(state.keyboard_layout_observers, *app);
      break;
    case PlatformEvent::ThermalState:
      run_app_observers(state.thermal_state_observers, *app);
      break;
    case PlatformEvent::Sleep:
      run_app_observers(state.sleep_observers, *app);
      break;
    case PlatformEvent::Wake:
      run_app_observers(state.wake_observers, *app);
      break;
  }
}

namespace {

// Runs a menu event as one update of the App. The platform may deliver it while an update holds
// the App (inside a nested wait): then it runs once that update is over, re-posted to the main
// queue, rather than failing on the borrow. Nothing happens once the App is gone.
void run_menu_event(const WeakRc<AppCell>& weak, const ForegroundExecutor& foreground,
                    const BackgroundExecutor& background, Callback<void(App&) &&> event) {
  ZODA_ASSERT_UI_THREAD();
  Rc<AppCell> cell = weak.upgrade();
  if (!cell) return;
  if (cell->is_borrowed()) {
    foreground
        .spawn([weak, foreground, background, event = std::move(event)]() mutable -> Async<void> {
          // The event can run only once, so it is moved into this task and from there into the
          // retry; the caller's copy is spent after the spawn.
          bool free = co_await detail::wait_until_free(weak, background);
          if (free) run_menu_event(weak, foreground, background, std::move(event));
        })
        .detach();
    return;
  }
  auto app = cell->borrow_mut();
  // Wrapped in an update so that effects queued by the event are flushed before the borrow of the
  // App ends.
  app->update([&](App& app) { std::move(event)(app); });
}

}  // namespace

void App::init_app_menus(const Rc<AppCell>& cell) {
  auto app = cell->borrow();
  Platform& platform = app->platform();
  WeakRc<AppCell> weak = cell.downgrade();
  ForegroundExecutor foreground = app->foreground_executor();
  BackgroundExecutor background = app->background_executor();
  platform.on_will_open_app_menu([weak, foreground, background] {
    run_menu_event(weak, foreground, background, [](App& app) { app.clear_pending_keystrokes(); });
  });
  platform.on_validate_app_menu_command([weak](const Action& action) {
    ZODA_ASSERT_UI_THREAD();
    Rc<AppCell> cell = weak.upgrade();
    // An answer is needed now: while an update holds the App the item shows disabled.
    if (!cell || cell->is_borrowed()) return false;
    auto app = cell->borrow_mut();
    return app->update([&](App& app) { return app.is_action_available(action); });
  });
  platform.on_app_menu_action([weak, foreground, background](const Action& action) {
    // The action is cloned because the event may be postponed to a later task, while the
    // platform's reference is only given for the length of this call.
    run_menu_event(weak, foreground, background,
                   [action = action.boxed_clone()](App& app) { app.dispatch_action(*action); });
  });
}

Subscription App::on_keyboard_layout_change(Callback<bool(App&)> callback) {
  return detail::insert_active(state_->keyboard_layout_observers, Unit{}, std::move(callback));
}
Subscription App::on_thermal_state_change(Callback<bool(App&)> callback) {
  return detail::insert_active(state_->thermal_state_observers, Unit{}, std::move(callback));
}
Subscription App::on_system_sleep(Callback<bool(App&)> callback) {
  return detail::insert_active(state_->sleep_observers, Unit{}, std::move(callback));
}
Subscription App::on_system_wake(Callback<bool(App&)> callback) {
  return detail::insert_active(state_->wake_observers, Unit{}, std::move(callback));
}

// ---- keystrokes

Subscription App::intercept_keystrokes(KeystrokeCallback callback) {
  return detail::insert_active(state_->keystroke_interceptors, Unit{}, std::move(callback));
}
Subscription App::observe_keystrokes(KeystrokeCallback callback) {
  return detail::insert_active(state_->keystroke_observers, Unit{}, std::move(callback));
}
void App::dispatch_keystroke_interceptors(const KeystrokeEvent& event, Window& window) {
  // The bool a callback returns says whether it stays registered, not whether it handled the
  // keystroke; nothing about handling is returned to the caller.
  state_->keystroke_interceptors.retain(Unit{}, [&](KeystrokeCallback& callback) { return callback(event, window, *this); });
}
void App::dispatch_keystroke_observers(const KeystrokeEvent& event, Window& window) {
  state_->keystroke_observers.retain(Unit{}, [&](KeystrokeCallback& callback) { return callback(event, window, *this); });
}

Subscription App::new_release_listener(EntityId id, ReleaseListener callback) {
  return detail::insert_active(state_->release_listeners, id, std::move(callback));
}
Subscription App::new_entity_created_observer(TypeId type, EntityCreatedCallback callback) {
  return detail::insert_active(state_->entity_created_observers, type, std::move(callback));
}

// ---- globals

const Box* App::find_global(TypeId type) const {
  // Null means no value of the type is stored. The typed fronts decide what that means: `global`
  // is fatal, `try_global` passes the null on, and `default_global` inserts a value.
  auto found = state_->globals.find(type);
  return found == state_->globals.end() ? nullptr : &found->second;
}

Box* App::find_global_mut(TypeId type) {
  auto found = state_->globals.find(type);
  return found == state_->globals.end() ? nullptr : &found->second;
}

void App::missing_global(std::string_view type_name) {
  fatal("no state of type " + std::string(type_name) + " exists");
}

Box& App::insert_global(TypeId type, Box value) {
  // A type seen for the first time gets an empty slot here, and `previous` is then empty too.
  Box& slot = state_->globals[type];
  Box previous = std::exchange(slot, std::move(value));  // destroyed once the new value is in place
  return slot;
}

// ---- asset cache

Box* App::find_asset_erased(TypeId type, uint64_t hash, FnRef<bool(const Box&)> matches) {
  // The key holds only a hash, so different sources of one asset type can share a bucket. If two
  // sources both hash to 7, both entries lie under {type, 7} and `matches` tells them apart.
  auto found = state_->asset_tasks.find({type, hash});
  if (found == state_->asset_tasks.end()) return nullptr;
  for (Box& entry : found->second)
    if (matches(entry)) return &entry;
  return nullptr;
}

// Appends without looking for an equal entry, so the caller must have searched first. The returned
// reference points into a vector: a later insertion into or removal from the same bucket can
// invalidate it.
Box& App::insert_asset_erased(TypeId type, uint64_t hash, Box entry) {
  std::vector<Box>& bucket = state_->asset_tasks[{type, hash}];
  bucket.push_back(std::move(entry));
  return bucket.back();
}

// Removes the first match only, and does nothing when there is none.
void App::remove_asset_erased(TypeId type, uint64_t hash, FnRef<bool(const Box&)> matches) {
  auto found = state_->asset_tasks.find({type, hash});
  if (found == state_->asset_tasks.end()) return;
  std::vector<Box>& bucket = found->second;
  for (auto entry = bucket.begin(); entry != bucket.end(); ++entry) {
    if (!matches(*entry)) continue;
    Box removed = std::move(*entry);  // destroyed (cancelling its load) once the map is consistent
    bucket.erase(entry);
    // Emptied buckets are dropped so that the map does not collect dead keys. This destroys
    // `bucket` itself, and the erase above has already invalidated `entry`, so the function must
    // return without touching either.
    if (bucket.empty()) state_->asset_tasks.erase(found);
    return;
  }
}

void App::drop_image(std::shared_ptr<const assets::RenderImage> image, Window* current_window) {
  // The window being updated is out of its slot: it is reached only when the caller passes it.
  for (detail::WindowSlot& slot : state_->windows)
    if (slot.window) (void)slot.window->drop_image(image);
  if (current_window) (void)current_window->drop_image(std::move(image));
}

// ---- drags

const std::optional<AnyDrag>& App::active_drag() const { return state_->active_drag; }
void App::set_active_drag(std::optional<AnyDrag> drag) { state_->active_drag = std::move(drag); }

// Still answers the window after restore_platform_drag has taken the drag out, since the record
// stays until end_platform_drag.
std::optional<WindowId> App::platform_drag_window() const {
  if (!state_->platform_drag) return std::nullopt;
  return state_->platform_drag->window;
}

// Moves the drag between two places. For window 3, this call leaves no active drag and the record
// {3, drag}; restore_platform_drag(3) makes the drag active and leaves {3, none};
// hand_restored_drag_to_platform(3) returns to {3, drag}; end_platform_drag(3) clears both.
bool App::hand_active_drag_to_platform(WindowId window) {
  if (!state_->active_drag) return false;
  // An exchange, because moving from an optional leaves it engaged: active_drag would go on
  // reporting a drag with a moved-from value.
  std::optional<AnyDrag> drag = std::exchange(state_->active_drag, std::nullopt);
  // Replaces any earlier record, whichever window it named.
  state_->platform_drag = detail::PlatformDrag{window, std::move(drag)};
  return true;
}

bool App::restore_platform_drag(WindowId window) {
  std::optional<detail::PlatformDrag>& platform_drag = state_->platform_drag;
  // Refuses when there is no record, when it belongs to another window, or when the drag has
  // already been handed back, so a repeated call cannot overwrite the active drag with nothing.
  if (!platform_drag || platform_drag->window != window || !platform_drag->drag) return false;
  state_->active_drag = std::exchange(platform_drag->drag, std::nullopt);
  return true;
}

bool App::hand_restored_drag_to_platform(WindowId window) {
  std::optional<detail::PlatformDrag>& platform_drag = state_->platform_drag;
  // Unlike the first hand-over this never creates a record: it needs one for this window whose
  // drag is out, and an active drag to put back.
  if (!platform_drag || platform_drag->window != window || platform_drag->drag || !state_->active_drag) return false;
  platform_drag->drag = std::exchange(state_->active_drag, std::nullopt);
  return true;
}

bool App::end_platform_drag(WindowId window) {
  if (!state_->platform_drag || state_->platform_drag->window != window) return false;
  state_->platform_drag.reset();
  // The drag may have been restored to the App when it ends, so the active one is cleared as well
  // as the record.
  state_->active_drag.reset();
  return true;
}

}  // namespace zoda::app

namespace zoda::asset_cache {

void completed_twice() { fatal("internal error: entered unreachable code: a cached load completes only once"); }
void log_failed_asset(std::string_view description) {
  MIRVO_ERROR("zoda::asset_cache", "Failed to load asset: {}", description);
}
void entry_type_mismatch() { fatal("asset cache entries are keyed by their asset type"); }

// Feeds the hasher eight bytes at a time, then a zero-padded tail if bytes are left, then the
// length. Eleven bytes give three writes: a full word, a word with the last three bytes, and 11.
// Empty input writes only 0.
void FxHasher::write_bytes(std::string_view bytes) {
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    uint64_t word = 0;
    // Assembled by shifts, lowest byte first, so the word is the same on any byte order and the
    // data needs no alignment. The cast to uint8_t comes first because a negative char would
    // otherwise fill the upper bits with ones.
    for (size_t i = 0; i < 8; ++i) word |= uint64_t(uint8_t(bytes[at + i])) << (8 * i);
    write_u64(word);
  }
  if (at < bytes.size()) {
    uint64_t word = 0;
    for (size_t i = 0; at + i < bytes.size(); ++i) word |= uint64_t(uint8_t(bytes[at + i])) << (8 * i);
    write_u64(word);
  }
  // The length separates inputs that padding makes equal: "a" and "a" followed by a zero byte both
  // give the word 0x61, but then write 1 and 2.
  write_u64(bytes.size());
}

}  // namespace zoda::asset_cache

namespace zoda::app::context {

void invalid_event_type() { fatal("invalid event type"); }
void invalid_entity_type() { fatal("invalid entity type"); }

}  // namespace zoda::app::context

