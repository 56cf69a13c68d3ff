// The "anchored" page: a 400 x 300 window with a 60 x 24 trigger at (330, 20) near the right edge
// and, anchored top-left at the trigger's bottom-left corner, a 140 x 96 menu of four 24 px rows.
// The menu would overflow the right edge, so it flips to hang left of that corner: it shows at
// (190, 44) to (330, 140), its rows in rgb(250,250,250) with the second one highlighted in
// rgb(0,120,255).
#pragma once

#include <optional>

#include "zoda/base/geometry.h"

namespace zoda_demo::anchored_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
};

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::anchored_page
