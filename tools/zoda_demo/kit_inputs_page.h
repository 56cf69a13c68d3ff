// The "kit-inputs" page: the kit's value inputs in a 640 x 480 window, drawn by the page in the
// theme's colours. The kit is set up before the window opens. Positions in window pixels:
//   - y 40: the number input "Amount" (x 24, 200 x 32): "-" (32 x 32) on the left, "+" on the
//     right, the text between; step 0.1 from 0 to 10, "1.50" at first. It has the keyboard when
//     the page opens;
//   - y 120: a six-digit code (x 24, cells of 32 x 32, 8 px apart) and its mask toggle "Hide"
//     (x 296, 80 x 32);
//   - y 200: the date picker "Due" (trigger x 24, 180 x 32); a press on the trigger opens its
//     calendar 4 px below it: the weeks of the shown month (`month`, else today's), cells of
//     32 x 28 from Sunday at x 24, the month's own days in `ring`, Saturdays and Sundays
//     (which cannot be chosen) in `muted`, the neighbouring months' days left blank. A press on a
//     day that can be chosen picks it and closes the calendar.
//
// With `print_events` it prints one JSON line per event:
//   {"number":"1.60"}                    the number input's text after each change
//   {"code":"change"}  {"code":"complete"}  the code's events
//   {"date":"2026-02-10"}                 a chosen date
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "zoda/base/geometry.h"

namespace zoda_demo::kit_inputs_page {

struct Month {
  int32_t year = 0;
  uint8_t month = 1;
};

// "YYYY-MM" with a month from 1 to 12; none otherwise.
std::optional<Month> parse_month(std::string_view text);

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
  std::optional<Month> month;
};

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::kit_inputs_page
