// The frame-rate monitor kind, `fps_monitor`: the window's process-wide frame-rate display placed
// in the script's tree, pinned to a corner or edge of its relatively positioned parent.
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::fps {

zoda::AnyElement fps_monitor(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::fps
