// The kept larger page blocks: which block a request gets, and what is given up for room.
#include <gtest/gtest.h>

#include <cstring>

#include "terminal/page/block_cache.h"

namespace {

using terminal::BlockCache;

constexpr uint32_t block_cache_kib = 1024;

std::byte* block_cache_map(uint32_t len, std::byte fill) {
  auto* b = static_cast<std::byte*>(terminal::lib::page_allocator().alloc(len, terminal::lib::page_granule_log2));
  std::memset(b, static_cast<int>(fill), len);
  return b;
}

TEST(BlockCache, TakesTheSmallestFittingBlockAndNoneTwiceTooLarge) {
  BlockCache cache(terminal::lib::page_allocator());
  uint32_t got = 0;
  EXPECT_EQ(cache.take(64 * block_cache_kib, &got), nullptr);

  std::byte* small = block_cache_map(64 * block_cache_kib, std::byte{1});
  std::byte* large = block_cache_map(128 * block_cache_kib, std::byte{2});
  cache.keep(large, 128 * block_cache_kib);
  cache.keep(small, 64 * block_cache_kib);
  EXPECT_EQ(cache.bytes(), 192u * block_cache_kib);

  struct Case {
    uint32_t want_kib;
    std::byte* expected;  // null: no kept block fits
  };
  // 20 KiB: the 64 KiB block is more than twice that; 200 KiB: nothing is large enough.
  for (Case c : {Case{20, nullptr}, Case{200, nullptr}, Case{60, small}, Case{100, large}}) {
    SCOPED_TRACE(c.want_kib);
    std::byte* b = cache.take(c.want_kib * block_cache_kib, &got);
    EXPECT_EQ(b, c.expected);
    if (!b) continue;
    EXPECT_GE(got, c.want_kib * block_cache_kib);
    // The block comes as it was kept: the page laid out in it clears what it needs.
    EXPECT_EQ(b[got - 1], b == small ? std::byte{1} : std::byte{2});
    terminal::lib::page_allocator().free(b, got, terminal::lib::page_granule_log2);
  }
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
}

TEST(BlockCache, GivesUpTheSmallestForALargerBlockAndKeepsNothingOverItsBudget) {
  BlockCache cache(terminal::lib::page_allocator());
  for (uint32_t i = 0; i < BlockCache::max_blocks; ++i) {
    cache.keep(block_cache_map((32 + 16 * i) * block_cache_kib, std::byte{0}), (32 + 16 * i) * block_cache_kib);
  }
  const uint64_t full = cache.bytes();
  // A block no larger than the smallest kept one goes; a larger one replaces the smallest.
  cache.keep(block_cache_map(16 * block_cache_kib, std::byte{0}), 16 * block_cache_kib);
  EXPECT_EQ(cache.bytes(), full);
  cache.keep(block_cache_map(256 * block_cache_kib, std::byte{0}), 256 * block_cache_kib);
  EXPECT_EQ(cache.count(), BlockCache::max_blocks);
  EXPECT_EQ(cache.bytes(), full - 32 * block_cache_kib + 256 * block_cache_kib);

  // The byte budget: a block over it is never kept; one that fits pushes smaller ones out.
  const auto over = static_cast<uint32_t>(BlockCache::max_bytes + 64 * block_cache_kib);
  cache.keep(block_cache_map(over, std::byte{0}), over);
  EXPECT_EQ(cache.count(), BlockCache::max_blocks);
  const auto most = static_cast<uint32_t>(BlockCache::max_bytes - 100 * block_cache_kib);
  cache.keep(block_cache_map(most, std::byte{0}), most);
  EXPECT_LE(cache.bytes(), BlockCache::max_bytes);
  uint32_t got = 0;
  std::byte* taken = cache.take(most, &got);
  ASSERT_NE(taken, nullptr);
  terminal::lib::page_allocator().free(taken, got, terminal::lib::page_granule_log2);
  cache.deinit();
  EXPECT_EQ(cache.count(), 0u);
}

}  // namespace
