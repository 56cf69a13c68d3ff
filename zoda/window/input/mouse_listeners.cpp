// Mouse listeners: installed while an element paints, into the frame being built, in paint order;
// they run while that frame is the rendered one and go with it. Listeners of a pointer gesture
// stay with the window from their registration to the gesture's last release.
#include <utility>

#include "zoda/window/window_state.h"

namespace zoda::window {

void Window::add_mouse_listener(MouseListener listener) {
  state_->next().mouse_listeners.emplace_back(std::move(listener));
}

std::vector<std::optional<MouseListener>>& Window::next_frame_mouse_listeners() { return state_->next().mouse_listeners; }

void Window::add_gesture_mouse_listener(MouseListener listener) {
  if (state_->held_buttons == 0) return;  // no gesture to listen to
  state_->gesture_listeners.emplace_back(std::move(listener));
}

bool Window::in_pointer_gesture() const { return state_->held_buttons != 0; }

}  // namespace zoda::window
