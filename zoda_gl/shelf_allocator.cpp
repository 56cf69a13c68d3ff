#include "zoda_gl/shelf_allocator.h"

#include <algorithm>

#include "zoda/base/error.h"

namespace zoda_gl::shelf_allocator {

namespace {

// An id is the bucket's index and a serial number inside the bucket.
constexpr uint32_t serial_bits = 12;
constexpr uint32_t max_serial = (1u << serial_bits) - 1;
constexpr uint32_t max_buckets = 1u << (32 - serial_bits);
// Narrow rectangles share buckets this wide.
constexpr int32_t bucket_width = 64;

}  // namespace

BucketedShelfAllocator::BucketedShelfAllocator(int32_t width, int32_t height) : width_(width), height_(height) {}

int32_t BucketedShelfAllocator::height_class(int32_t height) {
  if (height <= 128) return std::max(8, (height + 7) & ~7);
  return (height + 31) & ~31;
}

uint32_t BucketedShelfAllocator::new_bucket(uint32_t shelf, int32_t x, int32_t width) {
  Bucket bucket{x, width, 0, shelf, 0, 0};
  uint32_t index;
  if (!free_buckets_.empty()) {
    index = free_buckets_.back();
    free_buckets_.pop_back();
    buckets_[index] = bucket;
  } else {
    index = static_cast<uint32_t>(buckets_.size());
    buckets_.push_back(bucket);
  }
  shelves_[shelf].buckets.push_back(index);
  return index;
}

std::optional<Allocation> BucketedShelfAllocator::allocate_in(uint32_t shelf_index, int32_t width) {
  Shelf& shelf = shelves_[shelf_index];
  auto take = [&](uint32_t b) {
    Bucket& bucket = buckets_[b];
    Allocation a{b << serial_bits | bucket.next_serial++, bucket.x + bucket.used, shelf.y};
    bucket.used += width;
    ++bucket.live;
    ++shelf.live;
    ++live_;
    return a;
  };
  // The newest bucket first: tiles added in a row fill it without a search.
  for (size_t i = shelf.buckets.size(); i-- > 0;) {
    const Bucket& bucket = buckets_[shelf.buckets[i]];
    if (bucket.width - bucket.used >= width && bucket.next_serial <= max_serial) return take(shelf.buckets[i]);
  }
  if (width_ - shelf.next_x < width || buckets_.size() - free_buckets_.size() >= max_buckets) return std::nullopt;
  int32_t w = std::max(width, std::min(bucket_width, width_ - shelf.next_x));
  uint32_t b = new_bucket(shelf_index, shelf.next_x, w);
  shelves_[shelf_index].next_x += w;
  return take(b);
}

std::optional<Allocation> BucketedShelfAllocator::allocate(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return std::nullopt;
  // An empty rectangle still takes a pixel, so that it has an id of its own.
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width > width_ || height > height_) return std::nullopt;
  int32_t wanted = std::min(height_class(height), height_);
  for (uint32_t s = 0; s < shelves_.size(); ++s) {
    if (shelves_[s].height == wanted) {
      if (auto a = allocate_in(s, width)) return a;
    }
  }
  if (next_shelf_y_ + wanted <= height_) {
    shelves_.push_back(Shelf{next_shelf_y_, wanted, 0, 0, {}});
    next_shelf_y_ += wanted;
    return allocate_in(static_cast<uint32_t>(shelves_.size() - 1), width);
  }
  // An emptied shelf tall enough takes any class; the smallest such one is used.
  uint32_t best = UINT32_MAX;
  for (uint32_t s = 0; s < shelves_.size(); ++s) {
    const Shelf& shelf = shelves_[s];
    if (shelf.live == 0 && shelf.height >= height && (best == UINT32_MAX || shelf.height < shelves_[best].height)) best = s;
  }
  if (best != UINT32_MAX) return allocate_in(best, width);
  // The last resort: a taller shelf that still has room.
  for (uint32_t s = 0; s < shelves_.size(); ++s) {
    if (shelves_[s].height > wanted) {
      if (auto a = allocate_in(s, width)) return a;
    }
  }
  return std::nullopt;
}

void BucketedShelfAllocator::deallocate(uint32_t id) {
  uint32_t b = id >> serial_bits;
  if (b >= buckets_.size() || buckets_[b].live == 0) zoda::fatal("deallocating an atlas allocation that is not live");
  Bucket& bucket = buckets_[b];
  Shelf& shelf = shelves_[bucket.shelf];
  --bucket.live;
  --shelf.live;
  --live_;
  if (bucket.live == 0) {
    bucket.used = 0;
    bucket.next_serial = 0;
  }
  if (shelf.live == 0) {
    // The whole shelf is free again: its buckets go, and it can be cut anew.
    for (uint32_t index : shelf.buckets) free_buckets_.push_back(index);
    shelf.buckets.clear();
    shelf.next_x = 0;
  }
  // Empty shelves at the bottom give their rows back, so the area can take any height again.
  while (!shelves_.empty() && shelves_.back().live == 0) {
    next_shelf_y_ = shelves_.back().y;
    shelves_.pop_back();
  }
  if (live_ == 0) {
    buckets_.clear();
    free_buckets_.clear();
  }
}

}  // namespace zoda_gl::shelf_allocator
