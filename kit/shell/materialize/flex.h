// `div`, `h_flex` and `v_flex`: the richest target of a description. Every pointer, key,
// action, focus, scroll and size operation a script writes is honoured here. A node that
// declares nothing interactive stays a plain framework `div` with its style and children: no
// element id, no hitbox of its own, no wrapper.
#pragma once

#include "kit/shell/materialize/component.h"
#include "zoda/elements/div_element.h"

namespace rizi_vivuz::materialize {

// `container` is the bare box (a `div()`, or the kit's row or column).
zoda::AnyElement flex_element(const RenderContext& cx, zoda::Div&& container, NodeParts& parts);

}  // namespace rizi_vivuz::materialize
