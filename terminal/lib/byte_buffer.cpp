/*
 * Grows and shrinks the buffer's heap block. `append` and `resize` go through `reserve`, which
 * takes over the new pointer only once `realloc` has succeeded, so a failure leaves the contents
 * intact.
 */
#include "terminal/lib/byte_buffer.h"

#include <cstdlib>
#include <cstring>

namespace terminal {

bool ByteBuffer::reserve(size_t wanted, size_t ceiling) {
  if (wanted <= cap_) return true;
  size_t grown = cap_ + cap_ / 2;
  // The ceiling trims only the spare room: from capacity 100, wanting 110 under a ceiling of 120,
  // 150 becomes 120.
  if (grown > ceiling) grown = ceiling;
  if (grown < wanted) grown = wanted;
  auto* fresh = static_cast<uint8_t*>(std::realloc(data_, grown));
  if (!fresh) return false;
  data_ = fresh;
  cap_ = grown;
  return true;
}

bool ByteBuffer::append(std::span<const uint8_t> bytes, size_t ceiling) {
  if (bytes.empty()) return true;
  if (!reserve(len_ + bytes.size(), ceiling)) return false;
  std::memcpy(data_ + len_, bytes.data(), bytes.size());
  len_ += bytes.size();
  return true;
}

bool ByteBuffer::resize(size_t len, size_t ceiling) {
  if (len > len_ && !reserve(len, ceiling)) return false;
  len_ = len;
  return true;
}

bool ByteBuffer::shrink_to_fit() {
  if (len_ == cap_) return true;
  // `realloc` to size 0 may return null, which would read as failure.
  if (len_ == 0) {
    release();
    return true;
  }
  auto* fresh = static_cast<uint8_t*>(std::realloc(data_, len_));
  if (!fresh) return false;
  data_ = fresh;
  cap_ = len_;
  return true;
}

void ByteBuffer::release() {
  std::free(data_);
  data_ = nullptr;
  len_ = 0;
  cap_ = 0;
}

}  // namespace terminal
