// Accordions: the group holding the items, and the accordion parts met where they do not belong.
#pragma once

#include <string_view>

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::accordion {

// The group: the kit's accordion with the id given to its `new`, the base style and the items.
zoda::AnyElement accordion(NodeParts& parts);
// An item: its header (an `AccordionHeader` over an `AccordionTrigger`) and panel read from its
// slots' nodes, its open state and disabled flag passed down to them by the kit.
zoda::AnyElement accordion_item(const RenderContext& cx, NodeParts& parts);
// An accordion header, panel or trigger written as an ordinary child: nothing is drawn, and a
// warning says where the part belongs.
zoda::AnyElement orphan(std::string_view part, std::string_view belongs_in);

}  // namespace rizi_vivuz::materialize::components::accordion
