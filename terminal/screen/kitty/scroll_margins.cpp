// Keeping kitty placements on their screen cells while a scrolling region moves the text
// around them.
#include <algorithm>
#include <vector>

#include "terminal/screen/kitty/storage.h"
#include "terminal/screen/terminal.h"

namespace terminal {

kitty::ScrollMargins Terminal::kitty_scroll_margins_begin(uint16_t top, uint16_t bottom, uint16_t n, bool inside_only) {
  kitty::ScrollMargins margins;
  Screen& s = screen();
  kitty::ImageStorage& storage = s.image_storage;
  margins.screen = &s;
  if ((top == 0 && bottom + 1u >= rows) || storage.placements.size() == 0 || n == 0) return margins;

  // A region scrolled at the top of a screen with history sends its top rows there, and the
  // page list carries their placements along; anywhere else those rows are gone.
  const bool into_history = top == 0 && full_width() && !s.scrollback_off;
  const kitty::GridGeometry grid = kitty::GridGeometry::of(*this);
  std::vector<kitty::PlacementKey> gone;
  for (size_t slot = 0; slot < storage.placements.capacity(); ++slot) {
    if (!storage.placements.occupied(slot)) continue;
    kitty::Placement& p = storage.placements.value_at(slot);
    if (p.location != kitty::Placement::Location::pin || !p.pin || p.pin->garbage) continue;
    const std::optional<point::Coordinate> at = s.pages.point_from_pin(point::Tag::active, *p.pin);
    if (!at) continue;
    const kitty::Image* img = storage.image(storage.placements.key_at(slot).image_id);
    if (!img) continue;
    const uint32_t height = p.grid_size(img->width, img->height, grid).rows;
    const uint64_t first = at->y;
    const uint64_t last = first + (height ? height - 1 : 0);
    const bool inside = first >= top && first <= bottom;
    if (inside_only && !inside) continue;

    // The rows on the far side of a region edge no longer match the text under them.
    uint32_t cut = 0;
    if (inside && last > bottom) cut = static_cast<uint32_t>(last - bottom);
    if (!inside && first < top && last >= top) cut = static_cast<uint32_t>(last - top + 1);
    if (cut && !p.clip_bottom(img->width, img->height, grid, cut, height)) {
      gone.push_back(storage.placements.key_at(slot));
      continue;
    }

    if (!inside) {
      margins.records.push_back({p.pin, at->x, at->y});
    } else if (first >= uint64_t{top} + n) {
      margins.records.push_back({p.pin, at->x, static_cast<uint32_t>(first - n)});
    } else if (!into_history) {
      gone.push_back(storage.placements.key_at(slot));  // its row scrolled out of the region
    }
  }
  for (const kitty::PlacementKey& key : gone) storage.remove_placement(s.pages, key);
  if (!gone.empty()) storage.remove_orphans(false);
  if (!gone.empty() || !margins.records.empty()) storage.changed();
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
