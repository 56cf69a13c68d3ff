// SipHash-1-3: one compression round per 8-byte word, three finalisation rounds, over a 128-bit
// key. A keyed pseudo-random function that is fast on short inputs: ids made from it are stable
// for fixed keys and unpredictable for secret ones. No packaged library offers the 1-3 variant
// as a streaming hasher, so it is written here.
#pragma once

#include <bit>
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
  // Integers are written as their little-endian bytes.
  void write_u8(uint8_t v) { write_word(v, 1); }
  void write_u32(uint32_t v) { write_word(v, 4); }
  void write_u64(uint64_t v) { write_word(v, 8); }
  // The hash of everything written so far; the hasher may go on being written to.
  uint64_t finish() const;

 private:
  static void round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
    v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
    v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
  }
  void compress(uint64_t word) {
    v3_ ^= word;
    round(v0_, v1_, v2_, v3_);
    v0_ ^= word;
  }
  // The low `size` bytes of `v` (the rest zero), appended to the pending bytes without a loop.
  void write_word(uint64_t v, size_t size) {
    length_ += size;
    size_t used = tail_size_;
    tail_ |= v << (8 * used);  // used < 8
    size_t total = used + size;
    if (total < 8) {
      tail_size_ = total;
      return;
    }
    compress(tail_);
    tail_size_ = total - 8;
    tail_ = used == 0 ? 0 : v >> (8 * (8 - used));
  }

  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;     // the bytes of an incomplete word, little-endian
  size_t tail_size_ = 0;  // how many of them
  uint64_t length_ = 0;   // bytes written, modulo 2^64
};

}  // namespace support::siphash
