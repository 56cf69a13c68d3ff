// Keeping kitty placements on their screen cells while a scrolling region moves the text
// around them.
#include <algorithm>

#include "terminal/screen/kitty/storage.h"
#include "terminal/screen/terminal.h"

namespace terminal {

kitty::ScrollMargins Terminal::kitty_scroll_margins_begin(uint16_t top, uint16_t bottom, uint16_t n, bool inside_only) {
  kitty::ScrollMargins margins;
  margins.screen = &screen();
  (void)top;
  (void)bottom;
  (void)n;
  (void)inside_only;
  return margins;
}

}  // namespace terminal

namespace terminal::kitty {

void ScrollMargins::end() {
  if (screen) {
    for (const Record& r : records) {
      if (std::optional<PageList::Pin> at = screen->pages.pin(point::Point::active(r.col, r.row))) {
        *r.pin = *at;
        r.pin->garbage = false;
      }
    }
  }
  records.clear();
}

}  // namespace terminal::kitty
