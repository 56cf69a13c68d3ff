#pragma once
// A pool of equally sized items. Returned items are kept for reuse, and the list that keeps
// them always has room for every item ever made, so returning never allocates.
#include <cstddef>
#include <cstdint>

#include "terminal/lib/allocator.h"

namespace terminal {

class UntouchedPool {
 public:
  UntouchedPool() = default;
  UntouchedPool(lib::Allocator alloc, size_t item_size, uint8_t align_log2)
      : alloc_(alloc), item_size_(item_size), align_log2_(align_log2) {}
  UntouchedPool(const UntouchedPool&) = delete;
  UntouchedPool& operator=(const UntouchedPool&) = delete;
  UntouchedPool(UntouchedPool&& o) noexcept { *this = static_cast<UntouchedPool&&>(o); }
  UntouchedPool& operator=(UntouchedPool&& o) noexcept;
  ~UntouchedPool() { deinit(); }

  // An item: a returned one if there is one (`reused` tells), else a fresh one; null when
  // memory runs out.
  void* create(bool* reused = nullptr);
  // Keeps an item for reuse.
  void destroy(void* item);
  // Frees an item straight to the allocator instead of keeping it.
  void release(void* item);
  // Makes `n` items and keeps them waiting; false when memory runs out.
  bool preheat(size_t n);
  // Frees every kept item and the list itself.
  void deinit();

  size_t made() const { return made_; }
  size_t waiting() const { return returned_len_; }
  size_t item_size() const { return item_size_; }
  lib::Allocator allocator() const { return alloc_; }

 private:
  bool reserve_returned(size_t n);

  lib::Allocator alloc_{};
  size_t item_size_ = 0;
  uint8_t align_log2_ = 0;
  void** returned_ = nullptr;
  size_t returned_len_ = 0;
  size_t returned_cap_ = 0;
  size_t made_ = 0;
};

}  // namespace terminal
