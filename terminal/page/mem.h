#pragma once
// Advice to the kernel about page blocks: ranges about to be written, and blocks that the page
// pool keeps for reuse; and which parts of a block have memory behind them at all.
#include <cstddef>
#include <cstdint>

namespace terminal::mem {

// Backs a range of fresh memory that is about to be written, in one call instead of one page
// fault per page. Only advice: nothing happens where the kernel cannot do it.
void prefault(void* start, size_t len);

// A block handed back earlier is about to be used again.
void recommit(void* block, size_t len);

// Gives a block's memory back to the kernel while keeping the mapping for reuse. Afterwards
// the block reads as zero. The block must be page-aligned private anonymous memory.
void hand_back(void* block, size_t len);

// Which pages of a range have memory behind them. A page without any reads as zero, and
// reading it would back it on kernels that map no shared zero page: callers skip such pages
// instead of reading or clearing them.
class Backing {
 public:
  // Pages of a range longer than this, or any range the kernel cannot tell about, all count
  // as backed.
  static constexpr size_t max_pages = 128;

  Backing(const void* start, size_t len);
  // Whether any page holding a byte of [start, start + len), inside the range asked about,
  // has memory behind it.
  bool any(const void* start, size_t len) const;
  // How many of `count` values from `at` lie in the page holding `at`; at least one.
  template <class T>
  size_t stretch(const T* at, size_t count) const {
    const uintptr_t from = reinterpret_cast<uintptr_t>(at);
    const size_t room = ((from | (page_ - 1)) + 1 - from) / sizeof(T);
    return room == 0 ? 1 : (count < room ? count : room);
  }

 private:
  uintptr_t first_ = 0;  // the page holding the range's start
  size_t page_ = 1;
  size_t pages_ = 0;
  bool known_ = false;
  unsigned char flags_[max_pages] = {};
};

// Makes a range read as zero without backing what has no memory behind it.
void clear_backed(void* start, size_t len);

}  // namespace terminal::mem
