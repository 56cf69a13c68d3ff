/*
 * Input is gathered into little-endian 8-byte words; each full word is mixed into the state at
 * once and up to seven leftover bytes wait in tail_, so splitting the same bytes over several
 * writes gives the same hash.
 */
#include "support/siphash.h"

#include <bit>
#include <cstring>

namespace support::siphash {

namespace {

inline uint64_t load_le64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

}  // namespace

void SipHasher13::write(const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  length_ += size;
  if (tail_size_ != 0) {
    while (size != 0 && tail_size_ < 8) {
      tail_ |= uint64_t{*p++} << (8 * tail_size_++);
      --size;
    }
    if (tail_size_ < 8) return;
    compress(tail_);
    tail_ = 0;
    tail_size_ = 0;
  }
  for (; size >= 8; p += 8, size -= 8) compress(load_le64(p));
  for (; size != 0; --size) tail_ |= uint64_t{*p++} << (8 * tail_size_++);
}

uint64_t SipHasher13::finish() const {
  uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // The length modulo 256 takes the top byte; at most seven bytes are pending, so tail_ never
  // reaches it.
  uint64_t last = (length_ << 56) | tail_;
  v3 ^= last;
  SipHasher13::round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  SipHasher13::round(v0, v1, v2, v3);
  SipHasher13::round(v0, v1, v2, v3);
  SipHasher13::round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace support::siphash
