// The "keys" page: a focused text view on a white 300 x 120 window that shows the last character
// typed or committed into it in 48 px black text at (20, 20). With `print_events` it prints one
// line of JSON for every key-down it sees, every text committed into it and every marked text:
//   {"key":"!","key_char":"!","unshifted_key":"1","ctrl":false,"alt":false,"shift":false,"platform":false,"held":false}
//   {"commit":"é"}
//   {"marked":"..."}
// and the keyboard layout's id whenever it changes: {"layout":"xkb:Russian"}.
#pragma once

#include <optional>

#include "zoda/base/geometry.h"

namespace zoda_demo::keys_page {

struct Options {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
};

// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const Options& options);

}  // namespace zoda_demo::keys_page
