/*
 * Grows, reverses, copies and frees the single block behind a chunk list. Column positions depend
 * on the capacity, so growth moves each column separately, and `clone` reserves before it pushes
 * because pushing checks nothing.
 */
#include "terminal/screen/highlight.h"

#include <cstring>

namespace terminal::highlight {
namespace {

constexpr uint8_t chunk_list_align_log2 = 3;

}  // namespace

bool ChunkList::reserve_exact(size_t cap) {
  if (cap <= cap_) return true;
  if (cap > SIZE_MAX / bytes_per_chunk) return false;
  auto* fresh = static_cast<std::byte*>(alloc_.alloc(cap * bytes_per_chunk, chunk_list_align_log2));
  if (!fresh) return false;
  if (len_ > 0) {
    // The accessors still read the old block, so `block_` and `cap_` change only after the copy.
    // For a capacity of 16 the new columns start at bytes 0, 128, 256 and 288 of 320.
    std::memcpy(fresh, nodes(), len_ * sizeof(PageList::Node*));
    std::memcpy(fresh + cap * 8, serials(), len_ * sizeof(uint64_t));
    std::memcpy(fresh + cap * 16, starts(), len_ * sizeof(uint16_t));
    std::memcpy(fresh + cap * 18, ends(), len_ * sizeof(uint16_t));
  }
  if (block_) alloc_.free(block_, cap_ * bytes_per_chunk, chunk_list_align_log2);
  block_ = fresh;
  cap_ = cap;
  return true;
}

void ChunkList::reverse() {
  for (size_t i = 0, j = len_; i + 1 < j; ++i, --j) {
    const Chunk a = get(i);
    set(i, get(j - 1));
    set(j - 1, a);
  }
}

Result<ChunkList> ChunkList::clone(lib::Allocator alloc) const {
  ChunkList copy(alloc);
  const size_t cap = len_ + len_ / 2 + 16;
  if (!copy.reserve_exact(cap)) return Unexpected(Error::OutOfMemory);
  for (size_t i = 0; i < len_; ++i) copy.push_assume_capacity(get(i));
  return copy;
}

void ChunkList::release() {
  if (block_) alloc_.free(block_, cap_ * bytes_per_chunk, chunk_list_align_log2);
  block_ = nullptr;
  len_ = 0;
  cap_ = 0;
}

}  // namespace terminal::highlight
