// Kitty placements on rows a screen loses: its history erased, or its oldest pages discarded at
// the scrollback's limit. A placement goes with the rows it was shown on, so nothing is drawn
// for content that is gone, and its image becomes one the storage evicts first.
#include <optional>
#include <vector>

#include "terminal/screen/kitty/storage.h"
#include "terminal/screen/terminal.h"

namespace terminal {

void Screen::erase_history(const kitty::GridGeometry& grid) {
  kitty::ImageStorage& storage = image_storage;
  // The records keep a placement that reaches into the active area on its column of the first
  // active row, where `erase_history` leaves the pins of erased rows at column 0.
  kitty::ScrollMargins kept;
  kept.screen = this;
  std::vector<kitty::PlacementKey> gone;
  const uint64_t history_rows = pages.total_rows > pages.rows ? pages.total_rows - pages.rows : 0;
  if (history_rows != 0 && storage.placements.size() != 0) {
    for (size_t slot = 0; slot < storage.placements.capacity(); ++slot) {
      if (!storage.placements.occupied(slot)) continue;
      kitty::Placement& p = storage.placements.value_at(slot);
      if (p.location != kitty::Placement::Location::pin || !p.pin || p.pin->garbage) continue;
      const std::optional<point::Coordinate> at = pages.point_from_pin(point::Tag::screen, *p.pin);
      if (!at || at->y >= history_rows) continue;
      const kitty::PlacementKey key = storage.placements.key_at(slot);
      const kitty::Image* img = storage.image(key.image_id);
      const uint32_t height = img ? p.grid_size(img->width, img->height, grid).rows : 0;
      const uint64_t erased = history_rows - at->y;
      if (height <= erased || !p.clip_top(img->width, img->height, grid, static_cast<uint32_t>(erased), height)) {
        gone.push_back(key);
        continue;
      }
      kept.records.push_back({p.pin, at->x, 0});
    }
  }
  for (const kitty::PlacementKey& key : gone) storage.remove_placement(pages, key);
  if (!gone.empty()) storage.remove_orphans(false);
  if (!gone.empty() || !kept.records.empty()) storage.changed();
  pages.erase_history();
  kept.end();
}

void Terminal::remove_discarded_placements() {
  for (Screen* s : {screens.primary.get(), screens.alternate.get()}) {
    if (s) s->image_storage.remove_discarded(s->pages);
  }
}

}  // namespace terminal
