// Making and freeing the small handles of the key and mouse encoders: one block from the
// caller's allocator holding the allocator itself and the C++ value.
#pragma once

#include <cstdint>
#include <new>

#include "terminal/c/sys.h"

namespace terminal::c {

inline constexpr uint8_t input_handle_align_log2 = 3;

// A handle of type T ({allocator, value}) from `allocator`, or null when it has no memory.
template <class T>
T* input_handle_new(const dededoz_allocator* allocator) {
  const lib::Allocator alloc = sys::adapt(allocator);
  void* block = alloc.alloc(sizeof(T), input_handle_align_log2);
  if (!block) return nullptr;
  return new (block) T{alloc, {}};
}

template <class T>
void input_handle_free(T* handle) {
  if (!handle) return;
  const lib::Allocator alloc = handle->alloc;
  handle->~T();
  alloc.free(handle, sizeof(T), input_handle_align_log2);
}

}  // namespace terminal::c
