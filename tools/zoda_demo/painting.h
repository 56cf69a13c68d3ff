// The "painting" page: unlike the other pages, which hand the renderer primitives directly, it
// opens a window of the application on the Linux platform and paints through that window's
// paint operations: a styled box with shadows and a border, a border-only box, an image, an SVG
// icon and a line of text with its decorations. The first frame is rendered off screen and
// answered as an image.
#pragma once

#include "zoda/base/error.h"
#include "zoda/image/rgba_image.h"

namespace zoda_demo::painting {

// Draws on $DISPLAY (the application's windows are X11 windows).
zoda::Result<zoda::RgbaImage> render();

}  // namespace zoda_demo::painting
