/*
 * Holds a screen's images in one table and their placements in another, and keeps the byte total,
 * each image's placement count and the tracked pins of the page list in step with them. Removal
 * first gathers keys in a walk and then takes them, since taking one shifts table entries; after
 * that come orphaned relative placements and the image blocks. Methods that complete a change call
 * `changed()`, while those working on a single placement leave that to their caller. Two
 * process-wide address sets, each under its own mutex, answer whether a storage or image still
 * exists.
 */
#include "terminal/screen/kitty/storage.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <unordered_set>

#include "terminal/lib/log.h"
#include "terminal/page/wyhash.h"

namespace terminal::kitty {
namespace {

constexpr std::string_view storage_scope = "kitty_gfx";

// Addresses of live objects, process-wide: storages and images of terminals on any thread.
class KittyLiveSet {
 public:
  // An address already in the set also gives true. False means that the entry could not be
  // allocated, so callers get a result to test instead of an exception.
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

// The check comes first so that the number is not turned into a string while logging is off.
void storage_log(std::string_view message, uint64_t value) {
  if (!lib::log::enabled()) return;
  lib::log::write_with(lib::log::Level::warn, storage_scope, message, std::to_string(value));
}

// Sorts by image, then `internal` false before true, then placement id. `remove_orphans` both
// sorts and searches with this order, which puts the children of one parent side by side.
bool key_less(const PlacementKey& a, const PlacementKey& b) {
  return std::tie(a.image_id, a.internal, a.placement_id) < std::tie(b.image_id, b.internal, b.placement_id);
}

}  // namespace

// Null is answered without taking the lock. The address is only looked up, never followed, so it
// may belong to an object that is already gone.
bool storage_alive(const void* storage) { return storage && kitty_live_storages().contains(storage); }
bool image_alive(const void* image) { return image && kitty_live_images().contains(image); }

uint64_t hash_image_id(const uint32_t& id) { return wyhash::hash(0, &id, sizeof(id)); }

// Packs the fields into nine bytes (image id in 0 to 3, placement id in 4 to 7, the flag in 8)
// instead of hashing the struct itself, where padding bytes could differ between equal keys.
uint64_t hash_placement_key(const PlacementKey& key) {
  uint8_t bytes[9];
  std::memcpy(bytes, &key.image_id, 4);
  std::memcpy(bytes + 4, &key.placement_id, 4);
  bytes[8] = key.internal ? 1 : 0;
  return wyhash::hash(0, bytes, sizeof(bytes));
}

// ScrollMargins ------------------------------------------------------------------------------

ImageStorage::ImageStorage() {
  // Without room in the set the storage is merely never reported as alive to callers.
  (void)kitty_live_storages().add(this);
}

// Takes the images out of the live set before the member tables free them, so that a freed address
// is not reported as alive. Pins are not untracked here, as there is no page list to do it with;
// `deinit` does that.
ImageStorage::~ImageStorage() {
  kitty_live_storages().remove(this);
  for (size_t slot = 0; slot < images.capacity(); ++slot) {
    if (images.occupied(slot)) kitty_live_images().remove(images.value_at(slot).get());
  }
}

void ImageStorage::changed() {
  stamp = next_stamp();
  dirty = true;
}

// Images -------------------------------------------------------------------------------------

Image* ImageStorage::image(uint32_t id) {
  std::unique_ptr<Image>* found = images.find(id);
  return found ? found->get() : nullptr;
}

const Image* ImageStorage::image(uint32_t id) const { return const_cast<ImageStorage*>(this)->image(id); }

// An id other than 0 decides alone: if no image has it, the number is not tried. Without an id the
// walk covers the whole table, which is hashed by id. Of two images with the same number and
// transmit times 5 and 9, the one from 9 is returned.
Image* ImageStorage::image_by_id_or_number(uint32_t id, uint32_t number) {
  if (id != 0) return image(id);
  Image* newest = nullptr;
  for (size_t slot = 0; slot < images.capacity(); ++slot) {
    if (!images.occupied(slot)) continue;
    Image* img = images.value_at(slot).get();
    if (img->number == number && (!newest || img->transmit_time > newest->transmit_time)) newest = img;
  }
  return newest;
}

// Drops only the image, so callers first remove its placements or check that its count is 0.
// `gone` owns the image until the return, which lets its size and address still be read here.
void ImageStorage::free_image_entry(uint32_t id) {
  std::optional<std::unique_ptr<Image>> gone = images.take(id);
  if (!gone) return;
  // Capped at the total so that the unsigned subtraction cannot wrap.
  total_bytes -= std::min(total_bytes, (*gone)->byte_size());
  kitty_live_images().remove(gone->get());
}

Result<Image*> ImageStorage::put_image(PageList& list, Image&& image) {
  std::unique_ptr<Image> stored(new (std::nothrow) Image(std::move(image)));
  // Allocation and registration come before the old image is touched: if memory runs out here, the
  // one stored under this id survives.
  if (!stored || !kitty_live_images().add(stored.get())) return Unexpected(Error::OutOfMemory);
  const uint32_t id = stored->id;
  if (images.find(id)) delete_image(list, id);
  // Overwrites a count the moved-in image may carry; from here on `put_placement` and the removals
  // keep it.
  stored->set_placement_count(0);
  // The table takes ownership from `stored` in the next call, so the address is kept for the steps
  // after it. When the call fails, `stored` has not been moved from and frees the block on return,
  // once it has left the live set.
  Image* raw = stored.get();
  auto put = images.put(id, std::move(stored));
  if (!put) {
    kitty_live_images().remove(raw);
    return Unexpected(put.error());
  }
  total_bytes += raw->byte_size();
  // The order matters: `changed()` renews `stamp`, and the image then takes the new value. That
  // makes it the newest for lookups by number and the last in its eviction group.
  changed();
  raw->transmit_time = stamp;
  return raw;
}

bool ImageStorage::delete_image(PageList& list, uint32_t id) {
  if (!images.find(id)) return false;
  std::vector<PlacementKey> keys;
  for (size_t slot = 0; slot < placements.capacity(); ++slot) {
    if (placements.occupied(slot) && placements.key_at(slot).image_id == id) keys.push_back(placements.key_at(slot));
  }
  // Runs while the image is still in its table, because each removal lowers the count there.
  // Relative placements of other images that hung from these lose their parent and go in
  // `remove_orphans`.
  for (const PlacementKey& key : keys) remove_placement(list, key);
  free_image_entry(id);
  remove_orphans(false);
  changed();
  return true;
}

void ImageStorage::delete_if_unused(uint32_t id) {
  const Image* img = image(id);
  if (img && img->placement_count() == 0) free_image_entry(id);
}

void ImageStorage::set_limit(PageList& list, uint64_t new_limit) {
  // Through `clear_all` this also drops a transfer in progress and starts the ids over.
  if (new_limit == 0) {
    clear_all(list);
    limit = 0;
    return;
  }
  if (total_bytes > new_limit) {
    // With 500 bytes stored, a new limit of 300 asks for 200 to be freed. The limit is taken over
    // below even when eviction frees less.
    const uint64_t excess = total_bytes - new_limit;
    storage_log("evicting images to lower limit, evicting=", excess);
    if (!evict_image_except(list, excess, std::nullopt)) {
      if (lib::log::enabled()) {
        lib::log::write(lib::log::Level::warn, storage_scope, "failed to evict enough images for required bytes");
      }
    }
  }
  limit = new_limit;
}

bool ImageStorage::evict_image_except(PageList& list, uint64_t required, std::optional<uint32_t> spare) {
  if (required == 0) return true;
  // One sort by (group, transmit time, id) gives every victim in turn: evicting one image
  // changes neither the group nor the time of another.
  struct Candidate {
    uint8_t group;
    uint64_t time;
    uint32_t id;
    uint64_t bytes;
  };
  std::vector<Candidate> order;
  order.reserve(images.size());
  for (size_t slot = 0; slot < images.capacity(); ++slot) {
    if (!images.occupied(slot)) continue;
    const Image& img = *images.value_at(slot);
    if (spare && img.id == *spare) continue;
    // Lower groups go first: 0 is unplaced and evict-first, 1 other unplaced images, 2 placed and
    // evict-first, 3 the other placed ones. Group outweighs age, so a placed image from time 3
    // outlasts an unplaced one from time 90.
    const uint8_t group = static_cast<uint8_t>((img.placement_count() ? 2 : 0) + (img.evict_first() ? 0 : 1));
    order.push_back({group, img.transmit_time, img.id, img.byte_size()});
  }
  std::sort(order.begin(), order.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.group, a.time, a.id) < std::tie(b.group, b.time, b.id);
  });
  // Victims are taken from the front until their sum reaches `required`. With sizes 60, 30 and 50
  // and 100 required, all three go and 140 bytes are freed.
  uint64_t freed = 0;
  size_t victims = 0;
  while (victims < order.size() && freed < required) freed += order[victims++].bytes;
  // `required` is above 0 here, so having no victims means there were no candidates, and the
  // result is false.
  if (victims == 0) return freed >= required;

  // Their placements go in one walk over the table.
  std::vector<uint32_t> ids;
  // A second list sorted by id, since `order` is sorted by group and age and cannot serve the
  // binary search below.
  ids.reserve(victims);
  for (size_t i = 0; i < victims; ++i) ids.push_back(order[i].id);
  std::sort(ids.begin(), ids.end());
  std::vector<PlacementKey> keys;
  for (size_t slot = 0; slot < placements.capacity(); ++slot) {
    if (placements.occupied(slot) && std::binary_search(ids.begin(), ids.end(), placements.key_at(slot).image_id)) {
      keys.push_back(placements.key_at(slot));
    }
  }
  for (const PlacementKey& key : keys) remove_placement(list, key);
  for (size_t i = 0; i < victims; ++i) {
    if (lib::log::enabled()) {
      lib::log::write(lib::log::Level::warn, storage_scope,
                      "evicting image id=" + std::to_string(order[i].id) + " bytes=" + std::to_string(order[i].bytes));
    }
    free_image_entry(order[i].id);
  }
  // Surviving images may have relative placements that hung from the ones just removed.
  remove_orphans(false);
  changed();
  return freed >= required;
}

Result<void> ImageStorage::reserve_animation_bytes(PageList& list, uint32_t spare, uint64_t bytes) {
  // A frame larger than the whole limit fails at once, before other images are evicted in vain.
  if (bytes > limit) return Unexpected(Error::OutOfMemory);
  if (total_bytes + bytes <= limit) {
    total_bytes += bytes;
    return {};
  }
  // With a limit of 100, a total of 80 and 30 new bytes, the excess is 10. The image receiving the
  // frame is spared. Only the total is raised here; storing the pixels is left to the caller.
  const uint64_t excess = total_bytes + bytes - limit;
  storage_log("evicting images for animation frame, evicting=", excess);
  if (!evict_image_except(list, excess, spare)) {
    if (lib::log::enabled()) {
      lib::log::write(lib::log::Level::warn, storage_scope, "failed to evict enough images for animation frame");
    }
    return Unexpected(Error::OutOfMemory);
  }
  total_bytes += bytes;
  return {};
}

Result<void> ImageStorage::convert_image_to_rgba(Image& img) {
  if (img.format == Format::rgba || img.data_absent || img.data.empty()) return {};
  Result<ByteBuffer> rgba = rgba_from_format(img.format, img.data.bytes());
  if (!rgba) return Unexpected(rgba.error());
  // Swaps the old size for the new one: with a total of 1000, a buffer growing from 300 to 400
  // bytes gives 1100. The limit is not consulted and nothing is evicted.
  total_bytes = total_bytes - std::min<uint64_t>(total_bytes, img.data.size()) + rgba->size();
  img.data = std::move(*rgba);
  img.format = Format::rgba;
  changed();
  // Conversion renews the image's age as a new transmission would, which moves it to the back of
  // its eviction group.
  img.transmit_time = stamp;
  return {};
}

// Placements -------------------------------------------------------------------------------

Result<Placement*> ImageStorage::put_placement(PageList& list, const PlacementKey& key, Placement&& placement) {
  // The tracked pin is this method's to release from the moment of the call, so each failing
  // return has to untrack it.
  auto untrack_new = [&] {
    if (placement.pin) list.untrack_pin(placement.pin);
  };
  Image* img = image(key.image_id);
  if (!img) {
    untrack_new();
    return Unexpected(Error::InvalidValue);
  }
  // Read before the table call, which overwrites the old placement and its pin.
  PageList::Pin* replaced_pin = nullptr;
  const bool existed = [&] {
    const Placement* old = placements.find(key);
    if (old) replaced_pin = old->pin;
    return old != nullptr;
  }();
  // Replacing a placement does not raise the count, so only a new key is held to the maximum.
  if (!existed && img->placement_count() >= Image::max_placement_count) {
    untrack_new();
    return Unexpected(Error::OutOfMemory);
  }
  PageList::Pin* new_pin = placement.pin;
  auto stored = placements.put(key, std::move(placement));
  if (!stored) {
    if (new_pin) list.untrack_pin(new_pin);
    return Unexpected(stored.error());
  }
  // The old pin goes only after the table has accepted the new placement. A caller may pass the
  // same pin again, and untracking it then would take it from the placement just stored.
  if (replaced_pin && replaced_pin != new_pin) list.untrack_pin(replaced_pin);
  if (!existed) img->set_placement_count(img->placement_count() + 1);
  return *stored;
}

// Placements relative to this one stay behind. Callers run `remove_orphans` once after a batch of
// removals instead of once for each key.
void ImageStorage::remove_placement(PageList& list, const PlacementKey& key) {
  std::optional<Placement> gone = placements.take(key);
  if (!gone) return;
  if (gone->location == Placement::Location::pin && gone->pin) list.untrack_pin(gone->pin);
  // The test for a count above 0 keeps it from wrapping.
  if (Image* img = image(key.image_id); img && img->placement_count() > 0) {
    img->set_placement_count(img->placement_count() - 1);
  }
}

void ImageStorage::remove_orphans(bool delete_unused_images) {
  // Every relative placement under its parent's key, sorted so a parent's children are found
  // by one search; then one worklist pass from the placements whose parent is missing.
  std::vector<std::pair<PlacementKey, PlacementKey>> children;  // (parent, child)
  std::vector<PlacementKey> work;
  for (size_t slot = 0; slot < placements.capacity(); ++slot) {
    if (!placements.occupied(slot)) continue;
    const Placement& p = placements.value_at(slot);
    if (p.location != Placement::Location::relative) continue;
    children.emplace_back(p.parent, placements.key_at(slot));
    // Only placements whose parent is already missing start the work; deeper ones follow through
    // `children`. If A is gone, B hangs from A and C from B, then B starts and C is pushed when B
    // is taken.
    if (!placements.find(p.parent)) work.push_back(placements.key_at(slot));
  }
  if (work.empty()) return;
  std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return key_less(a.first, b.first); });
  while (!work.empty()) {
    const PlacementKey key = work.back();
    work.pop_back();
    // Only relative placements reach this point, and pins are untracked for pin-located ones
    // alone, so no page list is needed. A key that was taken before is skipped.
    std::optional<Placement> gone = placements.take(key);
    if (!gone) continue;
    if (Image* img = image(key.image_id); img && img->placement_count() > 0) {
      img->set_placement_count(img->placement_count() - 1);
      if (delete_unused_images && img->placement_count() == 0) free_image_entry(key.image_id);
    }
    auto first = std::lower_bound(children.begin(), children.end(), key,
                                  [](const auto& entry, const PlacementKey& k) { return key_less(entry.first, k); });
    for (auto it = first; it != children.end() && it->first == key; ++it) work.push_back(it->second);
  }
}

void ImageStorage::delete_visible_placements(PageList& list, const GridGeometry& grid, bool delete_images) {
  std::vector<PlacementKey> keys;
  for (size_t slot = 0; slot < placements.capacity(); ++slot) {
    if (!placements.occupied(slot)) continue;
    const Placement& p = placements.value_at(slot);
    // A garbage pin no longer marks a usable position; `remove_discarded` deals with those
    // placements.
    if (p.location != Placement::Location::pin || !p.pin || p.pin->garbage) continue;
    bool visible = list.point_from_pin(point::Tag::active, *p.pin).has_value();
    // The top-left cell can lie outside the active area while the bottom-right one is inside, so
    // that corner is tried too. Finding it takes the image's size, so without the image the
    // placement is left alone.
    if (!visible) {
      const Image* img = image(placements.key_at(slot).image_id);
      const std::optional<PlacementRect> r = img ? p.rect(img->width, img->height, grid) : std::nullopt;
      visible = r && list.point_from_pin(point::Tag::active, r->bottom_right).has_value();
    }
    if (visible) keys.push_back(placements.key_at(slot));
  }
  for (const PlacementKey& key : keys) {
    remove_placement(list, key);
    // An image with three visible placements is freed at the third, when its count reaches 0. One
    // that has a further placement elsewhere stays.
    if (delete_images) delete_if_unused(key.image_id);
  }
}

void ImageStorage::clear_screen(PageList& list, const GridGeometry& grid) {
  // Both sizes are compared at the end, so an erase that removed nothing does not renew the stamp.
  const size_t image_count = images.size();
  const size_t placement_count = placements.size();
  delete_visible_placements(list, grid, true);
  remove_orphans(false);
  // Catches images that the walk over placements did not free: those without a placement from the
  // start and those whose last one was an orphan.
  std::vector<uint32_t> unused;
  for (size_t slot = 0; slot < images.capacity(); ++slot) {
    if (images.occupied(slot) && images.value_at(slot)->placement_count() == 0) unused.push_back(images.key_at(slot));
  }
  for (uint32_t id : unused) free_image_entry(id);
  if (images.size() != image_count || placements.size() != placement_count) changed();
}

void ImageStorage::remove_discarded(PageList& list) {
  // Equal counts mean that no pin was discarded since the last look, so the walk over the table
  // can be skipped.
  if (list.discarded_pins == seen_discarded_pins) return;
  seen_discarded_pins = list.discarded_pins;
  std::vector<PlacementKey> gone;
  for (size_t slot = 0; slot < placements.capacity(); ++slot) {
    if (!placements.occupied(slot)) continue;
    const Placement& p = placements.value_at(slot);
    if (p.location == Placement::Location::pin && p.pin && p.pin->garbage) gone.push_back(placements.key_at(slot));
  }
  if (gone.empty()) return;
  for (const PlacementKey& key : gone) remove_placement(list, key);
  remove_orphans(false);
  changed();
}

// Pins are untracked and images leave the live set while the tables still hold them, as clearing
// first would lose the addresses. The ids and the stamp stay as they are; `clear_all` renews
// those.
void ImageStorage::deinit(PageList& list) {
  loading.reset();
  for (size_t slot = 0; slot < placements.capacity(); ++slot) {
    if (!placements.occupied(slot)) continue;
    const Placement& p = placements.value_at(slot);
    if (p.location == Placement::Location::pin && p.pin) list.untrack_pin(p.pin);
  }
  placements.clear();
  for (size_t slot = 0; slot < images.capacity(); ++slot) {
    if (images.occupied(slot)) kitty_live_images().remove(images.value_at(slot).get());
  }
  images.clear();
  total_bytes = 0;
}

void ImageStorage::clear_all(PageList& list) {
  deinit(list);
  next_image_id = first_implicit_id;
  next_placement_id = 0;
  changed();
}

}  // namespace terminal::kitty
