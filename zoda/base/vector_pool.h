// Emptied vectors kept with their storage for the next list of the same element type. Lists
// that are made and dropped by the thousand per frame (an element's listener lists, drained at
// paint and dropped with the frame) then reuse last frame's storage instead of allocating. Each
// thread keeps its own vectors; include it from .cpp files only.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace zoda::vector_pool {

template <class T>
class VectorPool {
 public:
  // Gives an empty list without storage a kept vector's storage, when one is kept.
  static void reuse_storage(std::vector<T>& list) {
    if (list.capacity() != 0) return;
    std::vector<std::vector<T>>* kept = thread_kept();
    if (!kept || kept->empty()) return;
    list.swap(kept->back());
    kept->pop_back();
  }

  // Empties the list and keeps its storage, up to a bound; the list is then empty.
  static void recycle(std::vector<T>& list) {
    list.clear();
    if (list.capacity() == 0 || list.capacity() > kLargestKept) return;
    std::vector<std::vector<T>>* kept = thread_kept();
    if (!kept || kept->size() >= kKeptLists) return;
    kept->emplace_back().swap(list);
  }

 private:
  // Lists enough for every element of a large window; a list grown longer than a few entries is
  // rare and goes back to the heap.
  static constexpr size_t kKeptLists = 16384;
  static constexpr size_t kLargestKept = 8;

  struct Kept {
    std::vector<std::vector<T>> lists;
    ~Kept() { gone() = true; }
  };
  // Set once the thread's lists are destroyed as the thread ends: lists dropped after that (by
  // objects destroyed later) go back to the heap. A plain flag outlives every destructor.
  static bool& gone() {
    thread_local bool flag = false;
    return flag;
  }
  // The thread's kept lists, or null after they were destroyed.
  static std::vector<std::vector<T>>* thread_kept() {
    if (gone()) return nullptr;
    thread_local Kept kept;
    return &kept.lists;
  }
};

}  // namespace zoda::vector_pool

namespace zoda {
using vector_pool::VectorPool;
}  // namespace zoda
