#include "terminal/mem.h"

#include <cstring>
#include <sys/mman.h>

namespace terminal::mem {

void recommit(void*, size_t) {
  // Linux takes released pages back into use on the first write; nothing to announce.
}

void hand_back(void* block, size_t len) {
  // Released private anonymous pages read back as zero, so this both frees the memory and
  // clears the block. Should the kernel refuse, clear it by hand so reuse still sees zeros.
  if (::madvise(block, len, MADV_DONTNEED) != 0) std::memset(block, 0, len);
}

}  // namespace terminal::mem
