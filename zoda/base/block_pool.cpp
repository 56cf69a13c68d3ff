#include "zoda/base/block_pool.h"

#include <array>
#include <new>

namespace zoda::block_pool {

namespace {

// Sizes are pooled in steps of 64 bytes up to 4 KiB; larger blocks are not pooled.
constexpr size_t kStep = 64;
constexpr size_t kClasses = 64;
// What a thread keeps free per size class, at most.
constexpr size_t kKeptBytes = size_t{4} << 20;

struct FreeBlock {
  FreeBlock* next;
};

struct FreeList {
  FreeBlock* head = nullptr;
  size_t count = 0;
};

struct ThreadPool {
  std::array<FreeList, kClasses> lists{};
  ~ThreadPool();
};

// Whether this thread's pool is in use, and whether it was destroyed as the thread ended:
// blocks allocated or released after that bypass it.
thread_local bool pool_alive = false;
thread_local bool pool_gone = false;

ThreadPool& thread_pool() {
  thread_local ThreadPool pool;
  pool_alive = true;
  return pool;
}

ThreadPool::~ThreadPool() {
  pool_alive = false;
  pool_gone = true;
  for (FreeList& list : lists) {
    while (FreeBlock* block = list.head) {
      list.head = block->next;
      ::operator delete(block);
    }
  }
}

size_t pool_class_of(size_t size) { return (size + kStep - 1) / kStep - 1; }

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer sees every allocation only when none is reused behind its back.
void* allocate(size_t size) { return ::operator new(size); }
void release(void* block, size_t) noexcept { ::operator delete(block); }
#else
void* allocate(size_t size) {
  size_t index = size == 0 ? 0 : pool_class_of(size);
  if (index >= kClasses || pool_gone) return ::operator new(size);
  FreeList& list = thread_pool().lists[index];
  if (FreeBlock* block = list.head) {
    list.head = block->next;
    --list.count;
    return block;
  }
  return ::operator new((index + 1) * kStep);
}

void release(void* block, size_t size) noexcept {
  if (!block) return;
  size_t index = size == 0 ? 0 : pool_class_of(size);
  if (index >= kClasses || !pool_alive) {
    ::operator delete(block);
    return;
  }
  FreeList& list = thread_pool().lists[index];
  if (list.count * (index + 1) * kStep >= kKeptBytes) {
    ::operator delete(block);
    return;
  }
  list.head = ::new (block) FreeBlock{list.head};
  ++list.count;
}
#endif

}  // namespace zoda::block_pool
