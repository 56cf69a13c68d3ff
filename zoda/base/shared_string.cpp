/*
 * Allocates and frees the storage of texts too long to sit inline: a single block for assigned
 * text, a shared buffer for appended text. Each text using such storage holds one count in it.
 */
#include "zoda/base/shared_string.h"

#include <memory>
#include <new>

namespace zoda::shared_string {

void SharedString::assign(std::string_view text) {
  if (text.size() <= kInline) {
    set_inline(text);
    return;
  }
  // The header's size keeps the bytes after it at its alignment.
  static_assert(sizeof(HeapBlock) == alignof(HeapBlock));
  auto* b = new (::operator new(sizeof(HeapBlock) + text.size())) HeapBlock{1};
  std::memcpy(b->bytes(), text.data(), text.size());
  set_external(reinterpret_cast<const char*>(b), text.size(), Kind::Heap);
}

SharedString SharedString::appended(std::string_view tail) const {
  const size_t length = size();
  if (tail.empty()) return *this;
  const size_t total = length + tail.size();
  SharedString out;
  if (total <= kInline) {
    std::memcpy(out.raw_, data(), length);
    std::memcpy(out.raw_ + length, tail.data(), tail.size());
    out.raw_[kSizeByte] = static_cast<char>(total);
    out.raw_[kKindByte] = static_cast<char>(Kind::Inline);
    return out;
  }
  GrowingBlock* b = kind() == Kind::Growing ? growing() : nullptr;
  // The claim holds only while `used` equals this text's length: with used 30 and capacity 60,
  // appending 5 moves used to 35, and a second append to the same text finds 35 and copies.
  size_t expected = length;
  // Only the append that claims the bytes right after this text may write them.
  if (b && total <= b->capacity &&
      __atomic_compare_exchange_n(&b->used, &expected, total, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
    std::memcpy(b->bytes + length, tail.data(), tail.size());
    // Relaxed suffices, since this text's own count keeps the buffer alive meanwhile.
    __atomic_fetch_add(&b->count, 1, __ATOMIC_RELAXED);
  } else {
    const size_t capacity = total * 2;
    // The unique_ptr frees the bytes if allocating the GrowingBlock throws.
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    b = new GrowingBlock{1, total, capacity, bytes.release()};
    std::memcpy(b->bytes, data(), length);
    std::memcpy(b->bytes + length, tail.data(), tail.size());
  }
  out.set_growing(b, total);
  return out;
}

void SharedString::free_block() {
  if (kind() == Kind::Growing) {
    delete[] growing()->bytes;
    delete growing();
  } else {
    // Header and bytes are one raw allocation, so the header is destroyed by hand before the
    // memory is returned.
    HeapBlock* b = block();
    b->~HeapBlock();
    ::operator delete(b);
  }
}

}  // namespace zoda::shared_string
