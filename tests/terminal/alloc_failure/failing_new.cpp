// The failing operator new of this executable: every form of new and delete, so that the
// sanitizer sees blocks freed the way they were made.
#include "tests/terminal/alloc_failure/failing_new.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
// Makes one chosen allocation of the calling thread fail. A test calls arm, runs its code, then
// disarm, all on one thread, because the countdown and the failure flag are thread-local. The
// forms of new go through alloc_block, and the throwing ones turn its null into bad_alloc. Blocks
// come from malloc or aligned_alloc, so free suits each form of delete.
thread_local int64_t allocations_before_failure = -1;  // -1: never fail
thread_local bool failure_made = false;

void* alloc_block(std::size_t size, std::size_t align) {
  // The counter returns to -1 before the failure is reported, so allocations made while it is
  // handled succeed. After arm(2), two calls count down to 0 and the third fails.
  if (allocations_before_failure == 0) {
    allocations_before_failure = -1;
    failure_made = true;
    return nullptr;
  }
  if (allocations_before_failure > 0) --allocations_before_failure;
  // malloc(0) may return null, which would pass for a failure.
  if (size == 0) size = 1;
  if (align <= alignof(std::max_align_t)) return std::malloc(size);
  // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
  return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void* alloc_or_throw(std::size_t size, std::size_t align) {
  if (void* block = alloc_block(size, align)) return block;
  throw std::bad_alloc();
}

}  // namespace

// Alignment 0 selects the malloc branch.
void* operator new(std::size_t size) { return alloc_or_throw(size, 0); }
void* operator new[](std::size_t size) { return alloc_or_throw(size, 0); }
void* operator new(std::size_t size, std::align_val_t align) { return alloc_or_throw(size, static_cast<std::size_t>(align)); }
void* operator new[](std::size_t size, std::align_val_t align) { return alloc_or_throw(size, static_cast<std::size_t>(align)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return alloc_block(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return alloc_block(size, 0); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return alloc_block(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return alloc_block(size, static_cast<std::size_t>(align));
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace terminal_test_alloc {

void arm(int64_t n) {
  failure_made = false;
  allocations_before_failure = n;
}

bool disarm() {
  allocations_before_failure = -1;
  return failure_made;
}

}  // namespace terminal_test_alloc
