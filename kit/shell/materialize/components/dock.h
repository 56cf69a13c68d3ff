// The dock chrome commands a node records, carried out by the dock component.
#pragma once

#include "kit/shell/materialize/behavior.h"
#include "kit/shell/materialize/component.h"
#include "kit/shell/materialize/materialize.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"

namespace rizi_vivuz::materialize::components::dock {

// A script's dock area: its entity's view in a full-size frame, after the area's chrome data of
// the last frame was cleared and this render's four chrome handlers were filed; a released area
// draws nothing.
zoda::AnyElement dock_area(const RenderContext& cx, NodeParts& parts);
// Where a dock's own panels go inside the chrome its `dock` handler drew.
zoda::AnyElement dock_content(NodeParts& parts);

// Attaches the node's dock commands to the element; one without commands comes back as it is.
// Each command's area is looked up as the drawing's application; one no longer live is logged
// and skipped.
zoda::element::Stateful<zoda::Div> with_commands(zoda::element::Stateful<zoda::Div> element, const Behavior& behavior,
                                                 const RenderContext& cx);

}  // namespace rizi_vivuz::materialize::components::dock
