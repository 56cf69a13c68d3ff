// The `Toggle` kind: the kit's toggle, a button that stays down. The pressed value is the
// script's own: it goes in with `pressed` and the asked-for value comes out through `on_change`.
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::toggle {

zoda::AnyElement toggle(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::toggle
