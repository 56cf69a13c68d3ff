// Painting one terminal pane, once per frame, into the bounds of its canvas: the background,
// kitty images below the text, cell backgrounds, search matches, text, the hovered link's
// underline, images above the text, the cursor, the input method's composition and the
// scrollbar. Records in the grid where the cells, the cursor and the scrollbar were painted.
// UI thread, paint phase only.
#pragma once

#include "zoda/base/geometry.h"
#include "zoda/fwd.h"

namespace mirvo_app::terminal {

struct Grid;

// `focused`: the pane or its find field holds the keyboard this frame.
void paint_grid(const zoda::Bounds<zoda::Pixels>& bounds, Grid& grid, bool focused, zoda::Window& window,
                zoda::App& app);

}  // namespace mirvo_app::terminal
