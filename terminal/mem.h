#pragma once
// Advice to the kernel about page blocks that the page pool keeps for reuse.
#include <cstddef>

namespace terminal::mem {

// A block handed back earlier is about to be used again.
void recommit(void* block, size_t len);

// Gives a block's memory back to the kernel while keeping the mapping for reuse. Afterwards
// the block reads as zero. The block must be page-aligned private anonymous memory.
void hand_back(void* block, size_t len);

}  // namespace terminal::mem
