#include "src/terminal/paint.h"

namespace mirvo_app::terminal {

// The grid painter joins here; until it does, the pane shows its background only.
void paint_pane(const zoda::WeakEntity<TerminalView>&, const zoda::Rc<zoda::RefCell<Grid>>&, zoda::Bounds<zoda::Pixels>,
                bool, zoda::Window&, zoda::App&) {}

}  // namespace mirvo_app::terminal
