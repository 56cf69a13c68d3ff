/*
 * Implements two `Allocator` vtables, one over the C heap and one over `mmap`; neither uses its
 * context. The page functions keep no record of a block's size and work it out from the length
 * passed in, so callers must give the block's current length. Their one shared state is an address
 * hint, which is only a suggestion to the kernel: a stale one costs packing, not correctness.
 */
#include "terminal/lib/allocator.h"

#include <atomic>
#include <cstdlib>
#include <sys/mman.h>

namespace terminal::lib {
namespace {

// C heap -------------------------------------------------------------------------------

void* heap_alloc(void*, size_t len, uint8_t align_log2, uintptr_t) {
  size_t align = size_t{1} << align_log2;
  // `malloc(0)` may return null, which would look like a failure, so an empty request takes one
  // byte.
  if (align <= alignof(std::max_align_t)) return std::malloc(len ? len : 1);
  // The size is rounded up to a multiple of the alignment: 100 bytes aligned to 64 take 128.
  return std::aligned_alloc(align, (len + align - 1) & ~(align - 1));
}

// A shrink succeeds without giving memory back; growth is refused because the C heap has no
// standard call to grow in place.
bool heap_resize(void*, void*, size_t len, uint8_t, size_t new_len, uintptr_t) { return new_len <= len; }

void* heap_remap(void*, void* block, size_t len, uint8_t align_log2, size_t new_len, uintptr_t) {
  if (new_len <= len) return block;
  // `realloc` promises no more than the default alignment, so a move could break a stricter one.
  // Null leaves the old block valid.
  if ((size_t{1} << align_log2) > alignof(std::max_align_t)) return nullptr;
  return std::realloc(block, new_len);
}

void heap_free(void*, void* block, size_t, uint8_t, uintptr_t) { std::free(block); }

constexpr Allocator::VTable heap_vtable{heap_alloc, heap_resize, heap_remap, heap_free};

// Kernel pages ---------------------------------------------------------------------------

// Each mapping asks for the address after the previous one, which keeps mappings packed
// and most of them already aligned to 16 KiB.
std::atomic<uintptr_t>& page_address_hint() {
  static std::atomic<uintptr_t> hint{0};
  return hint;
}

void* page_map(size_t len, uintptr_t hint) {
  void* p = ::mmap(reinterpret_cast<void*>(hint), len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void page_advance_hint(void* block, size_t len) {
  uintptr_t old = page_address_hint().load(std::memory_order_relaxed);
  // Tried once only: if another thread has moved the hint meanwhile, its value stays.
  page_address_hint().compare_exchange_strong(old, reinterpret_cast<uintptr_t>(block) + len,
                                              std::memory_order_relaxed);
}

void* page_alloc(void*, size_t len, uint8_t align_log2, uintptr_t) {
  // The upper bound keeps `round_to_granule` from wrapping around.
  if (len == 0 || len > SIZE_MAX - 2 * page_granule) return nullptr;
  size_t aligned_len = round_to_granule(len);
  size_t align = align_log2 >= 63 ? 0 : size_t{1} << align_log2;
  if (align == 0) return nullptr;
  if (align < page_granule) align = page_granule;

  void* p = page_map(aligned_len, page_address_hint().load(std::memory_order_relaxed));
  if (!p) return nullptr;
  if ((reinterpret_cast<uintptr_t>(p) & (align - 1)) == 0) {
    page_advance_hint(p, aligned_len);
    return p;
  }
  // The kernel's pages are smaller than the alignment asked for: map more and trim.
  ::munmap(p, aligned_len);
  if (aligned_len > SIZE_MAX - align) return nullptr;
  // One extra alignment of room guarantees an aligned start inside. For 0x4000 bytes aligned to
  // 0x4000 and a mapping at 0x5000, the block starts at 0x8000, with a head of 0x3000 and a tail
  // of 0x1000 to unmap.
  size_t over_len = aligned_len + align;
  void* raw = page_map(over_len, 0);
  if (!raw) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (start + align - 1) & ~(uintptr_t{align} - 1);
  size_t head = aligned - start;
  if (head) ::munmap(raw, head);
  size_t tail = over_len - head - aligned_len;
  if (tail) ::munmap(reinterpret_cast<void*>(aligned + aligned_len), tail);
  page_advance_hint(reinterpret_cast<void*>(aligned), aligned_len);
  return reinterpret_cast<void*>(aligned);
}

bool page_resize(void*, void* block, size_t len, uint8_t, size_t new_len, uintptr_t) {
  size_t old_aligned = round_to_granule(len);
  size_t new_aligned = round_to_granule(new_len);
  // Lengths 20000 and 30000 both round to 32768, so that growth needs no new pages.
  if (new_aligned == old_aligned) return true;
  if (new_aligned > old_aligned) return false;
  ::munmap(static_cast<char*>(block) + new_aligned, old_aligned - new_aligned);
  return true;
}

void* page_remap(void* ctx, void* block, size_t len, uint8_t align_log2, size_t new_len, uintptr_t ret) {
  // Never moves a block: growth past its last granule returns null, with the old block still
  // mapped.
  return page_resize(ctx, block, len, align_log2, new_len, ret) ? block : nullptr;
}

void page_free(void*, void* block, size_t len, uint8_t, uintptr_t) { ::munmap(block, round_to_granule(len)); }

constexpr Allocator::VTable page_vtable{page_alloc, page_resize, page_remap, page_free};

}  // namespace

Allocator c_allocator() { return Allocator{nullptr, &heap_vtable}; }

Allocator page_allocator() { return Allocator{nullptr, &page_vtable}; }

}  // namespace terminal::lib
