#pragma once
// Growable storage for the search: every block comes from the allocator the search was made
// with, and growth reports failure instead of throwing, so a search that runs out of memory
// degrades (logs, keeps what it has) rather than taking the terminal down.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "terminal/lib/allocator.h"

namespace terminal::search {

constexpr uint8_t align_log2_of(size_t align) {
  uint8_t log2 = 0;
  while ((size_t{1} << log2) < align) ++log2;
  return log2;
}

template <class T>
T* alloc_array(lib::Allocator alloc, size_t n) {
  if (n == 0) return nullptr;
  if (n > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(alloc.alloc(n * sizeof(T), align_log2_of(alignof(T))));
}

template <class T>
void free_array(lib::Allocator alloc, T* ptr, size_t n) {
  if (ptr) alloc.free(ptr, n * sizeof(T), align_log2_of(alignof(T)));
}

// A growable array of movable values. Capacity changes only through `reserve_exact`,
// `grow_for_one` and `shrink_exact`, so the growth rules of the callers are what they say.
template <class T>
class Array {
  static_assert(std::is_nothrow_move_constructible_v<T>);

 public:
  Array() = default;
  explicit Array(lib::Allocator alloc) : alloc_(alloc) {}
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  Array(Array&& o) noexcept
      : alloc_(o.alloc_), data_(std::exchange(o.data_, nullptr)), len_(std::exchange(o.len_, 0)),
        cap_(std::exchange(o.cap_, 0)) {}
  Array& operator=(Array&& o) noexcept {
    if (this != &o) {
      release();
      alloc_ = o.alloc_;
      data_ = std::exchange(o.data_, nullptr);
      len_ = std::exchange(o.len_, 0);
      cap_ = std::exchange(o.cap_, 0);
    }
    return *this;
  }
  ~Array() { release(); }

  lib::Allocator allocator() const { return alloc_; }
  size_t size() const { return len_; }
  size_t capacity() const { return cap_; }
  bool empty() const { return len_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + len_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + len_; }
  T& back() { return data_[len_ - 1]; }

  // Capacity of exactly `cap` when it is below; false (nothing changed) without memory.
  bool reserve_exact(size_t cap) {
    if (cap <= cap_) return true;
    return move_to(cap);
  }
  // Room for one more: grows to m + m / 2 + extra entries, m being the length plus one.
  bool grow_for_one(size_t extra) {
    if (len_ < cap_) return true;
    const size_t m = len_ + 1;
    const size_t want = m + m / 2 + extra;
    return move_to(want < m ? SIZE_MAX / sizeof(T) : want);
  }
  // Cuts the capacity to exactly `cap` (at least the length); false when the smaller block
  // could not be had (the array keeps its block then).
  bool shrink_exact(size_t cap) {
    if (cap < len_) cap = len_;
    if (cap >= cap_) return true;
    if (cap == 0) {
      free_array(alloc_, data_, cap_);
      data_ = nullptr;
      cap_ = 0;
      return true;
    }
    return move_to(cap);
  }

  // The caller made room first.
  void push_assume_capacity(T&& v) { new (data_ + len_++) T(std::move(v)); }
  void push_assume_capacity(const T& v) { new (data_ + len_++) T(v); }
  bool push(T&& v) {
    if (!grow_for_one(0)) return false;
    push_assume_capacity(std::move(v));
    return true;
  }
  bool push(const T& v) {
    if (!grow_for_one(0)) return false;
    push_assume_capacity(v);
    return true;
  }
  // Room for `n` more, growing by at least half again so that appending stays linear.
  bool reserve_additional(size_t n) {
    if (n <= cap_ - len_) return true;
    if (len_ + n < len_) return false;
    size_t want = cap_ + cap_ / 2 + 64;
    if (want < len_ + n) want = len_ + n;
    return move_to(want);
  }
  // Appends copies of `n` plain values.
  bool append(const T* src, size_t n) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (n == 0) return true;
    if (!reserve_additional(n)) return false;
    std::memcpy(static_cast<void*>(data_ + len_), src, n * sizeof(T));
    len_ += n;
    return true;
  }

  // Destroys the element at `i` and closes the gap.
  void remove_at(size_t i) {
    data_[i].~T();
    for (size_t j = i; j + 1 < len_; ++j) {
      new (data_ + j) T(std::move(data_[j + 1]));
      data_[j + 1].~T();
    }
    --len_;
  }
  // Moves `n` elements of `src` in front of the current ones; false without memory (both
  // arrays unchanged then).
  bool prepend_moved(Array& src) {
    const size_t n = src.len_;
    if (n == 0) return true;
    if (len_ + n > cap_ && !move_to(len_ + n)) return false;
    for (size_t j = len_; j-- > 0;) {
      new (data_ + j + n) T(std::move(data_[j]));
      data_[j].~T();
    }
    for (size_t j = 0; j < n; ++j) {
      new (data_ + j) T(std::move(src.data_[j]));
      src.data_[j].~T();
    }
    len_ += n;
    src.len_ = 0;
    return true;
  }
  void reverse() {
    for (size_t i = 0, j = len_; i + 1 < j; ++i, --j) std::swap(data_[i], data_[j - 1]);
  }
  // Sets the length of an array of plain values within its capacity; new entries are whatever
  // the storage holds.
  void set_len_trivial(size_t n) {
    static_assert(std::is_trivially_copyable_v<T>);
    len_ = n <= cap_ ? n : cap_;
  }
  void truncate(size_t n) {
    while (len_ > n) data_[--len_].~T();
  }
  void clear() { truncate(0); }
  // Hands the block over to the caller, who frees it with `free_array(allocator(), ptr, cap)`.
  T* detach(size_t& len, size_t& cap) {
    static_assert(std::is_trivially_copyable_v<T>);
    len = std::exchange(len_, 0);
    cap = std::exchange(cap_, 0);
    return std::exchange(data_, nullptr);
  }
  void release() {
    clear();
    free_array(alloc_, data_, cap_);
    data_ = nullptr;
    cap_ = 0;
  }

 private:
  bool move_to(size_t cap) {
    T* fresh = alloc_array<T>(alloc_, cap);
    if (!fresh) return false;
    for (size_t i = 0; i < len_; ++i) {
      new (fresh + i) T(std::move(data_[i]));
      data_[i].~T();
    }
    free_array(alloc_, data_, cap_);
    data_ = fresh;
    cap_ = cap;
    return true;
  }

  lib::Allocator alloc_{};
  T* data_ = nullptr;
  size_t len_ = 0;
  size_t cap_ = 0;
};

}  // namespace terminal::search
