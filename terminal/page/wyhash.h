/*
 * Turns bytes into a 64-bit value by multiplying seed-mixed 8-byte words to 128 bits and folding
 * the two halves together. Inputs over 48 bytes run three lanes side by side in 48-byte rounds;
 * the rest goes 16 bytes at a time, and `finish` takes in the last bytes and the total length.
 * `Hasher` buffers its input so that its rounds fall at the same offsets as in `hash`, however the
 * input is split between updates. Words are read in the machine's byte order, so the value depends
 * on it.
 */
#pragma once
// Wyhash (final version 4), one-shot and streaming. The streaming form gives the same value
// as the one-shot form over the concatenated input.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace terminal::wyhash {

inline constexpr uint64_t secret[4] = {0xa0761d6478bd642full, 0xe7037ed1a0b428dbull, 0x8ebc6af09c88c6e3ull,
                                       0x589965cc75374cc3ull};

inline void mum(uint64_t& a, uint64_t& b) {
  __uint128_t r = static_cast<__uint128_t>(a) * b;
  a = static_cast<uint64_t>(r);
  b = static_cast<uint64_t>(r >> 64);
}

inline uint64_t mix(uint64_t a, uint64_t b) {
  mum(a, b);
  return a ^ b;
}

inline uint64_t read8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline uint64_t read4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The mixing of the last (up to 16) bytes, shared by both forms.
inline uint64_t finish(uint64_t seed, uint64_t a, uint64_t b, uint64_t total_len) {
  a ^= secret[1];
  b ^= seed;
  mum(a, b);
  return mix(a ^ secret[0] ^ total_len, b ^ secret[1]);
}

// From 4 to 16 bytes, four 4-byte reads overlap to cover the key: with len 16, q is 8 and they
// start at 0, 8, 12 and 4; with len 5, q is 0 and they start at 0, 0, 1 and 1.
inline void small_key(const uint8_t* p, size_t len, uint64_t& a, uint64_t& b) {
  if (len >= 4) {
    size_t q = (len >> 3) << 2;
    a = (read4(p) << 32) | read4(p + q);
    b = (read4(p + len - 4) << 32) | read4(p + len - 4 - q);
  } else if (len > 0) {
    a = (uint64_t{p[0]} << 16) | (uint64_t{p[len >> 1]} << 8) | p[len - 1];
    b = 0;
  } else {
    a = b = 0;
  }
}

inline uint64_t initial_seed(uint64_t seed) { return seed ^ mix(seed ^ secret[0], secret[1]); }

inline uint64_t hash(uint64_t seed, const void* data, size_t len) {
  const auto* p = static_cast<const uint8_t*>(data);
  seed = initial_seed(seed);
  uint64_t a, b;
  if (len <= 16) {
    small_key(p, len, a, b);
  } else {
    size_t i = len;
    if (i > 48) {
      uint64_t s1 = seed, s2 = seed;
      do {
        seed = mix(read8(p) ^ secret[1], read8(p + 8) ^ seed);
        s1 = mix(read8(p + 16) ^ secret[2], read8(p + 24) ^ s1);
        s2 = mix(read8(p + 32) ^ secret[3], read8(p + 40) ^ s2);
        p += 48;
        i -= 48;
      } while (i > 48);
      seed ^= s1 ^ s2;
    }
    while (i > 16) {
      seed = mix(read8(p) ^ secret[1], read8(p + 8) ^ seed);
      i -= 16;
      p += 16;
    }
    // Here i is 1 to 16, so these reads may reach back over bytes already mixed; len > 16 keeps
    // them inside the input.
    a = read8(p + i - 16);
    b = read8(p + i - 8);
  }
  return finish(seed, a, b, len);
}

// Streaming form: 48-byte rounds run only once more input is known to follow, and the last
// 16 processed bytes are kept for a final block that overlaps them.
class Hasher {
 public:
  explicit Hasher(uint64_t seed = 0) : seed_(initial_seed(seed)), s1_(seed_), s2_(seed_) {}

  void update(const void* data, size_t len) {
    const auto* p = static_cast<const uint8_t*>(data);
    total_ += len;
    while (len > 0) {
      // A full buffer waits for another byte, so exactly 48 bytes run no round, just as in `hash`.
      if (buf_len_ == 48) round();
      size_t take = 48 - buf_len_ < len ? 48 - buf_len_ : len;
      std::memcpy(buf_ + buf_len_, p, take);
      buf_len_ += take;
      p += take;
      len -= take;
    }
  }

  // Works on copies, so more input may be added afterwards.
  uint64_t final() const {
    uint64_t seed = seed_;
    uint64_t a, b;
    if (total_ <= 16) {
      small_key(buf_, buf_len_, a, b);
      return finish(seed, a, b, total_);
    }
    if (rounds_) seed ^= s1_ ^ s2_;
    const uint8_t* p = buf_;
    size_t i = buf_len_;
    while (i > 16) {
      seed = mix(read8(p) ^ secret[1], read8(p + 8) ^ seed);
      i -= 16;
      p += 16;
    }
    uint8_t last[16];
    // After 50 bytes one round has run and i is 2: the block is tail_[2..15] and then buf_[0..1],
    // input bytes 34 to 49.
    if (i == 16 || p != buf_) {
      std::memcpy(last, p + i - 16, 16);
    } else {
      // Fewer than 16 pending bytes: borrow the end of the last full round.
      std::memcpy(last, tail_ + i, 16 - i);
      std::memcpy(last + 16 - i, buf_, i);
    }
    a = read8(last);
    b = read8(last + 8);
    return finish(seed, a, b, total_);
  }

 private:
  void round() {
    seed_ = mix(read8(buf_) ^ secret[1], read8(buf_ + 8) ^ seed_);
    s1_ = mix(read8(buf_ + 16) ^ secret[2], read8(buf_ + 24) ^ s1_);
    s2_ = mix(read8(buf_ + 32) ^ secret[3], read8(buf_ + 40) ^ s2_);
    std::memcpy(tail_, buf_ + 32, 16);
    buf_len_ = 0;
    rounds_ = true;
  }

  // Members initialise in this order, and the constructor copies seed_ into the other two, so
  // seed_ must stay first.
  uint64_t seed_, s1_, s2_;
  uint64_t total_ = 0;
  uint8_t buf_[48];
  uint8_t tail_[16];
  size_t buf_len_ = 0;
  bool rounds_ = false;
};

}  // namespace terminal::wyhash
