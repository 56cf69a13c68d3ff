#include "terminal/page/mem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

Backing::Backing(const void* start, size_t len) {
  page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  first_ = reinterpret_cast<uintptr_t>(start) & ~(page_ - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + len + page_ - 1) & ~(page_ - 1);
  pages_ = (end - first_) / page_;
  known_ = len != 0 && pages_ <= max_pages && ::mincore(reinterpret_cast<void*>(first_), end - first_, flags_) == 0;
}

bool Backing::any(const void* start, size_t len) const {
  if (!known_) return true;
  if (len == 0) return false;
  const uintptr_t at = reinterpret_cast<uintptr_t>(start);
  const size_t from = (at - first_) / page_;
  const size_t to = std::min(pages_, (at + len - 1 - first_) / page_ + 1);
  for (size_t i = from; i < to; ++i) {
    if (flags_[i] & 1) return true;
  }
  return false;
}

void clear_backed(void* start, size_t len) {
  const Backing backing(start, len);
  auto* at = static_cast<std::byte*>(start);
  for (size_t left = len; left > 0;) {
    const size_t n = backing.stretch(at, left);
    if (backing.any(at, n)) std::memset(at, 0, n);
    at += n;
    left -= n;
  }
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
