// The "kit-scroll" page: the component kit's scrolling pieces in a 960 x 640 window on the theme's
// background. The kit is set up before the window opens. Positions in window pixels:
//   - two buttons at y 16, 32 high: "row 500,000, centred" at x 24 (200 wide) scrolls row 500,000
//     to the list's centre, "bottom" at x 236 (100 wide) scrolls to the last row;
//   - a virtual list of 1,000,000 rows at (24, 64), 420 x 480: rows of 28, 40 and 56 px in turn
//     (`row_height`), 4 px apart, each in its own colour (`row_colour`), 16 px short of the list's
//     right edge, where the overlay scrollbar's track lies over the list's background;
//   - under the list at (24, 552), 420 x 72, the auto-scroll strip: while a left press that began
//     in it is held, the list scrolls at the kit's edge speed for the pointer against the list's
//     bounds (below the list: towards the end; above it: towards the start);
//   - at (480, 64), 456 x 560, a scrolling box (its scrollbar shows while the pointer is over its
//     track) holding a 96 px block, the horizontal scroll area (424 x 128, corners rounded by
//     16 px, over a strip of 20 bands of 120 px, `band_colour`) at (496, 192), and three more
//     blocks of 200 px.
// `scroll_to` scrolls that row to the list's centre as the page opens. With `print_events` the
// page prints the list's rendered range as one JSON line whenever it changes:
//   {"rendered":[START,END]}      rows START to END - 1 were rendered in the last frame
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zoda/base/geometry.h"

namespace zoda_demo::kit_scroll_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
  std::optional<size_t> scroll_to;  // --scroll-to
};

// The page's layout, shared with its tests.
inline constexpr size_t kRows = 1'000'000;
inline constexpr float kRowGap = 4;
inline constexpr float kListLeft = 24, kListTop = 64, kListWidth = 420, kListHeight = 480;
inline constexpr float kTrackSize = 16;
inline constexpr float kStripLeft = 24, kStripTop = 552, kStripWidth = 420, kStripHeight = 72;
inline constexpr float kBoxLeft = 480, kBoxTop = 64, kBoxWidth = 456, kBoxHeight = 560;
inline constexpr float kAreaLeft = 496, kAreaTop = 192, kAreaWidth = 424, kAreaHeight = 128, kAreaRadius = 16;
inline constexpr float kBandWidth = 120;
inline constexpr size_t kBands = 20;

// Rows of 28, 40 and 56 px in turn.
constexpr float row_height(size_t row) {
  constexpr float heights[3] = {28, 40, 56};
  return heights[row % 3];
}

// A colour of its own for each row, as 0xRRGGBB: neighbours differ strongly in every channel and
// no channel comes near white or black, so the list's background never looks like a row.
constexpr uint32_t row_colour(size_t row) {
  const uint32_t r = 0x30 + uint32_t(row * 97 % 0xa0);
  const uint32_t g = 0x30 + uint32_t((row * 59 + 0x50) % 0xa0);
  const uint32_t b = 0x30 + uint32_t((row * 71 + 0x20) % 0xa0);
  return r << 16 | g << 8 | b;
}

// The horizontal strip's bands: four colours in turn.
constexpr uint32_t band_colour(size_t band) {
  constexpr uint32_t colours[4] = {0x2563eb, 0xf59e0b, 0x10b981, 0xdb2777};
  return colours[band % 4];
}

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::kit_scroll_page
