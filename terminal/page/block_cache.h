#pragma once
// Page blocks larger than a pool block, kept after their page is gone for the next page that
// outgrows a standard block. Output that fills one page with styles, links or graphemes
// usually fills the next one the same way; a kept block costs a memset where a fresh
// mapping would be faulted in page by page and unmapped again later.
#include <cstddef>
#include <cstdint>

#include "terminal/lib/allocator.h"

namespace terminal {

class BlockCache {
 public:
  static constexpr size_t max_blocks = 4;
  // Blocks are kept only while all of them together stay below this.
  static constexpr uint64_t max_bytes = uint64_t{32} << 20;

  BlockCache() = default;
  explicit BlockCache(lib::Allocator alloc) : alloc_(alloc) {}
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  BlockCache(BlockCache&& o) noexcept { *this = static_cast<BlockCache&&>(o); }
  BlockCache& operator=(BlockCache&& o) noexcept;
  ~BlockCache() { deinit(); }

  // The smallest kept block of at least `len` bytes, as its last page left it, when it is no more than twice
  // that (a much larger block would count against the scrollback's byte limit); its length
  // goes to `got`. Null when none fits.
  std::byte* take(size_t len, uint32_t* got);
  // Keeps a block that was allocated with the cache's allocator (16 KiB aligned), or frees
  // it when it does not fit the cache; the smallest kept block makes room for a larger one.
  void keep(std::byte* block, uint32_t len);
  // Frees every kept block.
  void deinit();

  size_t count() const { return count_; }
  uint64_t bytes() const { return bytes_; }

 private:
  struct Block {
    std::byte* memory = nullptr;
    uint32_t len = 0;
  };
  void free_block(const Block& b) const;

  lib::Allocator alloc_{};
  Block blocks_[max_blocks] = {};
  size_t count_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace terminal
