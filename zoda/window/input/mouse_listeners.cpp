// Mouse listeners: installed while an element paints, into the frame being built, in paint order;
// they run while that frame is the rendered one and go with it.
#include <utility>

#include "zoda/window/window_state.h"

namespace zoda::window {

void Window::add_mouse_listener(MouseListener listener) {
  state_->next().mouse_listeners.emplace_back(std::move(listener));
}

std::vector<std::optional<MouseListener>>& Window::next_frame_mouse_listeners() { return state_->next().mouse_listeners; }

}  // namespace zoda::window
