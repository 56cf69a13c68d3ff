// The "a11y" page: a 320 x 240 window whose elements carry accessibility roles, for assistive
// clients to walk and act on: a button labelled "Press me", a check box labelled "Option" and a
// list of three items whose second is the active descendant. With `print_events` a press prints
// {"pressed":N}, the check box prints {"checked":true|false}, and a focus change prints
// {"focus":"Option"} with the label of the focused element.
#pragma once

#include <optional>

#include "zoda/base/geometry.h"

namespace zoda_demo::a11y_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
};

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::a11y_page
