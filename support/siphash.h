// SipHash-1-3: one compression round per 8-byte word, three finalisation rounds, over a 128-bit
// key. A keyed pseudo-random function that is fast on short inputs: ids made from it are stable
// for fixed keys and unpredictable for secret ones. No packaged library offers the 1-3 variant
// as a streaming hasher, so it is written here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace support::siphash {

class SipHasher13 {
 public:
  explicit SipHasher13(uint64_t k0 = 0, uint64_t k1 = 0)
      : v0_(k0 ^ 0x736f6d6570736575ULL),
        v1_(k1 ^ 0x646f72616e646f6dULL),
        v2_(k0 ^ 0x6c7967656e657261ULL),
        v3_(k1 ^ 0x7465646279746573ULL) {}

  void write(const void* data, size_t size);
  void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
  void write_u8(uint8_t v) { write(&v, 1); }
  // Integers are written as their little-endian bytes.
  void write_u32(uint32_t v);
  void write_u64(uint64_t v);
  // The hash of everything written so far; the hasher may go on being written to.
  uint64_t finish() const;

 private:
  void compress(uint64_t word);

  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;     // the bytes of an incomplete word, little-endian
  size_t tail_size_ = 0;  // how many of them
  uint64_t length_ = 0;   // bytes written, modulo 2^64
};

}  // namespace support::siphash
