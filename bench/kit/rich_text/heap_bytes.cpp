/*
 * Replaces the program's global operator new and delete with malloc and free, adding and
 * subtracting usable block sizes in one shared total while counting is on. Counts must not
 * overlap: a second HeapCount zeroes the total, and the first one destroyed stops counting for
 * both.
 */
#include "bench/kit/rich_text/heap_bytes.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_live{0};

void* counted(size_t size) {
  // malloc(0) may return null, which the next line would take for a failed allocation.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  if (g_counting.load(std::memory_order_relaxed)) {
    g_live.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
  }
  return p;
}
void uncounted(void* p) {
  if (!p) return;
  if (g_counting.load(std::memory_order_relaxed)) {
    // The size has to be read before the block is freed.
    g_live.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
  }
  std::free(p);
}
}  // namespace

HeapCount::HeapCount() {
  g_live.store(0, std::memory_order_relaxed);
  g_counting.store(true, std::memory_order_relaxed);
}
HeapCount::~HeapCount() { g_counting.store(false, std::memory_order_relaxed); }
int64_t HeapCount::bytes() const { return g_live.load(std::memory_order_relaxed); }

void* operator new(size_t size) { return counted(size); }
void* operator new[](size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }
