// The words scripts use for dock regions and for the pinned corner of anchored surfaces, turned
// into the kit's and the framework's values. Whole names only, case included.
#pragma once

#include <optional>
#include <string_view>

#include "kit/shell/materialize/behavior.h"

namespace rizi_vivuz::materialize {

// "center", "left", "bottom" or "right"; any other name is logged and gives none.
std::optional<DockPlacement> dock_placement(std::string_view name);
// The eight corners and edge centres ("top_left" ... "right_center"); none, silently, otherwise.
std::optional<Anchor> anchor_from_name(std::string_view name);

}  // namespace rizi_vivuz::materialize
