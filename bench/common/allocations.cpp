// Counts every allocation through the executable's global operator new.
#include "bench/common/allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> g_allocations{0};
}

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // A request for zero bytes asks for one, because `malloc(0)` may return null and that would be
  // taken for running out of memory.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Blocks come from `malloc`, so both forms must use `free`.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

uint64_t bench_allocations() { return g_allocations.load(std::memory_order_relaxed); }
