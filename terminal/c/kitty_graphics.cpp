// Read-only access to the kitty images of a screen: placements walked with an iterator, images
// looked up by id, and where a placement is drawn relative to the viewport.
#include <algorithm>
#include <cstring>
#include <new>

#include "dededoz/kitty_graphics.h"
#include "terminal/c/sys.h"
#include "terminal/c/terminal.h"
#include "terminal/c/enum_value.h"
#include "terminal/screen/kitty/storage.h"

// Lets a C caller walk the image placements of a storage and work out where they are drawn.
// dededoz_kitty_graphics_get aims an iterator at a storage and notes its change stamp; each
// successful next copies one table entry into the iterator, placement_get reads that copy, and
// render_info joins it with an image and a terminal. Storage and image handles are plain pointers
// that are checked for being alive before they are read. Once the storage changes, next stops and
// render_info refuses until the iterator is aimed again, while placement_get goes on answering
// from its copy.
struct dededoz_kitty_graphics_placement_iterator_impl {
  terminal::lib::Allocator alloc;
  const terminal::kitty::ImageStorage* storage = nullptr;  // the storage it was aimed at
  uint64_t stamp = 0;                                      // the storage's change stamp then
  size_t slot = 0;                                         // where the walk goes on
  // False until next has found a placement, and again after the iterator is aimed; key and
  // placement mean nothing before then.
  bool has_current = false;
  terminal::kitty::PlacementKey key;
  terminal::kitty::Placement placement;
};

namespace terminal::c {
namespace {

// A power of two, so blocks are aligned to 8 bytes. Allocation and release must pass the same
// value.
constexpr uint8_t kitty_iterator_align_log2 = 3;
// A chain of relative placements is followed this many parents up at most.
constexpr int kitty_max_parent_lookups = 8;

// Returns OK so that a switch case can write its value and return in one statement. T must match
// the type the caller expects for the key, since it sets how many bytes are written.
template <class T>
dededoz_result kitty_put(void* out, T value) {
  std::memcpy(out, &value, sizeof(T));
  return DEDEDOZ_OK;
}

// The address goes through storage_alive before anything is read through it here. A handle that
// fails becomes null, which the callers turn into their own failure answer.
const kitty::ImageStorage* kitty_storage(dededoz_kitty_graphics handle) {
  const void* p = handle;
  return kitty::storage_alive(p) ? static_cast<const kitty::ImageStorage*>(p) : nullptr;
}

const kitty::Image* kitty_image(dededoz_kitty_image handle) {
  const void* p = handle;
  return kitty::image_alive(p) ? static_cast<const kitty::Image*>(p) : nullptr;
}

// Whether the iterator's storage is alive and unchanged since it was aimed.
bool kitty_iterator_current(const dededoz_kitty_graphics_placement_iterator_impl& it) {
  // The order matters: the stamp may be read only after the storage is known to be alive.
  return it.storage && kitty::storage_alive(it.storage) && it.storage->stamp == it.stamp;
}

// Adds in 64 bits and clamps, so a far offset stops at the edge instead of wrapping to the other
// side: 2147483647 + 1 stays 2147483647.
int32_t kitty_add_sat(int64_t a, int64_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

// Rows of the active screen's list above `pin`, or none when its page is not in that list or
// the count does not fit 32 bits.
std::optional<uint32_t> kitty_screen_row(const PageList& list, const PageList::Pin& pin) {
  // Adds up the rows of the pages before the pin's own, then its row within that page: after pages
  // of 50 and 40 rows, y 5 on the third gives 95.
  uint64_t row = 0;
  for (const PageList::Node* n = list.first; n; n = n->next) {
    if (n == pin.node) {
      row += pin.y;
      if (row > UINT32_MAX) return std::nullopt;
      return static_cast<uint32_t>(row);
    }
    row += n->page.size.rows;
  }
  return std::nullopt;
}

// The default value, not visible at 0,0, is also the answer when no position can be worked out.
struct KittyViewportPos {
  bool visible = false;
  int32_t col = 0;
  int32_t row = 0;
};

// Finds the pinned placement that anchors this one, counts the anchor's row from the top of the
// list, subtracts the row at the top of the viewport and adds the offsets gathered on the way.
KittyViewportPos kitty_viewport_pos(const kitty::ImageStorage& storage, const kitty::Placement& placement,
                                    uint32_t image_width, uint32_t image_height, const Terminal& t) {
  using Location = kitty::Placement::Location;
  const kitty::Placement* anchor = &placement;
  int32_t off_col = 0;
  int32_t off_row = 0;
  if (placement.location == Location::virtual_) return {};
  if (placement.location == Location::relative) {
    // Starts with this placement's own offsets; those of relative parents are added while
    // climbing. An offset of 3 on a parent with an offset of 4 lands 7 columns from the pinned
    // grandparent.
    off_col = placement.parent_col_offset;
    off_row = placement.parent_row_offset;
    kitty::PlacementKey parent = placement.parent;
    // Stays null unless the climb reaches a pinned placement, so a chain that is too long or loops
    // back on itself ends without a position.
    anchor = nullptr;
    for (int lookups = 0; lookups < kitty_max_parent_lookups; ++lookups) {
      const kitty::Placement* p = storage.placements.find(parent);
      // A parent that is gone, or one that is virtual, leaves nothing to measure from.
      if (!p || p->location == Location::virtual_) return {};
      if (p->location == Location::pin) {
        anchor = p;
        break;
      }
      off_col = kitty_add_sat(off_col, p->parent_col_offset);
      off_row = kitty_add_sat(off_row, p->parent_row_offset);
      parent = p->parent;
    }
    if (!anchor) return {};
  }
  // A pin marked as garbage no longer stands for a real place, so its coordinates are not used.
  if (!anchor->pin || anchor->pin->garbage) return {};

  const PageList& list = t.screen().pages;
  const std::optional<uint32_t> pin_row = kitty_screen_row(list, *anchor->pin);
  if (!pin_row) return {};
  uint64_t top = 0;
  switch (list.viewport) {
    case PageList::Viewport::top: top = 0; break;
    // The active area is the last rows of the list: with 100 rows in total and 24 shown, the top
    // is row 76. The comparison keeps the unsigned subtraction from wrapping when the list is
    // shorter.
    case PageList::Viewport::active: top = list.total_rows > list.rows ? list.total_rows - list.rows : 0; break;
    case PageList::Viewport::pin: {
      // The viewport's pin is counted by the same function as the anchor's, so both rows share one
      // numbering.
      const std::optional<uint32_t> r = list.viewport_pin ? kitty_screen_row(list, *list.viewport_pin) : std::nullopt;
      if (!r) return {};
      top = *r;
      break;
    }
  }
  // Holds the top to the 32-bit limit that pin rows already have, which keeps the subtraction
  // below well within 64 bits.
  if (top > UINT32_MAX) return {};

  KittyViewportPos pos;
  pos.col = kitty_add_sat(anchor->pin->x, off_col);
  // Negative means above the viewport: a pin at row 80 with the top at 76 and an offset of -6
  // gives -2.
  pos.row = kitty_add_sat(int64_t{*pin_row} - static_cast<int64_t>(top), off_row);
  // The size comes from the placement itself, while the position came from its anchor.
  const kitty::GridSize grid = placement.grid_size(image_width, image_height, kitty::GridGeometry::of(t));
  // Visible when at least one cell overlaps the screen. Three rows starting at -2 leave one
  // inside, as 3 - 2 is above 0; starting at -3 they leave none. The sums are in 64 bits because a
  // saturated position plus a size could overflow 32.
  pos.visible = int64_t{grid.rows} + pos.row > 0 && pos.row < int64_t{t.rows} && int64_t{grid.columns} + pos.col > 0 &&
                pos.col < int64_t{t.cols};
  return pos;
}

}  // namespace
}  // namespace terminal::c

extern "C" {

DEDEDOZ_API dededoz_result dededoz_kitty_graphics_get(dededoz_kitty_graphics storage, dededoz_kitty_graphics_data key,
                                                      void* out) {
  const terminal::kitty::ImageStorage* s = terminal::c::kitty_storage(storage);
  if (!s || !out) return DEDEDOZ_INVALID_VALUE;
  switch (terminal::c::enum_value(key)) {
    case DEDEDOZ_KITTY_GRAPHICS_DATA_PLACEMENT_ITERATOR: {
      dededoz_kitty_graphics_placement_iterator it;
      // For this key out is read, not written: it points to a handle the caller has already
      // created.
      std::memcpy(&it, out, sizeof(it));
      if (!it) return DEDEDOZ_INVALID_VALUE;
      it->storage = s;
      // Later calls compare this stamp with the storage's to notice a change.
      it->stamp = s->stamp;
      it->slot = 0;
      it->has_current = false;
      return DEDEDOZ_OK;
    }
    // The same stamp that iterators are checked against, so a caller can compare it to learn
    // whether a walk has gone stale.
    case DEDEDOZ_KITTY_GRAPHICS_DATA_GENERATION: return terminal::c::kitty_put<uint64_t>(out, s->stamp);
  }
  return DEDEDOZ_INVALID_VALUE;
}

// The image belongs to the storage, so the caller does not free it. An unknown id and a dead
// storage both give null.
DEDEDOZ_API dededoz_kitty_image dededoz_kitty_graphics_image(dededoz_kitty_graphics storage, uint32_t image_id) {
  const terminal::kitty::ImageStorage* s = terminal::c::kitty_storage(storage);
  if (!s) return nullptr;
  const terminal::kitty::Image* image = s->image(image_id);
  // The const is cast away just to form the opaque handle; the functions here read through it as
  // const again.
  return reinterpret_cast<dededoz_kitty_image>(const_cast<terminal::kitty::Image*>(image));
}

DEDEDOZ_API dededoz_result dededoz_kitty_graphics_image_get(dededoz_kitty_image image,
                                                            dededoz_kitty_graphics_image_data key, void* out) {
  using terminal::c::kitty_put;
  const terminal::kitty::Image* img = terminal::c::kitty_image(image);
  if (!img || !out) return DEDEDOZ_INVALID_VALUE;
  switch (terminal::c::enum_value(key)) {
    case DEDEDOZ_KITTY_IMAGE_DATA_ID: return kitty_put<uint32_t>(out, img->id);
    case DEDEDOZ_KITTY_IMAGE_DATA_NUMBER: return kitty_put<uint32_t>(out, img->number);
    case DEDEDOZ_KITTY_IMAGE_DATA_WIDTH: return kitty_put<uint32_t>(out, img->width);
    case DEDEDOZ_KITTY_IMAGE_DATA_HEIGHT: return kitty_put<uint32_t>(out, img->height);
    case DEDEDOZ_KITTY_IMAGE_DATA_FORMAT: return kitty_put<uint32_t>(out, static_cast<uint32_t>(img->format));
    case DEDEDOZ_KITTY_IMAGE_DATA_COMPRESSION: return kitty_put<uint32_t>(out, static_cast<uint32_t>(img->compression));
    case DEDEDOZ_KITTY_IMAGE_DATA_DATA: {
      const std::optional<std::span<const uint8_t>> shown = img->shown_data();
      // Both missing and empty data give NO_VALUE, so a successful call yields a pointer with at
      // least one byte behind it.
      if (!shown || shown->empty()) return DEDEDOZ_NO_VALUE;
      // Hands out the address of the image's data without copying it here, so it is good only as
      // long as that data stays in place.
      return kitty_put<const uint8_t*>(out, shown->data());
    }
    case DEDEDOZ_KITTY_IMAGE_DATA_DATA_LEN: {
      const std::optional<std::span<const uint8_t>> shown = img->shown_data();
      // Data marked absent still reports its recorded length, so the length can be above 0 while
      // the DATA key gives NO_VALUE.
      return kitty_put<uint64_t>(out, shown ? shown->size() : img->data_absent ? img->absent_len : 0);
    }
    case DEDEDOZ_KITTY_IMAGE_DATA_GENERATION: return kitty_put<uint64_t>(out, img->transmit_time);
  }
  return DEDEDOZ_INVALID_VALUE;
}

// The new iterator is aimed at nothing: next returns false until dededoz_kitty_graphics_get gives
// it a storage. On failure to allocate, out is left null.
DEDEDOZ_API dededoz_result dededoz_kitty_graphics_placement_iterator_new(const dededoz_allocator* allocator,
                                                                         dededoz_kitty_graphics_placement_iterator* out) {
  if (!out) return DEDEDOZ_INVALID_VALUE;
  *out = nullptr;
  const terminal::lib::Allocator alloc = terminal::c::sys::adapt(allocator);
  void* mem = alloc.alloc(sizeof(dededoz_kitty_graphics_placement_iterator_impl),
                          terminal::c::kitty_iterator_align_log2);
  if (!mem) return DEDEDOZ_OUT_OF_MEMORY;
  auto* it = new (mem) dededoz_kitty_graphics_placement_iterator_impl{};
  it->alloc = alloc;
  *out = it;
  return DEDEDOZ_OK;
}

DEDEDOZ_API void dededoz_kitty_graphics_placement_iterator_free(dededoz_kitty_graphics_placement_iterator iterator) {
  if (!iterator) return;
  // Taken out first, because the allocator lives in the very block it is about to free.
  const terminal::lib::Allocator alloc = iterator->alloc;
  iterator->~dededoz_kitty_graphics_placement_iterator_impl();
  alloc.free(iterator, sizeof(dededoz_kitty_graphics_placement_iterator_impl), terminal::c::kitty_iterator_align_log2);
}

DEDEDOZ_API bool dededoz_kitty_graphics_placement_next(dededoz_kitty_graphics_placement_iterator iterator) {
  // A stale iterator looks the same as a finished one; the storage's GENERATION value can tell the
  // two apart.
  if (!iterator || !terminal::c::kitty_iterator_current(*iterator)) return false;
  const terminal::kitty::PlacementTable& table = iterator->storage->placements;
  for (size_t slot = iterator->slot; slot < table.capacity(); ++slot) {
    if (!table.occupied(slot)) continue;
    // Set past the entry found, so the next call resumes behind it.
    iterator->slot = slot + 1;
    iterator->key = table.key_at(slot);
    // The entry is copied, so its fields can be read without going back to the table.
    iterator->placement = table.value_at(slot);
    iterator->has_current = true;
    return true;
  }
  // Makes further calls end at once. has_current is left alone, so the last placement can still be
  // read after the walk.
  iterator->slot = table.capacity();
  return false;
}

DEDEDOZ_API dededoz_result dededoz_kitty_graphics_placement_get(dededoz_kitty_graphics_placement_iterator iterator,
                                                                dededoz_kitty_graphics_placement_data key, void* out) {
  using terminal::c::kitty_put;
  // Asks only for a current entry and does not check the storage, since the values come from the
  // iterator's copy.
  if (!iterator || !iterator->has_current || !out) return DEDEDOZ_INVALID_VALUE;
  const terminal::kitty::Placement& p = iterator->placement;
  switch (terminal::c::enum_value(key)) {
    case DEDEDOZ_KITTY_PLACEMENT_DATA_IMAGE_ID: return kitty_put<uint32_t>(out, iterator->key.image_id);
    case DEDEDOZ_KITTY_PLACEMENT_DATA_PLACEMENT_ID: return kitty_put<uint32_t>(out, iterator->key.placement_id);
    case DEDEDOZ_KITTY_PLACEMENT_DATA_VIRTUAL:
      return kitty_put<bool>(out, p.location == terminal::kitty::Placement::Location::virtual_);
    case DEDEDOZ_KITTY_PLACEMENT_DATA_X_OFFSET: return kitty_put<uint32_t>(out, p.x_offset);
    case DEDEDOZ_KITTY_PLACEMENT_DATA_Y_OFFSET: return kitty_put<uint32_t>(out, p.y_offset);
    case DEDEDOZ_KITTY_PLACEMENT_DATA_SOURCE_X: return kitty_put<uint32_t>(out, p.source_x);
    case DEDEDOZ_KITTY_PLACEMENT_DATA_SOURCE_Y: return kitty_put<uint32_t>(out, p.source_y);
    case DEDEDOZ_KITTY_PLACEMENT_DATA_SOURCE_WIDTH: return kitty_put<uint32_t>(out, p.source_width);
    case DEDEDOZ_KITTY_PLACEMENT_DATA_SOURCE_HEIGHT: return kitty_put<uint32_t>(out, p.source_height);
    case DEDEDOZ_KITTY_PLACEMENT_DATA_COLUMNS: return kitty_put<uint32_t>(out, p.columns);
    case DEDEDOZ_KITTY_PLACEMENT_DATA_ROWS: return kitty_put<uint32_t>(out, p.rows);
    case DEDEDOZ_KITTY_PLACEMENT_DATA_Z: return kitty_put<int32_t>(out, p.z);
  }
  return DEDEDOZ_INVALID_VALUE;
}

DEDEDOZ_API dededoz_result dededoz_kitty_graphics_placement_render_info(
    dededoz_kitty_graphics_placement_iterator iterator, dededoz_kitty_image image, dededoz_terminal terminal,
    dededoz_kitty_graphics_render_info* out) {
  using namespace terminal::c;  // NOLINT: the helpers of this file
  if (!terminal || !terminal->model) return DEDEDOZ_INVALID_VALUE;
  // The caller pairs the image with the placement: the sizes below are worked out from whichever
  // image is given.
  const terminal::kitty::Image* img = kitty_image(image);
  if (!img) return DEDEDOZ_INVALID_VALUE;
  if (!iterator || !iterator->has_current || !out) return DEDEDOZ_INVALID_VALUE;
  // The caller must store the record's size in its first bytes before the call. It is read by
  // itself because the record may be shorter than the full type.
  uint64_t size;
  std::memcpy(&size, out, sizeof(size));
  // A larger record is accepted, and what lies beyond the fields set below is left as it was.
  if (size < sizeof(dededoz_kitty_graphics_render_info)) return DEDEDOZ_INVALID_VALUE;
  // A relative placement reads its parents, and a pinned one its pin, from the storage: both
  // must still be as they were when the iterator was aimed.
  if (!kitty_iterator_current(*iterator)) return DEDEDOZ_INVALID_VALUE;

  const terminal::Terminal& t = *terminal->model;
  const terminal::kitty::Placement& p = iterator->placement;
  const terminal::kitty::GridGeometry geometry = terminal::kitty::GridGeometry::of(t);
  const terminal::kitty::PixelSize px = p.pixel_size(img->width, img->height, geometry);
  const terminal::kitty::GridSize grid = p.grid_size(img->width, img->height, geometry);
  const KittyViewportPos pos = kitty_viewport_pos(*iterator->storage, p, img->width, img->height, t);

  out->pixel_width = px.width;
  out->pixel_height = px.height;
  out->grid_columns = grid.columns;
  out->grid_rows = grid.rows;
  out->viewport_col = pos.col;
  out->viewport_row = pos.row;
  out->visible = pos.visible;
  // Clamped to the image before the width is worked out, so that the later subtraction cannot go
  // below zero.
  out->source_x = std::min(p.source_x, img->width);
  out->source_y = std::min(p.source_y, img->height);
  // A source width of 0 means the full image width, cut to what remains: for a width of 100 and
  // source_x of 30, that is 70. With source_x at 120 the start becomes 100 and the width 0.
  out->source_width = std::min(p.source_width ? p.source_width : img->width, img->width - out->source_x);
  out->source_height = std::min(p.source_height ? p.source_height : img->height, img->height - out->source_y);
  return DEDEDOZ_OK;
}

}  // extern "C"
