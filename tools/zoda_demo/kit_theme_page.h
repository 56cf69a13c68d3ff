// The "kit-theme" page: the component kit's theme and motion in a 960 x 580 window. The kit is
// set up (its start-up, which also adopts the system's reduced-motion setting) before the window
// opens, and `tokens`, when given, replace the theme's tokens before the first frame. Positions
// in window pixels:
//   - the 18 colour tokens as 40 x 40 swatches in declaration order, two to a row: token i at
//     (24 + 228·(i % 2), 44 + 50·(i / 2)), named beside it with its hex value;
//   - from (500, 44) one line of text per type step (xs … xl in the `sans` family, mono_md in
//     `mono`), each in its step's size, line height and weight;
//   - at (500, 224) the curves linear, ease, ease-in, ease-out and ease-in-out, each plotted in
//     an 80 x 80 box, 89 px apart;
//   - a track at (500, 360) of 436 x 40: a left press in it sends the centre of a 24 x 24 box to
//     the press's x (kept 12 px inside the track) by a spring of response 400 ms and damping 1.
//     With `print_events` each frame of the motion prints {"spring":"moving","x":X} and its end
//     {"spring":"settled","x":X}, X being the box's centre in window pixels;
//   - a button at (500, 456) of 140 x 28 that opens and closes, by a spring, a panel revealed
//     below it from (500, 492), 436 px wide, in the `secondary` colour, that lists the radius and
//     spacing scales.
#pragma once

#include <optional>

#include "kit/base/theme/theme_tokens.h"
#include "zoda/base/geometry.h"

namespace zoda_demo::kit_theme_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
  std::optional<dedo_rive::theme_tokens::SemanticThemeTokens> tokens;  // --theme
};

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::kit_theme_page
