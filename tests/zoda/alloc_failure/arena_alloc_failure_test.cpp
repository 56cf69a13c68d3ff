// What the arena does when the heap refuses memory: this executable replaces the global operator
// new so that a test can make the next allocation of its thread fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "zoda/base/arena.h"

namespace {
thread_local int allocations_before_failure = -1;  // -1: never fail
}  // namespace

void* operator new(std::size_t size) {
  if (allocations_before_failure == 0) {
    allocations_before_failure = -1;
    throw std::bad_alloc();
  }
  if (allocations_before_failure > 0) --allocations_before_failure;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace zoda_arena_alloc_failure_test {

struct Counted {
  explicit Counted(int* live) : live(live) { ++*live; }
  ~Counted() { --*live; }
  int* live;
};

TEST(ArenaAllocationFailure, AValueWhoseDropEntryCannotBeStoredIsDestroyedOnce) {
  int live = 0;
  zoda::Arena arena(1'048'576);
  allocations_before_failure = 0;  // the drop list's first growth
  EXPECT_THROW((void)arena.alloc<Counted>(&live), std::bad_alloc);
  EXPECT_EQ(live, 0) << "the value was built, then destroyed when its drop entry could not be stored";
  EXPECT_EQ(arena.len(), 0u);
  arena.clear();  // nothing is left to destroy a second time
  EXPECT_EQ(live, 0);

  auto kept = arena.alloc<Counted>(&live);  // the arena works on
  EXPECT_EQ(live, 1);
  arena.clear();
  EXPECT_EQ(live, 0);
}

}  // namespace zoda_arena_alloc_failure_test
