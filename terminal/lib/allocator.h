#pragma once
// The memory interface of the library: a context and four operations, so a host can hand
// the library its own memory. Alignments are given as their base-2 logarithm.
#include <cstddef>
#include <cstdint>

namespace terminal::lib {

struct Allocator {
  struct VTable {
    // A block of `len` bytes, or null.
    void* (*alloc)(void* ctx, size_t len, uint8_t align_log2, uintptr_t ret_addr);
    // True when the block could change its size in place.
    bool (*resize)(void* ctx, void* block, size_t len, uint8_t align_log2, size_t new_len, uintptr_t ret_addr);
    // The block's address after changing size (possibly moved), or null.
    void* (*remap)(void* ctx, void* block, size_t len, uint8_t align_log2, size_t new_len, uintptr_t ret_addr);
    void (*free)(void* ctx, void* block, size_t len, uint8_t align_log2, uintptr_t ret_addr);
  };

  void* ctx = nullptr;
  const VTable* vtable = nullptr;

  void* alloc(size_t len, uint8_t align_log2) const { return vtable->alloc(ctx, len, align_log2, 0); }
  bool resize(void* block, size_t len, uint8_t align_log2, size_t new_len) const {
    return vtable->resize(ctx, block, len, align_log2, new_len, 0);
  }
  void* remap(void* block, size_t len, uint8_t align_log2, size_t new_len) const {
    return vtable->remap(ctx, block, len, align_log2, new_len, 0);
  }
  void free(void* block, size_t len, uint8_t align_log2) const {
    if (block) vtable->free(ctx, block, len, align_log2, 0);
  }
};

// The C heap.
Allocator c_allocator();

// Whole pages straight from the kernel: anonymous private mappings, lengths rounded up to
// 16 KiB, always zero-filled when new. Page blocks of the page list come from here.
Allocator page_allocator();

inline constexpr size_t page_granule = 16 * 1024;
inline constexpr uint8_t page_granule_log2 = 14;

constexpr size_t round_to_granule(size_t len) { return (len + page_granule - 1) & ~(page_granule - 1); }

}  // namespace terminal::lib
