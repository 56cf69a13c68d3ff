// The "kit-overlays" page: the component kit's overlays in a 960 x 600 window on a white page. The
// kit is set up before the window opens. Positions in window pixels:
//   - buttons of 120 x 32 at y 24: "dialog" at x 24 (opens the dialog), "sheet" at x 160 (opens
//     the sheet), "toast" at x 296 (pushes a toast that leaves after 4 s);
//   - three tooltip squares of 48 x 48 at y 120, x 24, 96 and 168: resting on one shows its
//     tooltip after 500 ms (above, below and right of it);
//   - a hover card trigger at (24, 220), 140 x 32: its card shows below it after 600 ms;
//   - a popover trigger at (846, 320), 90 x 32, near the right edge: its 260 x 140 content opens
//     below it, clamped 8 px inside the window (x 692);
//   - the toasts' pile at the top right (x 644, y 16, 300 wide): toasts of 60 px, 14 px apart in
//     the collapsed pile, fanned out while the pointer rests on it;
//   - the dialog: a backdrop of black at 40 % over the window and a 480 x 320 surface (#dbeafe)
//     centred at (240, 140). Inside it, at (264, 164), the trigger of a popover whose 280 x 160
//     content (#fde68a) opens at (264, 200); in that content a 32 x 32 square at (280, 216) whose
//     tooltip (a 120 x 28 box, #1f2937) shows below it at (236, 248);
//   - the sheet: a backdrop of black at 40 % and a 320 px panel (#e0e7ff) at the right edge.
// The page's root handles Tab and Shift-Tab ("root::Tab", "root::TabPrev"), moving on until focus
// is back inside the focus trap that held it: the dialog's or the sheet's.
//
// With `print_events` it prints one JSON line per event:
//   {"overlay":"dialog","open":true}                   an overlay opened (dialog, sheet, popover,
//                                                       dialog-popover, hover-card)
//   {"overlay":"dialog","open":false,"reason":2}      the dialog closed: 1 a press on the backdrop,
//                                                       2 a cancel (Escape), 3 an OK (Enter)
//   {"overlay":"popover","open":false}                 any other overlay closed
//   {"toast":1,"status":"entering"}                    a toast's status: entering, shown, exiting,
//                                                       removed
//   {"pile":102}                                       the toasts' pile is this high (whole px)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zoda/base/geometry.h"

namespace zoda_demo::kit_overlays_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
  // Opened as the page starts: "dialog", "sheet", "popover" or "toasts" (four toasts that stay,
  // so that their pile can be looked at).
  std::optional<std::string> open;
};

// Whether `name` is something --open opens.
bool opens(std::string_view name);

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::kit_overlays_page
