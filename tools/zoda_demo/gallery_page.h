// The "gallery" page: a 400 x 300 window of divs, each showing one kind of interaction.
//   - a box at (20, 20, 120, 40) whose background turns from rgb(60,60,60) to rgb(0,120,255)
//     while the pointer is over it;
//   - a box at (20, 80, 120, 40) that counts its clicks; with `print_events` each prints
//     {"click":N};
//   - a box at (20, 140, 120, 40) whose tooltip is a 100 x 24 black box with white text;
//   - a drag source at (20, 200, 60, 40) and a drop target at (100, 200, 80, 40); a drop prints
//     {"drop":"payload"};
//   - at (200, 20) a list of 100 rows of 20 px, 150 x 200, that scrolls vertically (text lines of
//     20 px, so a wheel notch of three lines moves it by three rows); the rows' backgrounds cycle
//     through white, rgb(224,224,255), rgb(255,255,224) and rgb(224,255,224).
#pragma once

#include <optional>

#include "zoda/base/geometry.h"

namespace zoda_demo::gallery_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
};

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::gallery_page
