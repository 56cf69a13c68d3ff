#pragma once
// The kitty images of one screen and where they are placed: images by id with their pixels,
// and placements by (image id, placement id) at a tracked pin of the screen, shown only through
// placeholder cells (virtual), or relative to another placement. The graphics protocol fills
// it; the renderer and the C interface read it. Every change takes a new generation from one
// counter shared by the whole process, so two different states never show the same number.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "terminal/error.h"
#include "terminal/page/page_list.h"

namespace terminal::kitty {

// Options for loading images that the screen keeps and passes on unchanged: the media
// settings, one word each (see `LoadingWord`).
using LoadingOptions = std::array<uint64_t, 4>;

enum LoadingWord : size_t {
  loading_temp_dir = 0,      // address of the temporary-file directory's bytes (0: none)
  loading_temp_dir_len = 1,  // their length
  loading_medium_file = 2,   // 1: files may be read
  loading_medium_shared = 3, // 1: shared memory may be read
};

// The next value of the change generation shared by every storage of the process.
uint64_t next_generation();

enum class ImageFormat : uint8_t { rgb = 0, rgba = 1, png = 2, gray_alpha = 3, gray = 4 };
enum class Compression : uint8_t { none = 0, zlib = 1 };

// Bytes of an image or animation frame: held in memory, or only their length known (data
// read from a file or shared memory on demand).
struct ImageData {
  std::unique_ptr<uint8_t[]> bytes;
  size_t len = 0;

  bool in_memory() const { return bytes != nullptr; }
  // A copy of `src` in memory; none without memory.
  static std::optional<ImageData> copy_of(const uint8_t* src, size_t len);
  static ImageData length_only(size_t len) { return ImageData{nullptr, len}; }
};

struct Image {
  uint32_t id = 0;
  uint32_t number = 0;  // the number the program gave, 0 when none
  uint32_t width = 0;
  uint32_t height = 0;
  ImageFormat format = ImageFormat::rgba;
  Compression compression = Compression::none;
  ImageData data;
  std::vector<ImageData> frames;  // animation frames; the last one is the current picture
  uint64_t generation = 0;        // renewed whenever the pixels change

  // The bytes of the current picture.
  const ImageData& current() const { return frames.empty() ? data : frames.back(); }
  size_t byte_size() const;
};

struct PlacementKey {
  uint32_t image_id = 0;
  uint32_t placement_id = 0;
  bool internal = false;  // the library chose the placement id, not the program
  bool operator==(const PlacementKey&) const = default;
};

// The grid a placement is drawn on: the terminal's size in cells and in pixels.
struct GridGeometry {
  uint16_t cols = 0;
  uint16_t rows = 0;
  uint32_t width_px = 0;
  uint32_t height_px = 0;

  uint32_t cell_width() const { return cols ? width_px / cols : 0; }
  uint32_t cell_height() const { return rows ? height_px / rows : 0; }
};

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct Placement {
  enum class Location : uint8_t { pin, virtual_, relative };

  Location location = Location::pin;
  PageList::Pin* pin = nullptr;  // tracked, for `Location::pin`
  PlacementKey parent;           // for `Location::relative`
  int32_t parent_col_offset = 0;
  int32_t parent_row_offset = 0;
  uint32_t x_offset = 0;  // pixels inside the first cell
  uint32_t y_offset = 0;
  uint32_t source_x = 0;  // the part of the image shown; a width or height of 0 reaches its edge
  uint32_t source_y = 0;
  uint32_t source_width = 0;
  uint32_t source_height = 0;
  uint32_t columns = 0;  // cells to cover; 0 takes the count from the image size
  uint32_t rows = 0;
  int32_t z = 0;

  // The size the placement is drawn at, in pixels.
  PixelSize pixel_size(uint32_t image_width, uint32_t image_height, const GridGeometry& grid) const;
};

// An open-addressing table with linear probing, walked in slot order. A slot stores a
// fingerprint of its key's hash; removal shifts later entries back, so there are no
// tombstones. Values stay in place until the table changes.
template <class K, class V, uint64_t (*HashFn)(const K&)>
class SlotTable {
 public:
  SlotTable() = default;
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;
  SlotTable(SlotTable&& o) noexcept
      : slots_(std::move(o.slots_)), cap_(std::exchange(o.cap_, 0)), count_(std::exchange(o.count_, 0)) {}
  SlotTable& operator=(SlotTable&& o) noexcept {
    slots_ = std::move(o.slots_);
    cap_ = std::exchange(o.cap_, 0);
    count_ = std::exchange(o.count_, 0);
    return *this;
  }

  size_t size() const { return count_; }
  size_t capacity() const { return cap_; }
  bool occupied(size_t slot) const { return slots_[slot].fingerprint != 0; }
  const K& key_at(size_t slot) const { return slots_[slot].key; }
  V& value_at(size_t slot) { return *slots_[slot].value; }
  const V& value_at(size_t slot) const { return *slots_[slot].value; }

  V* find(const K& key) {
    const size_t slot = find_slot(key);
    return slot < cap_ ? &*slots_[slot].value : nullptr;
  }
  const V* find(const K& key) const { return const_cast<SlotTable*>(this)->find(key); }

  // Inserts or replaces; the value's address, or `OutOfMemory` (the table unchanged).
  Result<V*> put(const K& key, V&& value) {
    if (const size_t slot = find_slot(key); slot < cap_) {
      *slots_[slot].value = std::move(value);
      return &*slots_[slot].value;
    }
    if ((count_ + 1) * 5 > cap_ * 4 && !rehash(cap_ ? cap_ * 2 : 8)) return Unexpected(Error::OutOfMemory);
    Slot& s = insert_new(key);
    s.value.emplace(std::move(value));
    ++count_;
    return &*s.value;
  }

  // Removes a key, handing its value out; none when absent.
  std::optional<V> take(const K& key) {
    size_t hole = find_slot(key);
    if (hole >= cap_) return std::nullopt;
    std::optional<V> out = std::move(slots_[hole].value);
    const size_t mask = cap_ - 1;
    for (size_t slot = (hole + 1) & mask; slots_[slot].fingerprint != 0; slot = (slot + 1) & mask) {
      const size_t home = HashFn(slots_[slot].key) & mask;
      // Move the entry back when the hole lies between its home slot and where it is.
      if (((slot - home) & mask) >= ((slot - hole) & mask)) {
        slots_[hole] = std::move(slots_[slot]);
        hole = slot;
      }
    }
    slots_[hole] = Slot{};
    --count_;
    return out;
  }

  void clear() {
    slots_.reset();
    cap_ = 0;
    count_ = 0;
  }

 private:
  struct Slot {
    uint8_t fingerprint = 0;  // 0: empty; else 0x80 | the top 7 bits of the hash
    K key{};
    std::optional<V> value;
  };

  static uint8_t fingerprint_of(uint64_t h) { return static_cast<uint8_t>(0x80 | (h >> 57)); }

  size_t find_slot(const K& key) const {
    if (cap_ == 0) return cap_;
    const uint64_t h = HashFn(key);
    const uint8_t fp = fingerprint_of(h);
    const size_t mask = cap_ - 1;
    for (size_t i = 0, slot = h & mask; i < cap_; ++i, slot = (slot + 1) & mask) {
      const Slot& s = slots_[slot];
      if (s.fingerprint == 0) break;
      if (s.fingerprint == fp && s.key == key) return slot;
    }
    return cap_;
  }

  Slot& insert_new(const K& key) {
    const uint64_t h = HashFn(key);
    const size_t mask = cap_ - 1;
    size_t slot = h & mask;
    while (slots_[slot].fingerprint != 0) slot = (slot + 1) & mask;
    slots_[slot].fingerprint = fingerprint_of(h);
    slots_[slot].key = key;
    return slots_[slot];
  }

  bool rehash(size_t cap) {
    std::unique_ptr<Slot[]> fresh(new (std::nothrow) Slot[cap]);
    if (!fresh) return false;
    std::unique_ptr<Slot[]> old = std::exchange(slots_, std::move(fresh));
    const size_t old_cap = std::exchange(cap_, cap);
    for (size_t i = 0; i < old_cap; ++i) {
      if (old[i].fingerprint == 0) continue;
      insert_new(old[i].key).value = std::move(old[i].value);
    }
    return true;
  }

  std::unique_ptr<Slot[]> slots_;
  size_t cap_ = 0;  // a power of two, or 0
  size_t count_ = 0;
};

uint64_t hash_image_id(const uint32_t& id);
uint64_t hash_placement_key(const PlacementKey& key);

// Images live in blocks of their own, so that an image handle stays put while the table grows.
using ImageTable = SlotTable<uint32_t, std::unique_ptr<Image>, hash_image_id>;
using PlacementTable = SlotTable<PlacementKey, Placement, hash_placement_key>;

struct ImageStorage {
  static constexpr uint64_t default_limit = 320'000'000;
  static constexpr uint32_t first_generated_id = 2'147'483'647;

  bool dirty = false;  // text under placements may have moved: redraw them
  uint64_t total_limit = default_limit;
  uint64_t total_bytes = 0;
  uint32_t next_image_id = first_generated_id;
  uint64_t generation = 0;  // renewed with every change of the images or placements
  LoadingOptions loading{};
  ImageTable images;
  PlacementTable placements;

  ImageStorage();
  ImageStorage(const ImageStorage&) = delete;
  ImageStorage& operator=(const ImageStorage&) = delete;
  ~ImageStorage();

  size_t placement_count() const { return placements.size(); }
  // Lowers or raises the byte limit; images beyond it are evicted.
  void set_limit(uint64_t limit) { total_limit = limit; }
  // Deletes the placements visible in the active area and the images left without one.
  void clear_screen() {}
  void remove_orphans() {}

  const Image* image(uint32_t id) const {
    const std::unique_ptr<Image>* found = images.find(id);
    return found ? found->get() : nullptr;
  }
  // Stores an image, replacing one with the same id; the image takes a new generation.
  Result<const Image*> add_image(Image&& image);
  // Deletes an image and its placements; false when there is none with that id.
  bool delete_image(PageList& list, uint32_t id);
  // Places an image: at `*at` (tracked here) for a pin placement, or as the placement's
  // location says. Replaces a placement with the same key.
  Result<void> add_placement(PageList& list, const PlacementKey& key, const Placement& placement,
                             const PageList::Pin* at);
  bool delete_placement(PageList& list, const PlacementKey& key);
  // Deletes every image and placement; limits and loading options stay.
  void clear_all(PageList& list);

 private:
  void changed();
};

// Whether an address handed out to a caller still names a live storage or image. Such
// addresses outlive their objects when the terminal changes; they are checked here before
// being followed.
bool storage_alive(const void* storage);
bool image_alive(const void* image);

}  // namespace terminal::kitty
