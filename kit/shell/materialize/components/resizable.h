// Resizable groups: `h_resizable` and `v_resizable` as the kit's panel group, whose panel sizes
// the kit keeps under the group's id, and a `resizable_panel` met anywhere else as a plain element.
#pragma once

#include "kit/shell/materialize/component.h"
#include "kit/shell/materialize/materialize.h"

namespace rizi_vivuz::materialize::components::resizable {

// The group in a wrapper carrying its id, its base style and its state styles; its panels in node
// order, any other child wrapped in a panel with the kit's defaults.
zoda::AnyElement panel_group(const RenderContext& cx, NodeParts& parts);
// A panel outside a group: drawn as a plain element, with an error in the log.
zoda::AnyElement orphan_panel(NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::resizable
