#pragma once
// A page allocator that runs out of memory on cue: after `allow` more blocks it refuses the
// next `refuse` requests (all of them when negative), then hands out blocks again. Blocks come
// from the library's page allocator; `made` counts the blocks handed out.
#include <cstdint>

#include "terminal/lib/allocator.h"

namespace terminal_test {

struct FailingPages {
  int64_t allow = -1;  // negative: never refuse
  int64_t refuse = -1;
  uint64_t made = 0;

  terminal::lib::Allocator allocator() { return {this, &vtable}; }

 private:
  static terminal::lib::Allocator base() { return terminal::lib::page_allocator(); }
  static void* alloc(void* ctx, size_t len, uint8_t align, uintptr_t) {
    auto* self = static_cast<FailingPages*>(ctx);
    if (self->allow == 0 && self->refuse != 0) {
      if (self->refuse > 0) --self->refuse;
      return nullptr;
    }
    if (self->allow > 0) --self->allow;
    void* block = base().alloc(len, align);
    if (block) ++self->made;
    return block;
  }
  static bool resize(void*, void* block, size_t len, uint8_t align, size_t new_len, uintptr_t) {
    return base().resize(block, len, align, new_len);
  }
  static void* remap(void*, void* block, size_t len, uint8_t align, size_t new_len, uintptr_t) {
    return base().remap(block, len, align, new_len);
  }
  static void free(void*, void* block, size_t len, uint8_t align, uintptr_t) { base().free(block, len, align); }
  static constexpr terminal::lib::Allocator::VTable vtable{alloc, resize, remap, free};
};

}  // namespace terminal_test
