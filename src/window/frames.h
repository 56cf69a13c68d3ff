// The framed panes of the shown tab and the divider strips between the children of rows and
// columns, with the divider drag their grips start.
#pragma once

#include <cstddef>
#include <optional>

#include "src/layout/node.h"
#include "src/window/ports.h"
#include "zoda/element/any_element.h"

namespace mirvo_app::window {

class AppWindow;

// The pane frame in effect for the shown tab: the first visible tab block's `pane`, when the
// model has an active tab and that tab has two panes or more (or the frame is `lone`).
const layout::PaneFrame* pane_frame(const AppWindow& window);

// One pane inside its frame. `header` is what the slot "<pane id>#frame" draws; the caller makes
// it only when the frame has a header (none draws an empty header). `content_opaque`: the content
// paints an opaque background over all of its box (a terminal at full opacity), which hides the
// frame's background inside the border.
zoda::AnyElement frame_pane(const layout::Node& pane, const layout::PaneFrame& frame, bool focused,
                            zoda::AnyElement content, std::optional<zoda::AnyElement> header,
                            bool content_opaque = false);

// The divider strip after the visible child `index` (0-based among the shown children) of a row
// or column; `gap` in px before zoom. Its grip starts a divider drag on the window.
zoda::AnyElement separator(AppWindow& window, const layout::Node& container, bool column, size_t index, float gap);

// A left press on a divider grip: starts dragging that divider unless the space's machine
// document is unavailable. Answers whether a drag started.
bool grip_pressed(AppWindow& window, const std::string& container, size_t index, bool column);

// The pointer moved over the window with or without the left button held: carries on or ends the
// divider drag and the pending window move. Answers true when the platform should now start
// moving the window.
bool pointer_moved(AppWindow& window, Point at, bool left_held);
// A button went up over the window: ends the pending window move and the divider drag.
void pointer_released(AppWindow& window);

}  // namespace mirvo_app::window
