// The grid canvas's paint step: the emulator's picture painted into the canvas bounds.
#pragma once

#include "src/terminal/grid.h"
#include "zoda/base/geometry.h"
#include "zoda/base/rc.h"
#include "zoda/fwd.h"

namespace mirvo_app::terminal {

class TerminalView;

// Paints the pane's grid into `bounds`; `focused` is the keyboard focus state of this frame.
void paint_pane(const zoda::WeakEntity<TerminalView>& view, const zoda::Rc<zoda::RefCell<Grid>>& grid,
                zoda::Bounds<zoda::Pixels> bounds, bool focused, zoda::Window& window, zoda::App& app);

}  // namespace mirvo_app::terminal
