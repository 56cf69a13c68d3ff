// The per-thread block pool: reuse within a size class, every size served whole and aligned,
// and blocks that cross threads or outlive the pool's thread.
#include "zoda/base/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace zoda_block_pool_test {
namespace {

namespace block_pool = zoda::block_pool;

TEST(BlockPool, AReleasedBlockServesTheNextRequestOfItsSizeClassOnly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer build does not pool";
#else
  void* first = block_pool::allocate(880);
  block_pool::release(first, 880);
  void* other_class = block_pool::allocate(1840);
  EXPECT_NE(other_class, first);
  void* same_class = block_pool::allocate(850);  // 850 and 880 share the class of 833 to 896 bytes
  EXPECT_EQ(same_class, first);
  block_pool::release(same_class, 850);
  block_pool::release(other_class, 1840);
#endif
}

TEST(BlockPool, EverySizeIsServedWholeAlignedAndDistinct) {
  struct Held {
    unsigned char* block;
    size_t size;
  };
  for (int round = 0; round < 2; ++round) {  // the second round takes pooled blocks
    std::vector<Held> held;
    for (size_t size : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{880}, size_t{1840}, size_t{4096},
                        size_t{4097}, size_t{65536}}) {
      for (int copy = 0; copy < 3; ++copy) {
        auto* block = static_cast<unsigned char*>(block_pool::allocate(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u) << size;
        std::memset(block, static_cast<int>(held.size()), size);
        held.push_back({block, size});
      }
    }
    for (size_t i = 0; i < held.size(); ++i) {
      const Held& h = held[i];
      EXPECT_EQ(h.block[0], static_cast<unsigned char>(i)) << "block " << i << " overlaps a later one";
      EXPECT_EQ(h.block[h.size - 1], static_cast<unsigned char>(i)) << "block " << i << " overlaps a later one";
    }
    for (const Held& h : held) block_pool::release(h.block, h.size);
  }
}

TEST(BlockPool, BlocksMayCrossThreadsAndOutliveThePoolThatKeptThem) {
  void* made_here = block_pool::allocate(500);
  void* made_there = nullptr;
  std::thread([&] {
    block_pool::release(made_here, 500);  // this thread never allocated
    made_there = block_pool::allocate(500);
    void* kept = block_pool::allocate(700);
    block_pool::release(kept, 700);  // freed when the thread's pool goes
  }).join();
  ASSERT_NE(made_there, nullptr);
  std::memset(made_there, 1, 500);
  block_pool::release(made_there, 500);
  block_pool::release(nullptr, 64);
}

}  // namespace
}  // namespace zoda_block_pool_test
