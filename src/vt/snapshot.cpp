// The render snapshot: resolved rows with a row cache, the cursor, and the drawn state.
#include "src/vt/vt.h"

namespace mirvo_app::vt {

bool Vt::held() { return shared->hold_since.has_value(); }

Row Vt::build_row(const std::optional<RowSelection>&) { return zoda::make_rc<const std::vector<Cell>>(); }

Snapshot Vt::frame() { return {}; }

DrawnState Vt::drawable() const { return {}; }

}  // namespace mirvo_app::vt
