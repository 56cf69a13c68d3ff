#pragma once
// Advice to the kernel about page blocks: ranges about to be written, and blocks that the page
// pool keeps for reuse.
#include <cstddef>

namespace terminal::mem {

// Backs a range of fresh memory that is about to be written, in one call instead of one page
// fault per page. Only advice: nothing happens where the kernel cannot do it.
void prefault(void* start, size_t len);

// A block handed back earlier is about to be used again.
void recommit(void* block, size_t len);

// Gives a block's memory back to the kernel while keeping the mapping for reuse. Afterwards
// the block reads as zero. The block must be page-aligned private anonymous memory.
void hand_back(void* block, size_t len);

}  // namespace terminal::mem
