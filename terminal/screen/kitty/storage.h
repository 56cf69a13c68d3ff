#pragma once
// The kitty images of one screen and where they are placed: images by id with their pixels,
// placements by (image id, placement id) at a tracked pin of the screen, shown only through
// placeholder cells (virtual), or relative to another placement; the one chunked transfer in
// progress; a byte budget with eviction. The graphics protocol fills it; the renderer and the
// C interface read it. Every change takes a new stamp from one counter shared by the whole
// process, so two different states never show the same number.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "terminal/error.h"
#include "terminal/page/page_list.h"
#include "terminal/screen/kitty/image.h"
#include "terminal/screen/kitty/loading.h"
#include "terminal/screen/kitty/placement.h"
#include "terminal/screen/kitty/slot_table.h"

namespace terminal {
struct Screen;
}

namespace terminal::kitty {

uint64_t hash_image_id(const uint32_t& id);
uint64_t hash_placement_key(const PlacementKey& key);

// Images live in blocks of their own, so that an image's address stays put while the table grows.
using ImageTable = SlotTable<uint32_t, std::unique_ptr<Image>, hash_image_id>;
using PlacementTable = SlotTable<PlacementKey, Placement, hash_placement_key>;

// Placements kept in place while a region scrolls: each tracked pin with the active-area cell
// it is put on afterwards (`Terminal::kitty_scroll_margins_begin`).
struct ScrollMargins {
  struct Record {
    PageList::Pin* pin = nullptr;
    uint16_t col = 0;
    uint32_t row = 0;
  };

  Screen* screen = nullptr;
  std::vector<Record> records;

  // Moves every recorded pin to its cell in the scrolled page list (where that cell exists)
  // and forgets the records.
  void end();
};

struct ImageStorage {
  static constexpr uint64_t default_limit = 320'000'000;
  static constexpr uint32_t first_implicit_id = 2'147'483'647;

  uint64_t stamp = 0;  // renewed whenever a renderer must look again
  ImageTable images;
  PlacementTable placements;
  std::unique_ptr<LoadingImage> loading;  // a chunked transfer in progress
  MediaSettings media;
  uint64_t total_bytes = 0;  // the byte sizes of all stored images
  uint64_t limit = default_limit;  // 0: kitty graphics are off on this screen
  uint32_t next_image_id = first_implicit_id;
  uint32_t next_placement_id = 0;
  bool dirty = false;  // images or placements changed, or text under them moved: redraw them
  uint64_t seen_discarded_pins = 0;  // the page list's count of discards last looked at

  ImageStorage();
  ImageStorage(const ImageStorage&) = delete;
  ImageStorage& operator=(const ImageStorage&) = delete;
  ~ImageStorage();

  // Marks the storage changed: dirty, and a new stamp.
  void changed();

  // Images ---------------------------------------------------------------------------------

  Image* image(uint32_t id);
  const Image* image(uint32_t id) const;
  // The image with id `id` when it is not 0; else the one with `number` and the latest
  // transmit time; none when nothing matches.
  Image* image_by_id_or_number(uint32_t id, uint32_t number);
  // Stores `image` under its id with no placements: one already there with that id loses its
  // placements (and their orphans) and is freed first. Counts its bytes, marks the storage
  // changed and gives the image the new stamp as its transmit time. Never evicts.
  Result<Image*> put_image(PageList& list, Image&& image);
  // Removes an image with all its placements (and their orphans); false when there is none.
  bool delete_image(PageList& list, uint32_t id);
  // Frees the image when it exists and has no placements.
  void delete_if_unused(uint32_t id);

  // The byte limit; 0 frees everything and turns kitty graphics off on this screen, a lower
  // one evicts images until the total fits (as far as it can).
  void set_limit(PageList& list, uint64_t new_limit);
  // Frees images other than `spare` until `required` bytes are freed, in the order of
  // (group, transmit time, id): images without placements first (evict-first ones before the
  // others), then with placements, evict-first before the rest. True when enough were freed.
  bool evict_image_except(PageList& list, uint64_t required, std::optional<uint32_t> spare);
  // Adds `bytes` of a new animation frame of image `spare` to the total, evicting other
  // images when needed; `OutOfMemory` when they cannot be made to fit (the total unchanged).
  Result<void> reserve_animation_bytes(PageList& list, uint32_t spare, uint64_t bytes);
  // Turns the image's own pixels into rgba, adjusting the byte total; nothing when they are
  // rgba already or not held.
  Result<void> convert_image_to_rgba(Image& image);

  // Placements -----------------------------------------------------------------------------

  // Stores a placement, replacing one with the same key (whose pin is untracked). `placement`
  // brings its tracked pin when pin-located. A new placement raises its image's count:
  // `OutOfMemory` (nothing stored, the pin untracked) when the count or the table cannot grow.
  // The caller marks the storage changed.
  Result<Placement*> put_placement(PageList& list, const PlacementKey& key, Placement&& placement);
  // Removes one placement: its pin untracked, its image's count lowered. Dirty and the stamp
  // are the caller's business.
  void remove_placement(PageList& list, const PlacementKey& key);
  // Removes the relative placements whose parent is gone, and their descendants; with
  // `delete_unused_images`, images left without placements by that go too.
  void remove_orphans(bool delete_unused_images);
  // Removes every pin-located placement whose top-left or bottom-right cell lies in the
  // active area; with `delete_images`, images left without placements go too.
  void delete_visible_placements(PageList& list, const GridGeometry& grid, bool delete_images);
  // An erase of the complete display: visible placements go, their orphans, and every image
  // without placements.
  void clear_screen(PageList& list, const GridGeometry& grid);
  // Removes the placements whose anchor row left the page list (its pin garbage), with the
  // placements hanging from them; their images stay, evictable before any shown image. Looks
  // only when the list discarded pins since the last call.
  void remove_discarded(PageList& list);

  // Frees every image and placement and the transfer in progress; keeps the limit and media.
  void deinit(PageList& list);
  // Frees everything as `deinit` does and starts the ids over, as in a new storage; the limit
  // and media stay. Marks the storage changed.
  void clear_all(PageList& list);
  // Forgets the chunked transfer in progress, if any.
  void discard_loading() { loading.reset(); }

 private:
  void free_image_entry(uint32_t id);
};

// Whether an address handed out to a caller still names a live storage or image. Such
// addresses outlive their objects when the terminal changes; they are checked here before
// being followed.
bool storage_alive(const void* storage);
bool image_alive(const void* image);

}  // namespace terminal::kitty
