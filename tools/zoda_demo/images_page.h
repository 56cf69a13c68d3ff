// The "images" page: a 620 x 130 window on white with five images the page encodes itself at
// start, each shown with `Fill` in a 100 x 100 cell at x = 10 + 110 i, y = 10:
//   0 a red PNG, 1 a blue JPEG, 2 a green WebP, 3 a GIF whose first frame is yellow and second
//   cyan (100 ms each), 4 an SVG square tinted magenta.
// With an image URL, cell 0 shows the image fetched from it instead of the red PNG. With a shot
// file the page writes what the X server shows once every image has been loaded (or has failed)
// and drawn, and ends.
#pragma once

#include <optional>
#include <string>

#include "zoda/base/geometry.h"

namespace zoda_demo::images_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  std::string shot;
  std::string image_url;  // empty: the page's own PNG
};

// Opens the page's window on $DISPLAY and runs until it is closed (or shot); answers the exit
// status.
int run(const Options& options);

}  // namespace zoda_demo::images_page
