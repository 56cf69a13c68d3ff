// Pickers drawn from scripts: `Select`, `Combobox` and `DatePicker` are combobox roots that own
// the role, the announced open state and the keyboard's move between trigger and list, and report
// only an open change, a confirm and a dismiss. The script draws the trigger, the list and the
// options itself and keeps what is highlighted and chosen.
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::select {

zoda::AnyElement select(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement combobox(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement date_picker(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::select
