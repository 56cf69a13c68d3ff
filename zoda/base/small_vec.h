// A vector that keeps its first N elements inside itself and moves to the heap only beyond
// them: the key runs and wrap points of cached lines (one inline), the paint runs of a shaped
// line (32 inline).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace zoda::small_vec {

// Keeps up to N elements in a union inside the object and moves them all to one heap block when
// more are needed. heap_ decides which storage is live: while it is null the elements sit in
// inline_ and capacity_ is ignored. Growth goes through reserve, additions through emplace_back,
// and a move through take, which expects a target without elements or heap block. Pointers to
// elements go stale when storage changes, and also when an inline vector is moved.
template <class T, size_t N>
class SmallVec {
  static_assert(N > 0);
  // Moving must not throw: take is noexcept, and reserve holds a fresh block that nothing would
  // free if a move threw halfway.
  static_assert(std::is_nothrow_move_constructible_v<T>);

 public:
  // The empty body leaves the inline room unconstructed.
  SmallVec() {}
  SmallVec(std::initializer_list<T> items) { append(items.begin(), items.end()); }
  explicit SmallVec(std::span<const T> items) { append(items.begin(), items.end()); }
  SmallVec(const SmallVec& other) { append(other.begin(), other.end()); }
  SmallVec(SmallVec&& other) noexcept { take(other); }
  SmallVec& operator=(const SmallVec& other) {
    if (this != &other) {
      // clear keeps a heap block, so the copy reuses it when it is large enough.
      clear();
      append(other.begin(), other.end());
    }
    return *this;
  }
  SmallVec& operator=(SmallVec&& other) noexcept {
    if (this != &other) {
      destroy();
      take(other);
    }
    return *this;
  }
  ~SmallVec() { destroy(); }

  T* data() { return heap_ ? heap_ : inline_data(); }
  const T* data() const { return heap_ ? heap_ : inline_data(); }
  size_t size() const { return size_; }
  size_t capacity() const { return heap_ ? capacity_ : N; }
  bool empty() const { return size_ == 0; }
  bool spilled() const { return heap_ != nullptr; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T& back() { return data()[size_ - 1]; }
  const T& back() const { return data()[size_ - 1]; }
  operator std::span<const T>() const { return {data(), size_}; }

  void reserve(size_t n) {
    if (n <= capacity()) return;
    T* fresh = std::allocator<T>().allocate(n);
    std::uninitialized_move(begin(), end(), fresh);
    std::destroy(begin(), end());
    // The old block must go before capacity_ changes, since deallocate needs the size it was
    // allocated with.
    release_heap();
    heap_ = fresh;
    capacity_ = n;
  }
  template <class... A>
  T& emplace_back(A&&... args) {
    // Capacity doubles: with N = 1 it runs 1, 2, 4, 8. It never starts from 0, because N > 0.
    if (size_ == capacity()) reserve(capacity() * 2);
    T* slot = ::new (data() + size_) T(std::forward<A>(args)...);
    // Counted only after construction, so a throwing constructor leaves no unbuilt element to
    // destroy.
    ++size_;
    return *slot;
  }
  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }
  void pop_back() { std::destroy_at(data() + --size_); }
  // Drops the elements; the storage stays.
  void clear() {
    std::destroy(begin(), end());
    size_ = 0;
  }
  void truncate(size_t n) {
    while (size_ > n) pop_back();
  }

  friend bool operator==(const SmallVec& a, const SmallVec& b) {
    if (a.size_ != b.size_) return false;
    for (size_t i = 0; i < a.size_; ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }

 private:
  T* inline_data() { return inline_; }
  const T* inline_data() const { return inline_; }
  template <class It>
  void append(It first, It last) {
    // Reserves the exact total, so three items with N = 1 get room for 3, not 4.
    reserve(size_ + static_cast<size_t>(last - first));
    for (; first != last; ++first) emplace_back(*first);
  }
  void release_heap() {
    if (heap_) std::allocator<T>().deallocate(heap_, capacity_);
    heap_ = nullptr;
  }
  void destroy() {
    clear();
    release_heap();
  }
  void take(SmallVec& other) noexcept {
    if (other.heap_) {
      // The heap block changes owner without touching an element, and other falls back to its
      // empty inline room.
      heap_ = std::exchange(other.heap_, nullptr);
      capacity_ = other.capacity_;
      size_ = std::exchange(other.size_, 0);
      return;
    }
    std::uninitialized_move(other.begin(), other.end(), inline_data());
    size_ = other.size_;
    // Moved-from elements still need their destructors run.
    other.clear();
  }

  // Raw room for N elements: constructed and destroyed by hand.
  union {
    T inline_[N];
  };
  T* heap_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace zoda::small_vec

namespace zoda {
using small_vec::SmallVec;
}
