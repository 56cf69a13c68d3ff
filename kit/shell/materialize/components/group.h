// The `RadioGroup` and `ToggleGroup` kinds: containers announced as one group (with their axis
// when given), holding no selection and laying nothing out of their own.
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::group {

zoda::AnyElement radio_group(NodeParts& parts);
zoda::AnyElement toggle_group(NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::group
