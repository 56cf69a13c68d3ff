#pragma once
// An allocator that passes every request on to another one, except a single request for more
// than `limit` bytes: that one fails and sets `exceeded`, so a reader sized by its input can
// never take one outsized block. The limit bounds each request, not a running total; frees
// always reach the wrapped allocator. The handle from `allocator()` points at this object.
#include <cstddef>

#include "terminal/lib/allocator.h"

namespace terminal::lib {

struct LimitedAllocator {
  Allocator inner;
  size_t limit = 0;
  bool exceeded = false;

  LimitedAllocator(Allocator wrapped, size_t max_request) : inner(wrapped), limit(max_request) {}
  LimitedAllocator(const LimitedAllocator&) = delete;
  LimitedAllocator& operator=(const LimitedAllocator&) = delete;

  Allocator allocator() { return {this, &vtable}; }

 private:
  static const Allocator::VTable vtable;
};

}  // namespace terminal::lib
