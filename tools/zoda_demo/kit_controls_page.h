// The "kit-controls" page: the component kit's controls and display parts in a 960 x 600 window,
// drawn by the page in the theme's colours (checked, pressed and selected states in `primary`, the
// focused control ringed in `ring`). The kit is set up before the window opens. Positions in
// window pixels, left column:
//   - y 24: the buttons "Save" (x 24, 96 x 32) and "Delete" (x 132, disabled), the toggle "B"
//     (x 240, 32 x 32), the toggle group "I" "U" (x 284 and 320) and the link "Documentation"
//     (x 372, 104 x 32). Every focusable control keeps a 2 px border, see-through until it is
//     focused;
//   - y 80: the check boxes "Subscribe" (x 22, 120 x 24; its box is 18 x 18 at (24, 82)) and
//     "Locked" (x 158, disabled and checked);
//   - y 120: the switches "Wi-Fi" (x 22, 130 x 26; its track is 40 x 22 at (24, 121)) and
//     "Airplane" (x 158, disabled);
//   - y 160: the radio group "Size": "Small", "Medium" and "Large" (disabled), 96 x 24 and
//     100 px apart from x 22, each circle 16 x 16 at the row's left;
//   - y 200: the tabs "Overview", "Details", "History" (disabled), 96 x 32 from x 24, and the
//     panel of the chosen one below them (y 240, 300 x 48);
//   - y 300: the select "Fruit", a 180 x 32 trigger at x 24 whose list (180 wide, three options
//     of 28 px from y 340) opens 4 px below it in a popup;
//   - y 380: the slider "Volume", its groove 200 x 6 at (24, 387), 0 to 100 in steps of 1;
//   - y 430: the range slider "Price", its groove 200 x 6 at (24, 437), 20 to 80 at first.
// Right column, from x 520: two avatars of 40 x 40 (initials at x 520, a picture at x 568) and a
// progress bar "Upload" of 60 % (x 624, y 40) at y 24, the table "Files" with its caption (y 76),
// the accordion "FAQ" (y 224), a collapsible with its 140 x 28 button (y 380) and the pagination
// (y 460; page buttons of 32 x 32, 4 px apart, an ellipsis 24 wide).
// Tab and Shift-Tab ("root::Tab", "root::TabPrev") move the focus through the focusable controls
// in their order on the page.
//
// With `print_events` it prints one JSON line per callback, naming its control:
//   {"button":"save"}                       a button's click (save, or a page of the pagination
//                                            as {"pagination":3})
//   {"checkbox":true}   {"switch":false}    the value a check box or a switch asks for
//   {"toggle":{"bold":true}}                 the pressed state a toggle asks for
//   {"radio":"medium"}  {"tab":"details"}    the radio or the tab chosen
//   {"link":"https://example.org/docs"}      the link's opener, which opens nothing
//   {"select":{"open":true}}                 the select asks to open or close
//   {"select":{"value":"Banana"}}            an option was chosen
//   {"slider":{"change":25}}                 the slider's change and release events; the range
//   {"slider":{"release":25}}                 slider's as {"range":{"change":[20,80]}}
//   {"accordion":{"shipping":true}}          an accordion item asks to open or shut
//   {"collapsible":true}                     the collapsible's button
#pragma once

#include <optional>

#include "zoda/base/geometry.h"

namespace zoda_demo::kit_controls_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
};

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::kit_controls_page
