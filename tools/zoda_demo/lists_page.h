// The "lists" page: a 420 x 300 window with two scrolling lists, 190 x 280 each.
//   - at (10, 10) a uniform list of 100,000 rows of 20 px; the rows' backgrounds cycle through
//     white, rgb(224,224,255), rgb(255,255,224) and rgb(224,255,224), so the top row's colour
//     tells how far it scrolled (a wheel notch of three 20 px lines moves it by three rows);
//   - at (220, 10) a list of 10,000 items of 20, 30 and 40 px in turn, their backgrounds cycling
//     through the same four colours (a notch of three 20 px lines scrolls it by 60 px, which puts
//     item 2 at the top).
#pragma once

#include <optional>

#include "zoda/base/geometry.h"

namespace zoda_demo::lists_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
};

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::lists_page
