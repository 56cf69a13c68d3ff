#include "terminal/page/mem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace terminal::mem {

void prefault(void* start, size_t len) {
#ifdef MADV_POPULATE_WRITE
  if (len == 0) return;
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + len + page - 1) & ~(page - 1);
  // Kernels before 5.14 refuse the advice; the pages then come one fault at a time.
  (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)start;
  (void)len;
#endif
}

void recommit(void*, size_t) {
  // Linux takes released pages back into use on the first write; nothing to announce.
}

void hand_back(void* block, size_t len) {
  // Released private anonymous pages read back as zero, so this both frees the memory and
  // clears the block. Should the kernel refuse, clear it by hand so reuse still sees zeros.
  if (::madvise(block, len, MADV_DONTNEED) != 0) std::memset(block, 0, len);
}

}  // namespace terminal::mem
