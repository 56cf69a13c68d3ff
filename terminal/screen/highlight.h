#pragma once
// A run of cells to highlight, such as a search match: the pages it touches, top first, each
// with the rows it covers there, and the columns of its first and last cell. Reading order
// runs from (`first_col`, first chunk's `row_start`) to (`last_col`, last chunk's
// `row_end` − 1). The chunk list is stored column by column (all nodes, all serials, all
// start rows, all end rows) in one block from the owner's allocator.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "terminal/error.h"
#include "terminal/lib/allocator.h"
#include "terminal/page/page_list.h"

namespace terminal::highlight {

static_assert(sizeof(PageList::Node*) == 8, "the chunk columns are laid out for 64-bit addresses");

struct Chunk {
  PageList::Node* node = nullptr;
  uint64_t serial = 0;  // the node's serial when its text was read
  uint16_t row_start = 0;
  uint16_t row_end = 0;  // one past the last row
};

class ChunkList {
 public:
  ChunkList() = default;
  explicit ChunkList(lib::Allocator alloc) : alloc_(alloc) {}
  ChunkList(const ChunkList&) = delete;
  ChunkList& operator=(const ChunkList&) = delete;
  ChunkList(ChunkList&& o) noexcept
      : alloc_(o.alloc_), block_(std::exchange(o.block_, nullptr)), len_(std::exchange(o.len_, 0)),
        cap_(std::exchange(o.cap_, 0)) {}
  ChunkList& operator=(ChunkList&& o) noexcept {
    if (this != &o) {
      release();
      alloc_ = o.alloc_;
      block_ = std::exchange(o.block_, nullptr);
      len_ = std::exchange(o.len_, 0);
      cap_ = std::exchange(o.cap_, 0);
    }
    return *this;
  }
  ~ChunkList() { release(); }

  size_t size() const { return len_; }
  size_t capacity() const { return cap_; }
  Chunk get(size_t i) const { return {nodes()[i], serials()[i], starts()[i], ends()[i]}; }
  void set(size_t i, const Chunk& c) {
    nodes()[i] = c.node;
    serials()[i] = c.serial;
    starts()[i] = c.row_start;
    ends()[i] = c.row_end;
  }
  Chunk front() const { return get(0); }
  Chunk back() const { return get(len_ - 1); }

  // Capacity of exactly `cap` when below it; false (unchanged) without memory.
  bool reserve_exact(size_t cap);
  void push_assume_capacity(const Chunk& c) { set(len_++, c); }
  void clear() { len_ = 0; }
  void reverse();
  // An owned copy with room for len + len / 2 + 16 chunks.
  Result<ChunkList> clone(lib::Allocator alloc) const;
  void release();

 private:
  static constexpr size_t bytes_per_chunk = sizeof(PageList::Node*) + sizeof(uint64_t) + 2 * sizeof(uint16_t);
  PageList::Node** nodes() const { return reinterpret_cast<PageList::Node**>(block_); }
  uint64_t* serials() const { return reinterpret_cast<uint64_t*>(block_ + cap_ * sizeof(PageList::Node*)); }
  uint16_t* starts() const { return reinterpret_cast<uint16_t*>(block_ + cap_ * 16); }
  uint16_t* ends() const { return reinterpret_cast<uint16_t*>(block_ + cap_ * 18); }

  lib::Allocator alloc_{};
  std::byte* block_ = nullptr;
  size_t len_ = 0;
  size_t cap_ = 0;
};

struct Flattened {
  ChunkList chunks;
  uint16_t first_col = 0;
  uint16_t last_col = 0;

  // An owned copy (its chunk list from `alloc`).
  Result<Flattened> clone(lib::Allocator alloc) const {
    auto chunks_copy = chunks.clone(alloc);
    if (!chunks_copy) return Unexpected(chunks_copy.error());
    return Flattened{std::move(*chunks_copy), first_col, last_col};
  }
  // The match's first and last cell as pins.
  PageList::Pin start_pin() const {
    const Chunk c = chunks.front();
    return PageList::Pin{c.node, c.row_start, first_col};
  }
  PageList::Pin end_pin() const {
    const Chunk c = chunks.back();
    return PageList::Pin{c.node, static_cast<uint16_t>(c.row_end - 1), last_col};
  }
};

}  // namespace terminal::highlight
