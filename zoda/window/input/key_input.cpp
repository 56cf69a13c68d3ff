// The window's key path: a key event becomes a keystroke (a lone modifier's press and release
// too), interceptors see it, it is matched with the keystrokes held back before it against the
// bindings of the focus path, bound actions run, an unfinished sequence waits (with a one-second
// time-out when the keystroke could be text), abandoned keystrokes are replayed as key events and
// text, and the elements' key listeners, the modifier listeners and the keystroke observers run.
#include <string_view>
#include <utility>

#include "support/log.h"
#include "zoda/app/async_app.h"
#include "zoda/window/input/input_handler.h"
#include "zoda/window/window_handles.h"
#include "zoda/window/window_state.h"

namespace zoda::window {

namespace {

int held_modifier_count(const Modifiers& m) { return m.control + m.alt + m.shift + m.platform + m.function; }

// The keystroke name of the one modifier held.
std::string_view lone_modifier_name(const Modifiers& m) {
  if (m.control) return "control";
  if (m.alt) return "alt";
  if (m.shift) return "shift";
  if (m.platform) return "platform";
  return "function";
}

}  // namespace

void Window::add_key_listener(Callback<void(AnyRef event, DispatchPhase phase, Window& window, App& app)> listener) {
  state_->next().dispatch_tree.on_key_event(make_rc<decltype(listener)>(std::move(listener)));
}

std::vector<KeyContext> Window::context_stack() const {
  return state_->rendered().dispatch_tree.context_stack_of(focus_dispatch_path(state_->focus));
}

std::span<const Keystroke> Window::pending_keystrokes() const {
  if (!state_->pending_input) return {};
  return state_->pending_input->keystrokes;
}

void Window::set_pending_keystrokes(std::vector<Keystroke> keystrokes) {
  state_->pending_input = PendingInput{dispatch::Keystrokes(std::span<const Keystroke>(keystrokes)), state_->focus, {}};
}

bool Window::has_pending_input_for_focus() const {
  return state_->pending_input && state_->pending_input->focus == state_->focus;
}

void Window::clear_pending_keystrokes() {
  // Dropping the record cancels its time-out; the observers hear of it after the next draw.
  if (std::exchange(state_->pending_input, std::nullopt)) state_->pending_input_cleared = true;
}

void Window::clear_pending_keystrokes(App& app) {
  if (!std::exchange(state_->pending_input, std::nullopt)) return;
  state_->pending_input_cleared = true;
  defer(app, [](Window& window, App& inner) {
    if (std::exchange(window.state_->pending_input_cleared, false)) window.notify_pending_input_observers(inner);
  });
}

void Window::notify_pending_input_observers(App& app) { run_window_callbacks(state_->pending_input_observers, *this, app); }

bool Window::input_handler_accepts_text(App& app) {
  PlatformWindow::InputHandlerBox handler = state_->platform_window->take_input_handler();
  if (!handler) return false;
  bool accepts = handler->handler().accepts_text_input(*this, app);
  state_->platform_window->set_input_handler(std::move(handler));
  return accepts;
}

void Window::dispatch_key_event(AnyRef event, App& app) {
  detail::WindowState& s = *state_;
  SmallVec<DispatchNodeIndex, 32> path = focus_dispatch_path(s.focus);
  auto path_contexts = [&] { return s.rendered().dispatch_tree.context_stack_of(path); };

  std::optional<Keystroke> keystroke;
  const KeyDownEvent* down = event.downcast<KeyDownEvent>();
  if (const ModifiersChangedEvent* changed = event.downcast<ModifiersChangedEvent>()) {
    // A modifier pressed and released alone, with nothing in between, is a keystroke of its own.
    const Modifiers& now = changed->modifiers;
    int before = held_modifier_count(s.tap_modifiers);
    int after = held_modifier_count(now);
    if (after == 0 && before == 1 && !s.tap_interrupted)
      keystroke = Keystroke{.key = std::string(lone_modifier_name(s.tap_modifiers))};
    if (before == 0 && after == 1) s.tap_interrupted = false;
    else if (after >= 2) s.tap_interrupted = true;
    s.tap_modifiers = now;
  } else if (down) {
    s.tap_interrupted = true;
    keystroke = down->keystroke;
    if (keystroke->key_char && app.cursor_hide_mode() != CursorHideMode::Never)
      app.platform().hide_cursor_until_mouse_moves();
  }
  if (!keystroke) {
    finish_dispatch_key_event(event, nullptr, true, path, path_contexts(), app);
    return;
  }

  // A key that prefers text input goes to a text-accepting handler before any binding.
  bool consulted_bindings = !(down && down->prefers_text_input && input_handler_accepts_text(app));

  app.propagate();
  app.dispatch_keystroke_interceptors(KeystrokeEvent{*keystroke, nullptr, path_contexts(), consulted_bindings}, *this);
  // An interceptor that stops propagation consumes the keystroke: nothing else sees it, and
  // keystrokes held back stay as they were.
  if (!app.propagates_event()) return;

  // Keystrokes held back for another element than the focused one are dropped unreplayed; those
  // typed with nothing focused go on under any focus.
  std::optional<PendingInput> pending = std::exchange(s.pending_input, std::nullopt);
  if (pending && pending->focus && pending->focus != s.focus) pending.reset();
  bool had_timeout = pending && pending->timer;

  dispatch::KeyDispatchResult result = s.rendered().dispatch_tree.dispatch_key(
      pending ? std::span<const Keystroke>(pending->keystrokes) : std::span<const Keystroke>(), *keystroke, path);
  pending.reset();  // cancels its time-out

  if (!result.to_replay.empty()) {
    replay_pending_input(std::span<dispatch::Replay>(result.to_replay.begin(), result.to_replay.end()), app);
    app.propagate();
  }

  if (!result.pending.empty()) {
    // Waiting forever is fine for a chord nobody types as text; a keystroke that would type a
    // character, or complete a binding by itself, must not be held back for long.
    bool needs_timeout = (down && keystroke->key_char && input_handler_accepts_text(app)) ||
                         result.pending_has_match || had_timeout;
    PendingInput next{std::move(result.pending), s.focus, std::nullopt};
    if (needs_timeout) next.timer = start_pending_input_timeout(Duration::seconds(1), app);
    s.pending_input = std::move(next);
    notify_pending_input_observers(app);
    app.stop_propagation();
    return;
  }

  if (consulted_bindings) {
    for (const KeyBinding& binding : result.bindings) {
      dispatch_action_on_path(path, binding.action(), app);
      if (app.propagates_event()) continue;
      app.dispatch_keystroke_observers(KeystrokeEvent{*keystroke, &binding.action(), result.context_stack, true},
                                       *this);
      notify_pending_input_observers(app);
      return;
    }
  }
  finish_dispatch_key_event(event, &*keystroke, consulted_bindings, path, std::move(result.context_stack), app);
  notify_pending_input_observers(app);
}

void Window::dispatch_key_down_up_event(AnyRef event, std::span<const DispatchNodeIndex> path, App& app) {
  // Each node's list is copied before its listeners run, so that they may change the tree.
  auto run_node = [&](DispatchNodeIndex at, DispatchPhase phase) {
    std::vector<dispatch::KeyListener> listeners = state_->rendered().dispatch_tree.key_listeners(at);
    for (const dispatch::KeyListener& listener : listeners) {
      (*listener)(event, phase, *this, app);
      if (!app.propagates_event()) return false;
    }
    return true;
  };
  for (DispatchNodeIndex at : path) {
    if (!run_node(at, DispatchPhase::Capture)) return;
  }
  for (size_t i = path.size(); i-- > 0;) {
    if (!run_node(path[i], DispatchPhase::Bubble)) return;
  }
}

void Window::finish_dispatch_key_event(AnyRef event, const Keystroke* keystroke, bool consulted_bindings,
                                       std::span<const DispatchNodeIndex> path, std::vector<KeyContext> context_stack,
                                       App& app) {
  dispatch_key_down_up_event(event, path, app);
  if (!app.propagates_event()) return;
  if (const ModifiersChangedEvent* changed = event.downcast<ModifiersChangedEvent>()) {
    for (size_t i = path.size(); i-- > 0;) {
      std::vector<dispatch::ModifiersChangedListener> listeners =
          state_->rendered().dispatch_tree.modifier_listeners(path[i]);
      for (const dispatch::ModifiersChangedListener& listener : listeners) {
        (*listener)(*changed, *this, app);
        if (!app.propagates_event()) return;
      }
    }
  }
  if (keystroke)
    app.dispatch_keystroke_observers(KeystrokeEvent{*keystroke, nullptr, std::move(context_stack), consulted_bindings},
                                     *this);
}

void Window::replay_pending_input(std::span<dispatch::Replay> replays, App& app) {
  SmallVec<DispatchNodeIndex, 32> path = focus_dispatch_path(state_->focus);
  for (dispatch::Replay& replay : replays) {
    KeyDownEvent event{replay.keystroke, false, true};
    app.propagate();
    const KeyBinding* handled_by = nullptr;
    for (const KeyBinding& binding : replay.bindings) {
      dispatch_action_on_path(path, binding.action(), app);
      if (app.propagates_event()) continue;
      handled_by = &binding;
      break;
    }
    if (handled_by) {
      app.dispatch_keystroke_observers(KeystrokeEvent{replay.keystroke, &handled_by->action(), {}, true}, *this);
      continue;
    }
    dispatch_key_down_up_event(AnyRef::of(event), path, app);
    if (!app.propagates_event() || !replay.keystroke.key_char) continue;
    // What nothing handled is typed: the focused element's handler takes the character.
    if (PlatformWindow::InputHandlerBox handler = state_->platform_window->take_input_handler()) {
      handler->handler().replace_text_in_range(std::nullopt, *replay.keystroke.key_char, *this, app);
      state_->platform_window->set_input_handler(std::move(handler));
    }
  }
}

PendingInputTimeout Window::start_pending_input_timeout(Duration duration, App& app) {
  app::AsyncApp cx = app.to_async();
  Task<void> task = app.foreground_executor().spawn([cx, duration, handle = handle()]() -> Async<void> {
    co_await cx.background_executor().timer(duration);
    Result<void> fired =
        cx.update_window(handle, [](AnyView, Window& window, App& inner) { window.pending_input_timed_out(inner); });
    if (!fired) MIRVO_ERROR("zoda::window", "{} ({}:{})", fired.error().to_string(), __FILE__, __LINE__);
  });
  return PendingInputTimeout{std::move(task), app.background_executor().now()};
}

void Window::pending_input_timed_out(App& app) {
  // Taking the record drops this very task's handle: the running step finishes first.
  std::optional<PendingInput> pending = std::exchange(state_->pending_input, std::nullopt);
  if (!pending || pending->focus != state_->focus) return;
  SmallVec<DispatchNodeIndex, 32> path = focus_dispatch_path(state_->focus);
  dispatch::Replays replays = state_->rendered().dispatch_tree.flush_dispatch(pending->keystrokes, path);
  notify_pending_input_observers(app);
  replay_pending_input(std::span<dispatch::Replay>(replays.begin(), replays.end()), app);
}

}  // namespace zoda::window
