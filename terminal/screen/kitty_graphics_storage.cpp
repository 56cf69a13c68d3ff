/*
 * Keeps a screen's images and placements in two hash tables, works out the pixel size of a
 * placement, and records which storages and images still exist. Storing or removing an entry
 * updates what depends on it, such as the byte total, the tracked pins or the live set, then takes
 * a new generation number from one atomic counter and marks the storage dirty. When a table cannot
 * take an entry, the registration or pin made for it is undone before the error is returned.
 */
#include "terminal/screen/kitty_graphics_storage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "terminal/page/wyhash.h"

namespace terminal::kitty {
namespace {

std::atomic<uint64_t> kitty_generation_counter{0};

// The product of two 32-bit values fits in 64 bits, so the cap is tested on the exact result:
// 100000 × 50000 gives 4294967295 and not a wrapped number.
uint32_t kitty_saturating_mul(uint32_t a, uint32_t b) {
  const uint64_t p = uint64_t{a} * b;
  return p > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(p);
}

uint32_t kitty_saturating_sub(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }

// (a × b + c / 2) / c, capped at the 32-bit maximum; 0 when c is 0.
uint32_t kitty_scaled(uint32_t a, uint32_t b, uint32_t c) {
  if (c == 0) return 0;
  // Adding half the divisor rounds to the nearest value: 77 × 100 / 200 is 38.5 and gives 39. The
  // 64-bit sum cannot overflow, even with 32-bit maximums throughout.
  const uint64_t v = (uint64_t{a} * b + c / 2) / c;
  return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

// Addresses of live objects, process-wide: storages and images of terminals on any thread.
class KittyLiveSet {
 public:
  // True also for an address already present; false when the set had no memory to grow.
  bool add(const void* p) {
    std::lock_guard lock(mutex_);
    try {
      set_.insert(p);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  void remove(const void* p) {
    std::lock_guard lock(mutex_);
    set_.erase(p);
  }
  bool contains(const void* p) {
    std::lock_guard lock(mutex_);
    return set_.contains(p);
  }

 private:
  std::mutex mutex_;
  std::unordered_set<const void*> set_;
};

// Never destroyed: storages may die during exit.
KittyLiveSet& kitty_live_storages() {
  static KittyLiveSet* set = new KittyLiveSet();
  return *set;
}
KittyLiveSet& kitty_live_images() {
  static KittyLiveSet* set = new KittyLiveSet();
  return *set;
}

}  // namespace

bool storage_alive(const void* storage) { return storage && kitty_live_storages().contains(storage); }
bool image_alive(const void* image) { return image && kitty_live_images().contains(image); }

ImageStorage::ImageStorage() {
  // Without room in the set the storage is merely never reported as alive to callers.
  (void)kitty_live_storages().add(this);
}

ImageStorage::~ImageStorage() {
  // Runs before the member tables are destroyed, so no address stays listed after its object is
  // freed.
  kitty_live_storages().remove(this);
  for (size_t slot = 0; slot < images.capacity(); ++slot) {
    if (images.occupied(slot)) kitty_live_images().remove(images.value_at(slot).get());
  }
}

// Relaxed order is enough, since the atomic increment alone makes the numbers unique across
// threads. Adding 1 to the old value makes the first number 1.
uint64_t next_generation() { return kitty_generation_counter.fetch_add(1, std::memory_order_relaxed) + 1; }

uint64_t hash_image_id(const uint32_t& id) { return wyhash::hash(0, &id, sizeof(id)); }

uint64_t hash_placement_key(const PlacementKey& key) {
  // Fields are copied one by one because padding in the struct could differ between equal keys.
  uint8_t bytes[9];
  std::memcpy(bytes, &key.image_id, 4);
  std::memcpy(bytes + 4, &key.placement_id, 4);
  bytes[8] = key.internal ? 1 : 0;
  return wyhash::hash(0, bytes, sizeof(bytes));
}

std::optional<ImageData> ImageData::copy_of(const uint8_t* src, size_t len) {
  ImageData d;
  // At least one byte is allocated, so the pointer is set even for an empty input. The copy is
  // skipped for length 0, when `src` may be null.
  d.bytes.reset(new (std::nothrow) uint8_t[len ? len : 1]);
  if (!d.bytes) return std::nullopt;
  if (len) std::memcpy(d.bytes.get(), src, len);
  d.len = len;
  return d;
}

size_t Image::byte_size() const {
  // Data not held in memory counts as 0, for the image itself and for its frames.
  size_t total = data.in_memory() ? data.len : 0;
  for (const ImageData& f : frames) total += f.in_memory() ? f.len : 0;
  return total;
}

PixelSize Placement::pixel_size(uint32_t image_width, uint32_t image_height, const GridGeometry& grid) const {
  // The crop is cut to what the image has, and a source size of 0 means the rest of it. In an
  // image 200 wide, a start of 150 with width 100 leaves 50; a start beyond the edge leaves 0.
  const uint32_t avail_w = kitty_saturating_sub(image_width, source_x);
  const uint32_t avail_h = kitty_saturating_sub(image_height, source_y);
  const uint32_t src_w = source_width ? std::min(source_width, avail_w) : avail_w;
  const uint32_t src_h = source_height ? std::min(source_height, avail_h) : avail_h;
  if (columns == 0 && rows == 0) return {src_w, src_h};

  const uint32_t cell_w = grid.cell_width();
  const uint32_t cell_h = grid.cell_height();
  // An offset never reaches past its cell; without a usable pixel size there is none.
  const uint32_t x_off = grid.width_px < grid.cols ? 0 : std::min(x_offset, cell_w ? cell_w - 1 : 0);
  // With cells 16 pixels high, an offset of 40 is cut to 15.
  const uint32_t y_off = grid.height_px < grid.rows ? 0 : std::min(y_offset, cell_h ? cell_h - 1 : 0);
  if (columns && rows) {
    return {kitty_saturating_sub(kitty_saturating_mul(columns, cell_w), x_off),
            kitty_saturating_sub(kitty_saturating_mul(rows, cell_h), y_off)};
  }
  // With one side given, the other follows the proportions of the crop. Ten columns of 8 pixels
  // less an offset of 3 give a width of 77, and a 200 by 100 crop then gets a height of 39.
  if (columns) {
    const uint32_t w = kitty_saturating_sub(kitty_saturating_mul(columns, cell_w), x_off);
    return {w, kitty_scaled(w, src_h, src_w)};
  }
  const uint32_t h = kitty_saturating_sub(kitty_saturating_mul(rows, cell_h), y_off);
  return {kitty_scaled(h, src_w, src_h), h};
}

void ImageStorage::changed() {
  generation = next_generation();
  dirty = true;
}

Result<const Image*> ImageStorage::add_image(Image&& image) {
  std::unique_ptr<Image> stored(new (std::nothrow) Image(std::move(image)));
  if (!stored || !kitty_live_images().add(stored.get())) return Unexpected(Error::OutOfMemory);
  const uint32_t id = stored->id;
  const size_t bytes = stored->byte_size();
  std::unique_ptr<Image>* slot = images.find(id);
  if (!slot) {
    // A new id gets an empty entry first, so that new and replaced images share the assignment
    // through `slot` below.
    auto put = images.put(id, nullptr);
    if (!put) {
      kitty_live_images().remove(stored.get());
      return Unexpected(put.error());
    }
    slot = *put;
  }
  // The old image leaves the total and the live set before the assignment frees it. Placements
  // under this id are not touched.
  if (*slot) {
    total_bytes -= std::min<uint64_t>(total_bytes, (*slot)->byte_size());
    kitty_live_images().remove(slot->get());
  }
  stored->generation = next_generation();
  *slot = std::move(stored);
  total_bytes += bytes;
  // Storage and image share one number. Calling `changed()` instead would draw a second one, and
  // they would differ.
  generation = (*slot)->generation;
  dirty = true;
  return slot->get();
}

bool ImageStorage::delete_image(PageList& list, uint32_t id) {
  std::optional<std::unique_ptr<Image>> gone = images.take(id);
  if (!gone) return false;
  total_bytes -= std::min<uint64_t>(total_bytes, (*gone)->byte_size());
  kitty_live_images().remove(gone->get());
  // Its placements go with it; restart the walk after each removal, which moves entries.
  for (size_t slot = 0; slot < placements.capacity();) {
    if (placements.occupied(slot) && placements.key_at(slot).image_id == id) {
      // Has to be a copy: a reference into the table could change while the removal shifts
      // entries.
      const PlacementKey key = placements.key_at(slot);
      delete_placement(list, key);
      slot = 0;
      continue;
    }
    ++slot;
  }
  changed();
  return true;
}

Result<void> ImageStorage::add_placement(PageList& list, const PlacementKey& key, const Placement& placement,
                                         const PageList::Pin* at) {
  Placement p = placement;
  // A pin carried in by the caller's placement is ignored; a pin-located one gets its own, tracked
  // from `at`.
  p.pin = nullptr;
  if (p.location == Placement::Location::pin) {
    if (!at) return Unexpected(Error::InvalidValue);
    auto tracked = list.track_pin(*at);
    if (!tracked) return Unexpected(tracked.error());
    p.pin = *tracked;
  }
  // Read before `put` overwrites the old placement, but untracked only after it succeeded, so a
  // failure leaves the old one whole.
  PageList::Pin* replaced = nullptr;
  if (const Placement* old = placements.find(key)) replaced = old->pin;
  auto stored = placements.put(key, std::move(p));
  if (!stored) {
    // A failing `put` has not moved from `p`, so its pin can still be read here.
    if (p.pin) list.untrack_pin(p.pin);
    return Unexpected(stored.error());
  }
  if (replaced) list.untrack_pin(replaced);
  changed();
  return {};
}

// An absent key changes neither the generation nor the dirty flag.
bool ImageStorage::delete_placement(PageList& list, const PlacementKey& key) {
  std::optional<Placement> gone = placements.take(key);
  if (!gone) return false;
  if (gone->pin) list.untrack_pin(gone->pin);
  changed();
  return true;
}

void ImageStorage::clear_all(PageList& list) {
  // Pins are released while the table still holds them; once it is cleared, their addresses are
  // lost.
  for (size_t slot = 0; slot < placements.capacity(); ++slot) {
    if (placements.occupied(slot) && placements.value_at(slot).pin) list.untrack_pin(placements.value_at(slot).pin);
  }
  placements.clear();
  for (size_t slot = 0; slot < images.capacity(); ++slot) {
    if (images.occupied(slot)) kitty_live_images().remove(images.value_at(slot).get());
  }
  images.clear();
  total_bytes = 0;
  next_image_id = first_generated_id;
  changed();
}

}  // namespace terminal::kitty
