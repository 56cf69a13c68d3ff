// The drawing half of the pointer gestures: floating blocks over their area, the pane grips, the
// drop highlight of a pane drag, and the invisible window-wide layer that carries a drag wherever
// the pointer goes. The gestures' logic lives in the window core (floats, pane_drag, movable).
#pragma once

#include <optional>
#include <string>

#include "src/window/main_window.h"

namespace mirvo_app::layout {
struct Float;
}

namespace mirvo_app::window {

// One float of `area`, placed against its edge (or under the pointer while it is dragged).
zoda::AnyElement render_float(MainWindow& self, const layout::Node& area, const layout::Float& f, zoda::Window& window,
                              MainWindow::Context& cx);

// The grip over a pane's top edge, while the pointer is over the pane's grip strip or the pane is
// being dragged; `header` is the height of a header always shown above the pane (px before zoom).
// Records the strip height either way.
std::optional<zoda::AnyElement> pane_grip(MainWindow& self, const std::string& pane, std::optional<float> header);

// The frame's float animations: drawers towards their targets, settles decaying. Asks the window
// for another frame while any of them moves.
void animate_floats(AppWindow& core, zoda::Window& window);

// The layer above everything else that keeps every pointer drag (a pane's, a float's, a movable
// window's) going, with the pane drag's drop highlight.
zoda::AnyElement gesture_layer(MainWindow& self, MainWindow::Context& cx);

// Escape during a pane drag ends it; answers whether the key is used up.
bool escape_pressed(MainWindow& self, std::string_view key);

}  // namespace mirvo_app::window
