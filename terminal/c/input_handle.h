// Making and freeing the small handles of the key and mouse encoders: one block from the
// caller's allocator holding the allocator itself and the C++ value.
#pragma once

#include <cstdint>
#include <new>

#include "terminal/c/sys.h"

namespace terminal::c {

inline constexpr uint8_t input_handle_align_log2 = 3;

// A new handle of type T ({allocator, value}) from `allocator` into `*out`. Out of memory
// leaves `*out` as it was.
template <class T>
dededoz_result input_handle_new(const dededoz_allocator* allocator, T** out) {
  if (!out) return DEDEDOZ_INVALID_VALUE;
  const lib::Allocator alloc = sys::adapt(allocator);
  void* block = alloc.alloc(sizeof(T), input_handle_align_log2);
  if (!block) return DEDEDOZ_OUT_OF_MEMORY;
  *out = new (block) T{alloc, {}};
  return DEDEDOZ_OK;
}

template <class T>
void input_handle_free(T* handle) {
  if (!handle) return;
  const lib::Allocator alloc = handle->alloc;
  handle->~T();
  alloc.free(handle, sizeof(T), input_handle_align_log2);
}

}  // namespace terminal::c
