// The kit's anchored surfaces drawn from scripts: `Popover` (opened by a press on its trigger,
// controlled when `open` is recorded), `HoverCard` (opened by resting on its trigger) and `Popup`
// (the bare surface, shown while its `content` slot is filled). Trigger and content come from the
// node's slots; what a surface cannot honour is one warning each.
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::popover {

zoda::AnyElement popover(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement hover_card(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement popup(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::popover
