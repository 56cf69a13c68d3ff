// A collapsible: its `content` slot is drawn only while the script says it is open; its ordinary
// children always are.
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::collapsible {

zoda::AnyElement collapsible(NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::collapsible
