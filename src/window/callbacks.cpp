// The bodies the drawing side runs inside the window's updates: results of label writes and
// kills that come back, and the pointer moving a pressed movable window.
#include <algorithm>
#include <cmath>

#include "src/window/window.h"

namespace mirvo_app::window {

void AppWindow::where_failed(const std::string& address, const std::string& text) {
  auto entry = where_labels.find(address);
  if (entry != where_labels.end() && entry->second == text) where_labels.erase(entry);
}

void AppWindow::kill_answered(const std::string& address, bool accepted) {
  if (accepted && facts.contains(address)) killed[address] = true;
  else killed.erase(address);
}

// A movable window starts moving once the pointer went 4 px from the press along either axis,
// and keeps moving after that wherever the pointer goes.
void AppWindow::window_pointer_moved(Point at, bool left_button) {
  if (!window_press.id) return;
  if (!left_button) {
    window_press.id.reset();
    redraw();
    return;
  }
  window_press.pointer = at;
  const float dx = std::abs(at.x - window_press.press.x);
  const float dy = std::abs(at.y - window_press.press.y);
  if (window_press.moving || std::max(dx, dy) >= 4) {
    window_press.moving = true;
    redraw();
  }
}

}  // namespace mirvo_app::window
