#include "support/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace support::memory {

void prefer_huge_pages(void* data, size_t size) {
  if (size < huge_page_threshold) return;
  static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Rounded out to whole pages: a large block from the allocator is a mapping of its own, which
  // the advice then covers without splitting it.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size + page - 1) & ~(page - 1);
  (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace support::memory
