// Tab lists and tabs: the script keeps the selected index, each tab is told whether it is
// selected and reports a press through `on_click`.
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::tabs {

zoda::AnyElement tab_list(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement tab(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::tabs
