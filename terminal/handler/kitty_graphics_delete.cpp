// The delete action: which placements each specifier selects, freeing the images left without
// placements for an uppercase specifier, deleting animation frames, and the clean-up after.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "terminal/handler/kitty_graphics_actions.h"
#include "terminal/lib/log.h"
#include "terminal/screen/terminal.h"

namespace terminal::kitty {

namespace {

void kgd_log(std::string_view message) { lib::log::write(lib::log::Level::warn, "kitty_gfx", message); }

// Removes the placements `select` picks; with `free_images`, the images they leave without
// placements go too.
template <class Select>
void kgd_remove_where(Screen& screen, bool free_images, Select select) {
  ImageStorage& storage = screen.image_storage;
  // The keys are gathered first and removed afterwards, so the walk over the table's slots never
  // runs while entries are being taken out.
  std::vector<PlacementKey> keys;
  for (size_t slot = 0; slot < storage.placements.capacity(); ++slot) {
    if (!storage.placements.occupied(slot)) continue;
    const PlacementKey& key = storage.placements.key_at(slot);
    if (select(key, storage.placements.value_at(slot))) keys.push_back(key);
  }
  for (const PlacementKey& key : keys) {
    storage.remove_placement(screen.pages, key);
    if (free_images) storage.delete_if_unused(key.image_id);
  }
}

// The rows of a pin, whatever its column, for comparing rows in page-list order.
PageList::Pin kgd_row_of(PageList::Pin pin) {
  pin.x = 0;
  return pin;
}

// Both end rows count as inside. Columns are set to 0 on all pins, so only the rows decide.
bool kgd_rows_include(const PlacementRect& r, const PageList::Pin& at) {
  const PageList::Pin row = kgd_row_of(at);
  return !row.before(kgd_row_of(r.top_left)) && !kgd_row_of(r.bottom_right).before(row);
}

// A placement id of 0 means all placements of the image. transmit relies on this, with
// `free_images` set, to clear an id before reusing it.
void kgd_by_id(Screen& screen, uint32_t image_id, uint32_t placement_id, bool free_images) {
  ImageStorage& storage = screen.image_storage;
  if (placement_id != 0) {
    // The false marks an id given by the program; display stores placements without one under keys
    // marked true, so those cannot match here.
    const PlacementKey key{image_id, placement_id, false};
    // When the named placement does not exist nothing happens at all, and the image is not freed
    // either.
    if (!storage.placements.find(key)) return;
    storage.remove_placement(screen.pages, key);
  } else {
    // Freeing is left to the single call at the end, which is reached even when the image had no
    // placements to remove.
    kgd_remove_where(screen, false, [&](const PlacementKey& k, const Placement&) { return k.image_id == image_id; });
  }
  if (free_images) storage.delete_if_unused(image_id);
}

// Removes placements covering one cell, given as 0-based column and row of the active area, and
// limited to one z-index when `z` is set.
void kgd_intersecting(Terminal& t, uint32_t col, uint32_t row, bool free_images, std::optional<int32_t> z) {
  Screen& screen = t.screen();
  // Checked before the cast to 16 bits, which would turn column 65536 into 0.
  if (col > UINT16_MAX) return;
  const std::optional<PageList::Pin> at = screen.pages.pin(point::Point::active(static_cast<uint16_t>(col), row));
  if (!at) return;
  const GridGeometry grid = GridGeometry::of(t);
  ImageStorage& storage = screen.image_storage;
  kgd_remove_where(screen, free_images, [&](const PlacementKey& key, const Placement& p) {
    if (z && p.z != *z) return false;
    const Image* image = storage.image(key.image_id);
    if (!image) return false;
    const std::optional<PlacementRect> r = p.rect(image->width, image->height, grid);
    // Columns are compared as plain numbers, rows through their order in the page list. Both edges
    // count as covered.
    return r && at->x >= r->top_left.x && at->x <= r->bottom_right.x && kgd_rows_include(*r, *at);
  });
}

// One frame of an animated image goes; an image without extra frames goes whole with `F`.
void kgd_frames(Screen& screen, const Delete& d) {
  ImageStorage& storage = screen.image_storage;
  if (d.image_id == 0 && d.image_number == 0) {
    kgd_log("delete animation frames requires image id or number");
    return;
  }
  Image* image = storage.image_by_id_or_number(d.image_id, d.image_number);
  if (!image) {
    if (lib::log::enabled()) {
      kgd_log("delete animation frames for unknown image id=" + std::to_string(d.image_id) +
              " number=" + std::to_string(d.image_number));
    }
    return;
  }
  if (image->extra_frames() == 0) {
    if (d.delete_images) storage.delete_image(screen.pages, image->id);
    return;
  }
  Animation& a = *image->animation;
  uint32_t removed = 0;  // 0-based index of the frame removed
  if (d.frame >= 2) {
    // Frame numbers past the end mean the last frame. With three extra frames, a request for 9
    // gives k = 4, removed = 3, and frames[2] is erased.
    const uint32_t k = std::min<uint32_t>(d.frame, image->extra_frames() + 1);
    removed = k - 1;
    storage.total_bytes -= std::min<uint64_t>(storage.total_bytes, a.frames[k - 2].data.size());
    a.frames.erase(a.frames.begin() + (k - 2));
  } else {
    // Deleting frame 1 (or giving no frame) drops the image's own pixels and moves the first extra
    // frame into their place. An image whose data is absent is charged with absent_len instead of
    // its buffer size.
    const uint64_t own = image->data_absent ? image->absent_len : image->data.size();
    storage.total_bytes -= std::min(storage.total_bytes, own);
    // The promoted pixels were already counted as a frame, so total_bytes does not change for
    // them. Their gap moves along and becomes the root gap.
    image->data = std::move(a.frames.front().data);
    image->data_absent = false;
    a.root_gap_ms = a.frames.front().gap_ms;
    a.frames.erase(a.frames.begin());
  }
  const uint32_t left = static_cast<uint32_t>(a.frames.size());
  // `left` counts the extra frames and is thus also the highest valid 0-based index. With four
  // frames and index 3 on show and removed, left is 2 and current falls back to 2. If index 1 of
  // four was on show and removed, current stays 1 and the following frame takes its place.
  if (a.current > left || a.current == removed) {
    a.current = std::min(a.current, left);
    a.restart_timing();
    storage.changed();
    image->transmit_time = storage.stamp;
  } else if (removed < a.current) {
    // The index drops by one to stay on the same picture: with four frames and index 2 on show,
    // removing index 0 makes it 1. The timing is not restarted.
    --a.current;
    storage.changed();
  }
}

}  // namespace

void delete_placements(Terminal& t, const Delete& d) {
  Screen& screen = t.screen();
  ImageStorage& storage = screen.image_storage;
  // Nothing below adds an image or placement, so equal counts at the end mean that none went.
  // Deleting a frame alters neither count, which is why kgd_frames calls changed() itself.
  const size_t images_before = storage.images.size();
  const size_t placements_before = storage.placements.size();
  const bool free_images = d.delete_images;
  const GridGeometry grid = GridGeometry::of(t);
  using S = Delete::Specifier;
  switch (d.specifier) {
    case S::all_visible: storage.delete_visible_placements(screen.pages, grid, free_images); break;
    case S::by_id: kgd_by_id(screen, d.image_id, d.placement_id, free_images); break;
    case S::by_number:
      // The number is resolved to one image first, and from there on the delete works by id.
      if (const Image* image = storage.image_by_id_or_number(0, d.image_number)) {
        kgd_by_id(screen, image->id, d.placement_id, free_images);
      }
      break;
    case S::at_cursor: kgd_intersecting(t, screen.cursor.x, screen.cursor.y, free_images, std::nullopt); break;
    case S::frames: kgd_frames(screen, d); break;
    case S::at_cell:
    case S::at_cell_z:
      if (d.column == 0 || d.row == 0) {
        kgd_log("delete intersect cell coords must be at least 1");
      } else if (d.column - 1 < 65'536 && d.row - 1 < 65'536) {
        const std::optional<int32_t> z = d.specifier == S::at_cell_z ? std::optional(d.z) : std::nullopt;
        kgd_intersecting(t, d.column - 1, d.row - 1, free_images, z);
      }
      break;
    case S::id_range: {
      const uint32_t first = d.first_id;
      const uint32_t last = d.last_id;
      // A reversed range, or one from 0 to 0, selects nothing. 5 to 5 selects one id, and 0 to 5
      // is valid.
      if (!(first < last || (first == last && first != 0))) break;
      auto in_range = [&](uint32_t id) { return id >= first && id <= last; };
      kgd_remove_where(screen, false, [&](const PlacementKey& k, const Placement&) { return in_range(k.image_id); });
      // Images are freed in a pass of their own over the stored ids, so images in the range that
      // had no placements are considered too. The ids are gathered first because freeing changes
      // the table being walked.
      if (free_images) {
        std::vector<uint32_t> ids;
        for (size_t slot = 0; slot < storage.images.capacity(); ++slot) {
          if (storage.images.occupied(slot) && in_range(storage.images.key_at(slot))) {
            ids.push_back(storage.images.key_at(slot));
          }
        }
        for (uint32_t id : ids) storage.delete_if_unused(id);
      }
      break;
    }
    case S::column:
      if (d.column == 0) {
        kgd_log("delete column must be greater than zero");
        break;
      }
      kgd_remove_where(screen, free_images, [&](const PlacementKey& key, const Placement& p) {
        const Image* image = storage.image(key.image_id);
        const std::optional<PlacementRect> r = image ? p.rect(image->width, image->height, grid) : std::nullopt;
        return r && r->top_left.x <= d.column - 1 && d.column - 1 <= r->bottom_right.x;
      });
      break;
    case S::row: {
      if (d.row == 0) {
        kgd_log("delete row must be greater than zero");
        break;
      }
      if (d.row - 1 >= 65'536) break;
      // There is no pin when the row is not in the active area, and then nothing is removed.
      const std::optional<PageList::Pin> at = screen.pages.pin(point::Point::active(0, d.row - 1));
      if (!at) break;
      kgd_remove_where(screen, free_images, [&](const PlacementKey& key, const Placement& p) {
        const Image* image = storage.image(key.image_id);
        const std::optional<PlacementRect> r = image ? p.rect(image->width, image->height, grid) : std::nullopt;
        return r && kgd_rows_include(*r, *at);
      });
      break;
    }
    case S::z_index:
      kgd_remove_where(screen, free_images, [&](const PlacementKey&, const Placement& p) {
        // Virtual placements are skipped here even when their z matches.
        return p.location != Placement::Location::virtual_ && p.z == d.z;
      });
      break;
  }
  // Runs for every specifier and before the counts are compared, so whatever it removes is
  // reported as a change as well.
  storage.remove_orphans(free_images);
  if (storage.images.size() != images_before || storage.placements.size() != placements_before) storage.changed();
}

}  // namespace terminal::kitty
