#pragma once
// A ring of plain values over one storage block: appended at `next_free`, dropped from
// `oldest`. Capacity changes only when asked for, to exactly the size asked, so a window
// that streams pages through it keeps its memory near what one or two pages need.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "terminal/lib/allocator.h"
#include "terminal/search/array.h"

namespace terminal::search {

template <class T>
class CircBuf {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  // The content from a start offset on, as at most two contiguous pieces.
  struct Pieces {
    std::span<T> a;
    std::span<T> b;
  };

  CircBuf() = default;
  explicit CircBuf(lib::Allocator alloc) : alloc_(alloc) {}
  CircBuf(const CircBuf&) = delete;
  CircBuf& operator=(const CircBuf&) = delete;
  CircBuf(CircBuf&& o) noexcept { *this = std::move(o); }
  CircBuf& operator=(CircBuf&& o) noexcept {
    if (this != &o) {
      release();
      alloc_ = o.alloc_;
      storage_ = std::exchange(o.storage_, nullptr);
      cap_ = std::exchange(o.cap_, 0);
      next_free_ = std::exchange(o.next_free_, 0);
      oldest_ = std::exchange(o.oldest_, 0);
      is_full_ = std::exchange(o.is_full_, false);
    }
    return *this;
  }
  ~CircBuf() { release(); }

  size_t capacity() const { return cap_; }
  bool full() const { return is_full_ || cap_ == 0; }
  size_t size() const {
    if (is_full_) return cap_;
    if (cap_ == 0) return 0;
    return (next_free_ + cap_ - oldest_) % cap_;
  }
  // The i-th element counted from the oldest.
  T& at(size_t i) { return storage_[(oldest_ + i) % cap_]; }
  const T& at(size_t i) const { return storage_[(oldest_ + i) % cap_]; }
  T& newest() { return at(size() - 1); }

  // Makes room for `n` more elements: when the free room is smaller, the content is rotated
  // to the start and the storage resized to exactly the length plus `n`, the new room zeroed.
  bool ensure_unused_exact(size_t n) {
    const size_t len = size();
    if (cap_ - len >= n) return true;
    if (len + n < len) return false;
    const size_t cap = len + n;
    T* fresh = alloc_array<T>(alloc_, cap);
    if (!fresh) return false;
    const Pieces p = pieces(0);
    if (!p.a.empty()) std::memcpy(static_cast<void*>(fresh), p.a.data(), p.a.size_bytes());
    if (!p.b.empty()) std::memcpy(static_cast<void*>(fresh + p.a.size()), p.b.data(), p.b.size_bytes());
    std::memset(static_cast<void*>(fresh + len), 0, (cap - len) * sizeof(T));
    free_array(alloc_, storage_, cap_);
    storage_ = fresh;
    cap_ = cap;
    oldest_ = 0;
    next_free_ = len % cap;
    is_full_ = len == cap;
    return true;
  }

  // Appends `n` elements; the room was made first.
  void append_assume_capacity(const T* src, size_t n) {
    while (n > 0) {
      const size_t run = std::min(n, cap_ - next_free_);
      std::memcpy(static_cast<void*>(storage_ + next_free_), src, run * sizeof(T));
      src += run;
      n -= run;
      next_free_ = (next_free_ + run) % cap_;
      if (run > 0 && next_free_ == oldest_) is_full_ = true;
    }
  }
  void push_assume_capacity(const T& v) { append_assume_capacity(&v, 1); }

  // Drops the `n` oldest elements, overwriting them with zero bytes.
  void delete_oldest(size_t n) {
    const size_t len = size();
    if (n > len) n = len;
    for (size_t left = n; left > 0;) {
      const size_t run = std::min(left, cap_ - oldest_);
      std::memset(static_cast<void*>(storage_ + oldest_), 0, run * sizeof(T));
      oldest_ = (oldest_ + run) % cap_;
      left -= run;
    }
    if (n > 0) is_full_ = false;
  }

  void clear() {
    next_free_ = 0;
    oldest_ = 0;
    is_full_ = false;
  }

  Pieces pieces(size_t start) {
    const size_t len = size();
    if (start >= len) return {};
    const size_t begin = (oldest_ + start) % cap_;
    const size_t count = len - start;
    const size_t first = std::min(count, cap_ - begin);
    return {std::span<T>(storage_ + begin, first), std::span<T>(storage_, count - first)};
  }

  void release() {
    free_array(alloc_, storage_, cap_);
    storage_ = nullptr;
    cap_ = 0;
    clear();
  }

 private:
  lib::Allocator alloc_{};
  T* storage_ = nullptr;
  size_t cap_ = 0;
  size_t next_free_ = 0;
  size_t oldest_ = 0;
  bool is_full_ = false;
};

}  // namespace terminal::search
