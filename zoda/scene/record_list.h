// A growable list of plain records: the scene's GPU instance records. Beside what a vector does,
// it appends a block of records as one copy into fresh storage, where a vector would first fill
// the new slots with defaults; a frame of replayed views is mostly such blocks.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace zoda::scene {

template <class R>
class RecordList {
  static_assert(std::is_trivially_copyable_v<R> && std::is_trivially_destructible_v<R>,
                "a record list holds plain records only");

 public:
  using value_type = R;

  RecordList() = default;
  RecordList(const RecordList& other) { append(other.data_, other.size_); }
  RecordList(RecordList&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  RecordList& operator=(RecordList other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  ~RecordList() {
    if (data_) std::allocator<R>().deallocate(data_, capacity_);
  }

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  R* data() { return data_; }
  const R* data() const { return data_; }
  R* begin() { return data_; }
  R* end() { return data_ + size_; }
  const R* begin() const { return data_; }
  const R* end() const { return data_ + size_; }
  R& operator[](size_t i) { return data_[i]; }
  const R& operator[](size_t i) const { return data_[i]; }
  R& back() { return data_[size_ - 1]; }
  const R& back() const { return data_[size_ - 1]; }

  // Keeps the storage.
  void clear() { size_ = 0; }
  void reserve(size_t n) {
    if (n > capacity_) regrow(n);
  }
  void push_back(const R& record) {
    if (size_ == capacity_) {
      const R copy = record;  // `record` may lie in the storage the regrowth frees
      regrow(size_ + 1);
      copy_record(data_[size_++], copy);
      return;
    }
    copy_record(data_[size_++], record);
  }
  // `count` new records at the end, left for the caller to write: answers the first.
  R* extend(size_t count) {
    if (size_ + count > capacity_) regrow(size_ + count);
    R* first = data_ + size_;
    size_ += count;
    return first;
  }
  // A record copied in 16-byte pieces, written out: a copy of a record this wide would otherwise
  // be a call to memcpy, which costs more than the copy.
  static void copy_record(R& to, const R& from) {
    if constexpr (sizeof(R) % 16 == 0) {
      std::byte* out = std::as_writable_bytes(std::span(&to, 1)).data();
      const std::byte* in = std::as_bytes(std::span(&from, 1)).data();
      [&]<size_t... I>(std::index_sequence<I...>) {
        ((std::memcpy(out + I * 16, in + I * 16, 16)), ...);
      }(std::make_index_sequence<sizeof(R) / 16>());
    } else {
      to = from;
    }
  }
  // A value-initialised record, as a vector's.
  R& emplace_back() {
    if (size_ == capacity_) regrow(size_ + 1);
    return *::new (data_ + size_++) R();
  }
  // New records are value-initialised, or copies of `fill`.
  void resize(size_t n) {
    reserve(n);
    for (; size_ < n; ++size_) ::new (data_ + size_) R();
    size_ = n;
  }
  void resize(size_t n, const R& fill) {
    const R copy = fill;  // `fill` may lie in the storage a regrowth frees
    reserve(n);
    for (; size_ < n; ++size_) ::new (data_ + size_) R(copy);
    size_ = n;
  }
  // Copies `count` records to the end as one block. They may lie in this list: its old storage is
  // freed only after they were copied.
  void append(const R* from, size_t count) {
    if (count == 0) return;
    if (size_ + count <= capacity_) {
      std::memcpy(data_ + size_, from, count * sizeof(R));
      size_ += count;
      return;
    }
    const size_t capacity = grown(size_ + count);
    R* fresh = std::allocator<R>().allocate(capacity);
    if (size_) std::memcpy(fresh, data_, size_ * sizeof(R));
    std::memcpy(fresh + size_, from, count * sizeof(R));
    release_for(fresh, capacity);
    size_ += count;
  }

 private:
  size_t grown(size_t needed) const {
    size_t capacity = capacity_ < 8 ? 16 : capacity_ * 2;
    return capacity < needed ? needed : capacity;
  }
  // Kept out of line: it is rare, and inlined into every append it would crowd the callers.
  [[gnu::noinline]] void regrow(size_t needed) {
    const size_t capacity = grown(needed);
    R* fresh = std::allocator<R>().allocate(capacity);
    if (size_) std::memcpy(fresh, data_, size_ * sizeof(R));
    release_for(fresh, capacity);
  }
  void release_for(R* fresh, size_t capacity) {
    if (data_) std::allocator<R>().deallocate(data_, capacity_);
    data_ = fresh;
    capacity_ = capacity;
  }

  R* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace zoda::scene
