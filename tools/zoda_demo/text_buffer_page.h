// The "text-buffer" page: a text area's state on a white 480 x 200 window, its text shown in 20 px
// black text with "|" at each caret and brackets around each selection. The state's text input
// takes what is typed; ctrl-z undoes a step and ctrl-shift-z redoes one. With `print_events` it
// prints one line of JSON for every change of the text:
//   {"text":"héllo","selections":[[5,5,false]]}
// the selections in text order, their offsets in UTF-16 units.
#pragma once

#include <optional>

#include "zoda/base/geometry.h"

namespace zoda_demo::text_buffer_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
};

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::text_buffer_page
