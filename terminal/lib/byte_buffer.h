// A growable run of bytes on the C heap whose growth can fail without throwing: callers turn a
// failed growth into their own degraded state instead of aborting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace terminal {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&& o) noexcept { swap(o); }
  ByteBuffer& operator=(ByteBuffer&& o) noexcept {
    ByteBuffer dead;
    swap(o);
    o.swap(dead);
    return *this;
  }
  ~ByteBuffer() { release(); }

  // Room for `wanted` bytes in all; false when there is no memory (nothing changes then).
  // Growth ahead of need stops at `ceiling`, so a buffer bounded by a limit never holds more.
  bool reserve(size_t wanted, size_t ceiling = SIZE_MAX);
  // False when the buffer could not grow (nothing is appended then).
  bool append(std::span<const uint8_t> bytes, size_t ceiling = SIZE_MAX);
  bool push(uint8_t byte) { return append({&byte, 1}); }
  void clear() { len_ = 0; }
  // Keeps the first `len` bytes (bytes rewritten in place through `data()`, say).
  void shrink_to(size_t len) {
    if (len < len_) len_ = len;
  }
  // Sets the length to `len`; new bytes are left as they were (the caller writes them). False
  // when there is no memory (nothing changes then).
  bool resize(size_t len, size_t ceiling = SIZE_MAX);
  // Gives back the room past the length; false when the memory could not be moved.
  bool shrink_to_fit();
  // Frees the memory.
  void release();
  // A buffer owning `len` bytes at `data`, a block from the C heap (malloc or realloc).
  static ByteBuffer adopt(uint8_t* data, size_t len) {
    ByteBuffer b;
    b.data_ = data;
    b.len_ = b.cap_ = data ? len : 0;
    return b;
  }

  uint8_t* data() { return data_; }
  std::span<const uint8_t> bytes() const { return {data_, len_}; }
  size_t size() const { return len_; }
  size_t capacity() const { return cap_; }
  bool empty() const { return len_ == 0; }

 private:
  void swap(ByteBuffer& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(len_, o.len_);
    std::swap(cap_, o.cap_);
  }

  uint8_t* data_ = nullptr;
  size_t len_ = 0;
  size_t cap_ = 0;
};

}  // namespace terminal
