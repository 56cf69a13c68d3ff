// The dock chrome commands a node records, carried out by the dock component.
#pragma once

#include "kit/shell/materialize/behavior.h"
#include "kit/shell/materialize/materialize.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"

namespace rizi_vivuz::materialize::components::dock {

// Attaches the node's dock commands to the element; one without commands comes back as it is.
zoda::element::Stateful<zoda::Div> with_commands(zoda::element::Stateful<zoda::Div> element, const Behavior& behavior,
                                        const RuntimeRef& runtime, zoda::App& app);

}  // namespace rizi_vivuz::materialize::components::dock
