/*
 * Maps and unmaps the slabs that hold tree nodes, each aligned to its own size so that masking a
 * node's address yields its slab header.
 */
#include "kit/base/input/base/sum_tree.h"

#include <sys/mman.h>

#include "zoda/base/error.h"

namespace dedo_rive::input::sum_tree_detail {

void index_out_of_range() { zoda::fatal("sum tree index out of range"); }

Slab* new_slab() {
  // Twice the size, then the unaligned ends given back: an aligned slab of kSlabBytes.
  void* p = mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto base = reinterpret_cast<uintptr_t>(p);
  // Rounds up: base 0x301000 gives 0x400000, leaving 0xff000 bytes before the slab and 0x101000
  // after it.
  uintptr_t aligned = (base + kSlabBytes - 1) & ~uintptr_t(kSlabBytes - 1);
  if (aligned > base) munmap(p, aligned - base);
  if (size_t tail = base + 2 * kSlabBytes - (aligned + kSlabBytes)) munmap(reinterpret_cast<void*>(aligned + kSlabBytes), tail);
  // Only a hint, so its result is ignored.
  madvise(reinterpret_cast<void*>(aligned), kSlabBytes, MADV_HUGEPAGE);
  return new (reinterpret_cast<void*>(aligned)) Slab;
}

void free_slab(Slab* slab) {
  // The header lies inside the mapping, so it is destroyed before the unmap.
  slab->~Slab();
  munmap(slab, kSlabBytes);
}

}  // namespace dedo_rive::input::sum_tree_detail
