// What the materializer checks of a slider's description.
#pragma once

#include <cstdint>

#include "kit/shell/description/arena.h"

namespace rizi_vivuz::materialize::components::slider {

// Whether the node, or any node beneath it (depth first), is a `SliderIndicator` of the slider
// state `state`; false for an id past the end.
bool records_bounds(const spec::SpecArena& arena, uint64_t state, uint32_t node);

}  // namespace rizi_vivuz::materialize::components::slider
