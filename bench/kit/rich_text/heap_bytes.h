// Bytes the heap of this benchmark program gains while a count runs, counted by its operator new
// and delete. Outside a count they only pass allocations through, so the timed benchmarks pay
// nothing for it. A block freed during a count that was allocated before it is subtracted too:
// count around work that frees only what it allocated.
#pragma once

#include <cstdint>

class HeapCount {
 public:
  HeapCount();
  ~HeapCount();
  HeapCount(const HeapCount&) = delete;
  HeapCount& operator=(const HeapCount&) = delete;
  int64_t bytes() const;
};
