#pragma once
// The kitty images of one screen. Only what the screen and terminal need so far: the limits,
// the id counter, the redraw flag and the change generation. Images and placements come with
// the graphics protocol; until then a storage holds none, so the placement paths of scrolling
// and erasing have nothing to move.
#include <array>
#include <cstddef>
#include <cstdint>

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

struct ImageStorage {
  static constexpr uint64_t default_limit = 320'000'000;
  static constexpr uint32_t first_generated_id = 2'147'483'647;

  bool dirty = false;  // text under placements may have moved: redraw them
  uint64_t total_limit = default_limit;
  uint64_t total_bytes = 0;
  uint32_t next_image_id = first_generated_id;
  uint64_t generation = 0;  // renewed after placements are clipped or removed
  LoadingOptions loading{};

  size_t placement_count() const { return 0; }
  // Lowers or raises the byte limit; images beyond it are evicted.
  void set_limit(uint64_t limit) { total_limit = limit; }
  // Deletes the placements visible in the active area and the images left without one.
  void clear_screen() {}
  void remove_orphans() {}
};

// The next value of the change generation shared by every storage of the process.
uint64_t next_generation();

}  // namespace terminal::kitty
