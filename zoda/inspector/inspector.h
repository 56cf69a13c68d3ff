// Opening the element inspector on a window: a panel at the window's right edge and a picking mode
// in which the pointer chooses the element the panel shows.
#pragma once

#include <memory>

#include "zoda/app/entity_map.h"
#include "zoda/fwd.h"
#include "zoda/inspector/conditional.h"

namespace zoda::inspector::panel {

// Gives the window an inspector (keeping the one it has) drawn by `panel` (the stock panel when
// none is given) and starts picking at the front-most element: the next press over an element
// makes it the inspected one. Answers the inspector entity. (No default argument: it would
// need the callback's type, and so the window's, complete here.)
Entity<Inspector> open_inspector(Window& window, App& app);
Entity<Inspector> open_inspector(Window& window, App& app, std::unique_ptr<Inspector::RenderCallback> panel);

// The stock panel: what is being picked or inspected, the active element's id path, creation
// site and instance, and its bounds and content size when it is a box element; a button starts
// picking again.
element::any_element::AnyElement stock_panel(Inspector& inspector, Window& window,
                                             app::context::Context<Inspector>& cx);

}  // namespace zoda::inspector::panel

namespace zoda::inspector {
using panel::open_inspector;
}
