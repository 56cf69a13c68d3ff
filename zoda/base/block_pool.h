// Blocks of a few fixed sizes kept for reuse by the thread that frees them. A frame makes and
// drops thousands of element records and style refinements, each too large for the general
// allocator's fast path; a type that is made that often takes its storage from here through
// its own operator new and delete:
//
//   static void* operator new(size_t size) { return block_pool::allocate(size); }
//   static void operator delete(void* block, size_t size) { block_pool::release(block, size); }
//
// Blocks are aligned as the default operator new aligns them. A thread keeps a bounded number
// of free blocks per size; the rest go back to the general allocator.
#pragma once

#include <cstddef>

namespace zoda::block_pool {

void* allocate(size_t size);
// `size` is the one the block was allocated with.
void release(void* block, size_t size) noexcept;

}  // namespace zoda::block_pool
