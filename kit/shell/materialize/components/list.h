// `list` and `uniform_list` drawn from scripts over the framework's lists: the script describes
// only the rows the list is about to lay out, and the list's scroll position is published under
// its id for a `Scrollbar` of that name.
#pragma once

#include <string_view>

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::list {

inline constexpr std::string_view LIST_TARGET = "rizi_vivuz::materialize::components::list";

zoda::AnyElement list(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::list
