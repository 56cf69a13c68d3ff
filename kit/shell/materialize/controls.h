// The kit's four headless controls a description names directly: `Button`, `Link`, `Checkbox`
// and `Switch`, each made from the node's id, set from its behaviour, given its script handler and
// finished like any interactive element (state styles, input handlers, base style, children).
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize {

zoda::AnyElement button(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement link(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement checkbox(const RenderContext& cx, NodeParts& parts);
zoda::AnyElement switch_control(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize
