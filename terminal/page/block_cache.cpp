/*
 * Holds a few freed page blocks, unsorted in the first `count_` slots, with their summed length in
 * `bytes_`. `keep` takes over a block and `take` gives it away again; what is left goes back to
 * the allocator in `deinit`.
 */
#include "terminal/page/block_cache.h"

#include <cstring>
#include <utility>

namespace terminal {

BlockCache& BlockCache::operator=(BlockCache&& o) noexcept {
  if (this != &o) {
    // Must come before `alloc_` changes, since the old blocks belong to the old allocator.
    deinit();
    alloc_ = o.alloc_;
    for (size_t i = 0; i < max_blocks; ++i) blocks_[i] = std::exchange(o.blocks_[i], Block{});
    count_ = std::exchange(o.count_, 0);
    bytes_ = std::exchange(o.bytes_, 0);
  }
  return *this;
}

std::byte* BlockCache::take(size_t len, uint32_t* got) {
  size_t best = max_blocks;
  for (size_t i = 0; i < count_; ++i) {
    // For 100 bytes, a block of 200 qualifies and one of 202 does not.
    if (blocks_[i].len < len || blocks_[i].len / 2 > len) continue;
    if (best == max_blocks || blocks_[i].len < blocks_[best].len) best = i;
  }
  if (best == max_blocks) return nullptr;
  Block b = blocks_[best];
  blocks_[best] = blocks_[--count_];
  blocks_[count_] = {};
  bytes_ -= b.len;
  *got = b.len;
  return b.memory;
}

void BlockCache::keep(std::byte* block, uint32_t len) {
  Block b{block, len};
  // Also guarantees that the loop below ends: an empty cache has room for any block that passes.
  if (len > max_bytes) {
    free_block(b);
    return;
  }
  // Make room, smallest first, while what is kept is smaller than the newcomer.
  while (count_ == max_blocks || bytes_ + len > max_bytes) {
    size_t smallest = 0;
    for (size_t i = 1; i < count_; ++i) {
      if (blocks_[i].len < blocks_[smallest].len) smallest = i;
    }
    if (blocks_[smallest].len >= len) {
      free_block(b);
      return;
    }
    free_block(blocks_[smallest]);
    bytes_ -= blocks_[smallest].len;
    // The last entry fills the gap, keeping the used slots contiguous.
    blocks_[smallest] = blocks_[--count_];
    blocks_[count_] = {};
  }
  blocks_[count_++] = b;
  bytes_ += len;
}

void BlockCache::deinit() {
  for (size_t i = 0; i < count_; ++i) free_block(blocks_[i]);
  for (Block& b : blocks_) b = {};
  count_ = 0;
  bytes_ = 0;
}

void BlockCache::free_block(const Block& b) const { alloc_.free(b.memory, b.len, lib::page_granule_log2); }

}  // namespace terminal
