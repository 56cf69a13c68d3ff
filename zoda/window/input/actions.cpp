// Actions delivered along the focus path: the App's capture listeners, the elements' capture
// and bubble listeners, the App's bubble listeners; availability; deferred dispatch; the focused
// element's text input handler.
#include <utility>

#include "support/log.h"
#include "zoda/keymap/action.h"
#include "zoda/window/input/input_handler.h"
#include "zoda/window/window_state.h"

namespace zoda::window {

SmallVec<DispatchNodeIndex, 32> Window::focus_dispatch_path(std::optional<FocusId> focus) const {
  const DispatchTree& tree = state_->rendered().dispatch_tree;
  if (tree.len() == 0) return {};
  std::optional<DispatchNodeIndex> node;
  if (focus) node = tree.focusable_node_id(*focus);
  return tree.dispatch_path(node.value_or(0));
}

void Window::add_action_listener(TypeId action_type,
                                 Callback<void(const action::Action&, DispatchPhase, Window&, App&)> listener) {
  state_->next().dispatch_tree.on_action(action_type, make_rc<decltype(listener)>(std::move(listener)));
}

void Window::dispatch_action_on_node(DispatchNodeIndex node, const Action& action, App& app) {
  dispatch_action_on_path(state_->rendered().dispatch_tree.dispatch_path(node), action, app);
}

// Runs one action listener between the profiler's begin and end hooks; the end runs even when
// the listener ends in a fatal error, so the spans stay paired.
void Window::timed_action_listener(const Action& action, App& app, FnRef<void()> call) {
  struct End {
    profiler::WindowProfiler& profiler;
    ~End() { profiler.end_action_handler(); }
  };
  (void)state_->profiler->begin_action_handler(action, app);
  End end{*state_->profiler};
  call();
}

void Window::dispatch_action_on_path(std::span<const DispatchNodeIndex> path, const Action& action, App& app) {
  TypeId type = action.action_type();
  // Each node's list is copied before its listeners run, so that they may change the tree.
  auto run_node = [&](DispatchNodeIndex at, DispatchPhase phase) {
    std::vector<DispatchActionListener> listeners = state_->rendered().dispatch_tree.action_listeners(at);
    for (const DispatchActionListener& listener : listeners) {
      if (listener.action_type != type) continue;
      // A bubble listener handles the action unless it asks for it to go on.
      if (phase == DispatchPhase::Bubble) app.stop_propagation();
      timed_action_listener(action, app, [&] { (*listener.listener)(action, phase, *this, app); });
      if (!app.propagates_event()) return false;
    }
    return true;
  };
  auto around = [&](FnRef<void()> call) { timed_action_listener(action, app, call); };
  auto dispatch = [&] {
    app.propagate();
    if (!app.dispatch_global_action_listeners(action, DispatchPhase::Capture, true, around)) return;
    for (DispatchNodeIndex at : path) {
      if (!run_node(at, DispatchPhase::Capture)) return;
    }
    for (size_t i = path.size(); i-- > 0;) {
      if (!run_node(path[i], DispatchPhase::Bubble)) return;
    }
    (void)app.dispatch_global_action_listeners(action, DispatchPhase::Bubble, true, around);
  };
  dispatch();
  if (!app.propagates_event() && app.cursor_hide_mode() == CursorHideMode::OnTypingAndActions &&
      state_->input_modality == InputModality::Keyboard)
    app.platform().hide_cursor_until_mouse_moves();
}

void Window::dispatch_action(BoxedAction action, App& app, std::source_location caller) {
  std::optional<FocusId> focus = state_->focus;
  if (focus && !app.focus_map()->is_alive(*focus)) focus.reset();
  app.defer([handle = handle(), focus, action = std::move(action), caller](App& app) {
    Result<void> dispatched = app.update_window(handle, [&](AnyView, Window& window, App& inner) {
      window.dispatch_action_on_path(window.focus_dispatch_path(focus), *action, inner);
    });
    if (!dispatched)
      MIRVO_ERROR("zoda::window", "{} ({}:{})", dispatched.error().to_string(), caller.file_name(), caller.line());
  });
}

bool Window::is_action_available(const Action& action, const App&) const {
  SmallVec<DispatchNodeIndex, 32> path = focus_dispatch_path(state_->focus);
  if (path.empty()) return false;
  return state_->rendered().dispatch_tree.is_action_available(action, path.back());
}

void Window::handle_input_boxed(const FocusHandle& handle, std::unique_ptr<input_handler::InputHandler> handler,
                                App& app) {
  if (state_->focus != handle.id()) return;
  state_->next().input_handlers.emplace_back(Box::make<PlatformWindow::InputHandlerBox>(
      std::make_unique<PlatformInputHandler>(to_async(app), std::move(handler))));
}

}  // namespace zoda::window
