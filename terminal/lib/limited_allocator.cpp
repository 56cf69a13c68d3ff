/*
 * Checks the requested length against the limit, then forwards the call to the wrapped allocator
 * with that allocator's own context. The context received here is the `LimitedAllocator` itself.
 */
#include "terminal/lib/limited_allocator.h"

namespace terminal::lib {
namespace {

// True when the request may go on; an outsized one is refused and remembered.
bool within(void* ctx, size_t len) {
  auto* self = static_cast<LimitedAllocator*>(ctx);
  if (len <= self->limit) return true;
  // Nothing here clears the flag, so it still tells of a refusal after later requests succeed.
  self->exceeded = true;
  return false;
}

void* limited_alloc(void* ctx, size_t len, uint8_t align_log2, uintptr_t ret) {
  if (!within(ctx, len)) return nullptr;
  const Allocator& inner = static_cast<LimitedAllocator*>(ctx)->inner;
  // Goes through the vtable directly because `Allocator::alloc` would replace `ret` with 0.
  return inner.vtable->alloc(inner.ctx, len, align_log2, ret);
}

bool limited_resize(void* ctx, void* block, size_t len, uint8_t align_log2, size_t new_len, uintptr_t ret) {
  // The whole new size counts, not the growth: under a limit of 100, going from 90 to 110 is
  // refused.
  if (!within(ctx, new_len)) return false;
  const Allocator& inner = static_cast<LimitedAllocator*>(ctx)->inner;
  return inner.vtable->resize(inner.ctx, block, len, align_log2, new_len, ret);
}

void* limited_remap(void* ctx, void* block, size_t len, uint8_t align_log2, size_t new_len, uintptr_t ret) {
  if (!within(ctx, new_len)) return nullptr;
  const Allocator& inner = static_cast<LimitedAllocator*>(ctx)->inner;
  return inner.vtable->remap(inner.ctx, block, len, align_log2, new_len, ret);
}

void limited_free(void* ctx, void* block, size_t len, uint8_t align_log2, uintptr_t ret) {
  const Allocator& inner = static_cast<LimitedAllocator*>(ctx)->inner;
  inner.vtable->free(inner.ctx, block, len, align_log2, ret);
}

}  // namespace

const Allocator::VTable LimitedAllocator::vtable{limited_alloc, limited_resize, limited_remap, limited_free};

}  // namespace terminal::lib
