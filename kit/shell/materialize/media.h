// Icons, pictures and vector paths: each wraps one framework element with the node's base style.
#pragma once

#include <string_view>

#include "kit/shell/materialize/component.h"
#include "zoda/elements/img.h"
#include "zoda/window/frame/element_id.h"

namespace rizi_vivuz::materialize {

// An icon of the application's assets, painted in the colour in force for the node; a spinning
// one turns in the view's spin layer, or inline where the view has none.
zoda::AnyElement svg_icon(const RenderContext& cx, NodeParts& parts);
// A picture from the application's assets or a URL, under the node's id or a default one.
zoda::AnyElement image(const RenderContext& cx, NodeParts& parts);
// Where a script's picture comes from: a path of the application's assets under the key every
// spelling of the file shares, or a URL loaded as a text view's images are, under the drawing's
// application's network grants (by the image state kept under `id`).
zoda::ImageSource script_image_source(std::string_view text, const RenderContext& cx, zoda::ElementId id);
// The node's recorded path commands, filled or stroked with the payload's paint.
zoda::AnyElement native_path(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize
