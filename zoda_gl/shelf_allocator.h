// Places rectangles in a fixed area and frees them by id: a bucketed shelf allocator. The area
// is cut into horizontal shelves whose heights come in a few classes; a shelf is cut into
// buckets, and rectangles are laid side by side in a bucket. A bucket is reused once all its
// rectangles are freed, and a shelf once all its buckets are, so glyph-sized tiles that come
// and go do not fragment the area.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zoda_gl::shelf_allocator {

struct Allocation {
  uint32_t id = 0;  // unique among live allocations
  int32_t x = 0;
  int32_t y = 0;
};

class BucketedShelfAllocator {
 public:
  BucketedShelfAllocator(int32_t width, int32_t height);

  // The top-left corner of a free width x height rectangle, or nothing when none is left.
  std::optional<Allocation> allocate(int32_t width, int32_t height);
  // Frees an allocation this allocator made and has not freed yet.
  void deallocate(uint32_t id);

  bool is_empty() const { return live_ == 0; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  struct Shelf {
    int32_t y, height, next_x;
    uint32_t live;
    std::vector<uint32_t> buckets;
  };
  struct Bucket {
    int32_t x, width, used;
    uint32_t shelf;
    uint32_t live;
    uint32_t next_serial;
  };

  static int32_t height_class(int32_t height);
  std::optional<Allocation> allocate_in(uint32_t shelf, int32_t width);
  uint32_t new_bucket(uint32_t shelf, int32_t x, int32_t width);

  int32_t width_;
  int32_t height_;
  int32_t next_shelf_y_ = 0;
  uint32_t live_ = 0;
  std::vector<Shelf> shelves_;
  std::vector<Bucket> buckets_;
  std::vector<uint32_t> free_buckets_;
};

}  // namespace zoda_gl::shelf_allocator

namespace zoda_gl {
using shelf_allocator::BucketedShelfAllocator;
}
