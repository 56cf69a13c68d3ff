// The scroll position an overflowing element keeps from frame to frame.
#pragma once

#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/fwd.h"
#include "zoda/window/frame/element_id.h"

namespace rizi_vivuz::materialize::components::scrollbar {

// The element tracks a scroll handle held in the window's keyed state under `id`, observed for
// the current view; during a trial the element is returned as it is.
zoda::element::Stateful<zoda::Div> track_scroll_position(zoda::element::Stateful<zoda::Div> element, const zoda::ElementId& id,
                                                zoda::Window& window, zoda::App& app);

}  // namespace rizi_vivuz::materialize::components::scrollbar
