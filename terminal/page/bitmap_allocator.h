#pragma once
// A chunk allocator inside a page block: one bit per chunk (set = in use) in 64-bit words,
// then the chunks. Everything is addressed by offsets from the block's start.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "terminal/error.h"

namespace terminal::bitmap_allocator {

// Finds `n` contiguous clear bits, sets them and returns the index of the first. Runs of up
// to 64 bits stay inside one word; longer runs start in the free high bits of a word, cover
// whole free words and end in the free low bits of a following word.
std::optional<uint32_t> find_free_chunks(uint64_t* words, uint32_t word_count, uint32_t n);

// Sizes are 64-bit so that layouts too large for a page can be measured and refused.
struct Layout {
  uint64_t total_size = 0;
  uint64_t bitmap_start = 0;  // relative to the allocator's start
  uint64_t chunks_start = 0;
  uint64_t word_count = 0;
};

constexpr Layout layout(uint64_t bytes, uint32_t chunk_size) {
  uint64_t chunks = (bytes + chunk_size - 1) / chunk_size;
  chunks = (chunks + 63) & ~uint64_t{63};
  Layout l;
  l.word_count = chunks / 64;
  l.bitmap_start = 0;
  l.chunks_start = l.word_count * 8;
  l.total_size = l.chunks_start + chunks * chunk_size;
  return l;
}

template <uint32_t ChunkSize>
struct BitmapAllocator {
  static constexpr uint32_t chunk_size = ChunkSize;

  uint32_t bitmap = 0;  // offset of the bitmap in the block
  uint32_t chunks = 0;  // offset of chunk 0 in the block
  uint32_t word_count = 0;
  uint32_t hint = 0;  // the lowest word that may hold a free bit

  static BitmapAllocator init(uint32_t start, const Layout& l) {
    return BitmapAllocator{static_cast<uint32_t>(start + l.bitmap_start), static_cast<uint32_t>(start + l.chunks_start),
                           static_cast<uint32_t>(l.word_count), 0};
  }

  uint32_t chunk_count() const { return word_count * 64; }

  uint64_t* words(std::byte* base) const { return reinterpret_cast<uint64_t*>(base + bitmap); }
  const uint64_t* words(const std::byte* base) const { return reinterpret_cast<const uint64_t*>(base + bitmap); }

  // Offset of `count` contiguous free chunks, now in use.
  Result<uint32_t> alloc(std::byte* base, uint32_t count) {
    uint64_t* w = words(base);
    if (hint >= word_count) return Unexpected(Error::OutOfMemory);
    if (const uint32_t bit = static_cast<uint32_t>(std::countr_one(w[hint])); count == 1 && bit < 64) {
      // The common case: the lowest free chunk, in the word the hint names.
      w[hint] |= uint64_t{1} << bit;
      const uint32_t chunk = hint * 64 + bit;
      while (hint < word_count && w[hint] == ~uint64_t{0}) ++hint;
      return chunks + chunk * ChunkSize;
    }
    std::optional<uint32_t> idx = find_free_chunks(w + hint, word_count - hint, count);
    if (!idx) return Unexpected(Error::OutOfMemory);
    uint32_t chunk = *idx + hint * 64;
    while (hint < word_count && w[hint] == ~uint64_t{0}) ++hint;
    return chunks + chunk * ChunkSize;
  }

  // Releases the chunks covering `bytes` bytes from `offset`.
  void free(std::byte* base, uint32_t offset, uint64_t bytes) {
    if (bytes == 0) return;
    uint64_t* w = words(base);
    uint32_t first = (offset - chunks) / ChunkSize;
    uint64_t n = (bytes + ChunkSize - 1) / ChunkSize;
    for (uint64_t i = first; i < first + n; ++i) w[i / 64] &= ~(uint64_t{1} << (i % 64));
    if (first / 64 < hint) hint = first / 64;
  }

  bool is_allocated(const std::byte* base, uint32_t chunk) const {
    return (words(base)[chunk / 64] >> (chunk % 64)) & 1;
  }

  // Chunk index of an offset inside the chunk area, or none.
  std::optional<uint32_t> chunk_index(uint32_t offset) const {
    if (offset < chunks || (offset - chunks) % ChunkSize != 0) return std::nullopt;
    uint32_t idx = (offset - chunks) / ChunkSize;
    if (idx >= chunk_count()) return std::nullopt;
    return idx;
  }
};

}  // namespace terminal::bitmap_allocator
