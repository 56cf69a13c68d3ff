/*
 * Hands painting on to paint_grid, holding the grid's mutable borrow for the whole call, so
 * nothing called inside may borrow it again.
 */
#include "src/terminal/paint.h"

#include "src/terminal/paint_grid.h"

namespace mirvo_app::terminal {

void paint_pane(const zoda::WeakEntity<TerminalView>&, const zoda::Rc<zoda::RefCell<Grid>>& grid,
                zoda::Bounds<zoda::Pixels> bounds, bool focused, zoda::Window& window, zoda::App& app) {
  paint_grid(bounds, *grid->borrow_mut(), focused, window, app);
}

}  // namespace mirvo_app::terminal
