// The layout box of an element laid over its parent exactly (scroll masks, frame covers, overlay
// scrollbars): absolutely placed at the parent's top left corner, 100% of its width and height,
// growing and shrinking with it. UI thread only.
#pragma once

#include "zoda/fwd.h"
#include "zoda/style/layout_engine.h"

namespace dedo_rive {

zoda::layout_engine::LayoutId request_overlay_box(zoda::Window& window, zoda::App& cx);

}  // namespace dedo_rive
