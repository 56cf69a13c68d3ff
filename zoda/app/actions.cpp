// The App's part in actions, key bindings and menus: its own action listeners, dispatch through
// the active window, the keymap and the menu bar.
#include <algorithm>

#include "support/log.h"
#include "zoda/app/app_internal.h"
#include "zoda/platform/app_menu.h"

namespace zoda::app {

void App::on_action_erased(TypeId action_type, ActionListener listener) {
  state_->action_listeners[action_type].push_back(std::move(listener));
}

bool App::has_action_listeners(TypeId action_type) const { return state_->action_listeners.contains(action_type); }

void App::stop_propagation() { state_->propagate_event = false; }
void App::propagate() { state_->propagate_event = true; }
bool App::propagates_event() const { return state_->propagate_event; }

// Runs the app's own listeners for the action's type and answers whether the event still
// propagates. Capture goes in order of registration, bubble in reverse. When `around` is given, it
// receives each call as a callback and must invoke it for the listener to run.
bool App::dispatch_global_action_listeners(const Action& action, DispatchPhase phase, bool bubble_handles,
                                           std::optional<FnRef<void(FnRef<void()>)>> around) {
  auto run = [&](const ActionListener& listener, DispatchPhase at) {
    if (around) {
      (*around)([&] { (*listener)(action, at, *this); });
    } else {
      (*listener)(action, at, *this);
    }
  };
  auto& listeners = state_->action_listeners;
  TypeId type = action.action_type();
  // The type's list is out of the map while it runs, so a listener may register more (they
  // land in a fresh list, joined after the running ones when the pass ends).
  auto found = listeners.find(type);
  if (found == listeners.end()) return state_->propagate_event;
  // Until the pass ends, a nested dispatch of this type reaches only listeners added meanwhile.
  std::vector<ActionListener> list = std::move(found->second);
  listeners.erase(found);
  if (phase == DispatchPhase::Capture) {
    for (const ActionListener& listener : list) {
      run(listener, DispatchPhase::Capture);
      if (!state_->propagate_event) break;
    }
  } else {
    for (auto listener = list.rbegin(); listener != list.rend(); ++listener) {
      // Cleared before each listener, so running one counts as handling the action unless it calls
      // propagate(). With A and B registered in that order, B runs first, and A only if B lets the
      // event go on.
      if (bubble_handles) state_->propagate_event = false;
      run(*listener, DispatchPhase::Bubble);
      if (!state_->propagate_event) break;
    }
  }
  auto [slot, inserted] = listeners.try_emplace(type);
  // The slot exists already only if a listener was registered during the pass. Running [A, B]
  // while A adds C leaves [A, B, C].
  if (!inserted) std::ranges::move(slot->second, std::back_inserter(list));
  slot->second = std::move(list);
  return state_->propagate_event;
}

// With an active window the action goes to that window alone, and a failed update is logged with
// the caller's place. The app's listeners are run directly here only when no window is active.
void App::dispatch_action(const Action& action, std::source_location caller) {
  if (std::optional<AnyWindowHandle> window = platform().active_window()) {
    Result<void> dispatched = update_window(*window, [&](AnyView, Window& target, App& app) {
      target.dispatch_action(action.boxed_clone(), app);
    });
    if (!dispatched)
      MIRVO_ERROR("zoda::app", "{} ({}:{})", dispatched.error().to_string(), caller.file_name(), caller.line());
    return;
  }
  // An earlier event may have left the flag false, which would end the capture pass after its
  // first listener.
  propagate();
  if (dispatch_global_action_listeners(action, DispatchPhase::Capture))
    (void)dispatch_global_action_listeners(action, DispatchPhase::Bubble, false);
}

// A failed window update counts like a "no" from the window: both fall through to the app's own
// listeners.
bool App::is_action_available(const Action& action) {
  if (std::optional<AnyWindowHandle> window = platform().active_window()) {
    Result<bool> available = update_window(
        *window, [&](AnyView, Window& target, App& app) { return target.is_action_available(action, app); });
    if (available && *available) return true;
  }
  return has_action_listeners(action.action_type());
}

void App::clear_pending_keystrokes() {
  for (const AnyWindowHandle& handle : windows()) {
    Result<void> cleared = update_window(handle, [](AnyView, Window& window, App& app) { window.clear_pending_keystrokes(app); });
    (void)cleared;  // a window closed meanwhile has nothing pending
  }
}

void App::bind_keys(std::vector<keymap::binding::KeyBinding> bindings) {
  // The mutable borrow ends with this statement, so the keymap is free again when the windows
  // refresh.
  state_->keymap->borrow_mut()->add_bindings(std::move(bindings));
  refresh_windows();
}

void App::bind_keys(keymap::binding::KeyBinding binding) {
  // Filled by push_back because a braced list would copy the binding instead of moving it.
  std::vector<keymap::binding::KeyBinding> one;
  one.push_back(std::move(binding));
  bind_keys(std::move(one));
}

void App::clear_key_bindings() {
  state_->keymap->borrow_mut()->clear();
  refresh_windows();
}

const Rc<RefCell<keymap::Keymap>>& App::keymap() const { return state_->keymap; }
const ActionRegistry& App::actions() const { return state_->actions; }

void App::set_menus(std::vector<platform::app_menu::Menu> menus) {
  // Held until set_menus returns, so nothing may change the keymap during that call.
  Ref<keymap::Keymap> keymap = state_->keymap->borrow();
  platform().set_menus(std::move(menus), *keymap);
}

}  // namespace zoda::app
