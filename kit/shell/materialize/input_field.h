// The single-line text field a description names over a retained input state: the kit's frame
// and field over the state, rebuilt every frame under one element id so that focus, selection and
// the caret survive, with the node's style, state styles and children on the frame and its token
// click and hover handlers on the field's chips.
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize {

// A released state is logged and draws nothing.
zoda::AnyElement input_field(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize
