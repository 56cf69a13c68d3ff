// The "hit" page: a 300 x 300 window with two overlapping hitboxes, a pass-through one (A) and a
// blocking one inserted after it (B), each drawn red while hovered and asking for a cursor of its
// own. With `print_events` every mouse-down listener prints one line of JSON as it runs:
//   {"listener":"A","phase":"capture","hovered":false}
#pragma once

#include <optional>

#include "zoda/base/geometry.h"

namespace zoda_demo::hit_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
};

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::hit_page
