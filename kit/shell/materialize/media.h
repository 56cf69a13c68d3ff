// Icons, pictures and vector paths: each wraps one framework element with the node's base style.
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize {

// An icon of the application's assets, painted in the colour in force for the node; a spinning
// one turns in the view's spin layer, or inline where the view has none.
zoda::AnyElement svg_icon(const RenderContext& cx, NodeParts& parts);
// A picture from the application's assets or a URL, under the node's id or a default one.
zoda::AnyElement image(const RenderContext& cx, NodeParts& parts);
// The node's recorded path commands, filled or stroked with the payload's paint.
zoda::AnyElement native_path(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize
