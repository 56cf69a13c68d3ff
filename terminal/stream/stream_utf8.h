// The scalar UTF-8 decoder of the stream: a byte-class table and a small DFA (states are
// multiples of 12: 0 accepts, 12 rejects). It takes over where the bulk decoder stops: a
// sequence cut at the end of a piece, continued by the next write.
#pragma once

#include <array>
#include <cstdint>

namespace terminal::stream {

class Utf8Decoder {
 public:
  static constexpr uint8_t accept = 0;
  static constexpr uint8_t reject = 12;

  struct Step {
    bool has_code_point;
    bool consumed;  // false: decode the same byte again from the accept state
    char32_t code_point;
  };

  bool at_rest() const { return state_ == accept; }

  Step next(uint8_t byte) {
    const uint8_t cls = byte_class[byte];
    const uint8_t before = state_;
    partial_ = before != accept ? (partial_ << 6) | (byte & 0x3Fu) : (0xFFu >> cls) & byte;
    state_ = transition[before + cls];
    if (state_ == accept) return {true, true, partial_};
    if (state_ == reject) {
      state_ = accept;
      partial_ = 0;
      return {true, before == accept, 0xFFFD};
    }
    return {false, true, 0};
  }

 private:
  static constexpr std::array<uint8_t, 256> byte_class = [] {
    std::array<uint8_t, 256> c{};
    auto set = [&](unsigned from, unsigned to, uint8_t v) {
      for (unsigned b = from; b <= to; ++b) c[b] = v;
    };
    set(0x00, 0x7F, 0);
    set(0x80, 0x8F, 1);
    set(0x90, 0x9F, 9);
    set(0xA0, 0xBF, 7);
    set(0xC0, 0xC1, 8);
    set(0xC2, 0xDF, 2);
    set(0xE0, 0xE0, 10);
    set(0xE1, 0xEC, 3);
    set(0xED, 0xED, 4);
    set(0xEE, 0xEF, 3);
    set(0xF0, 0xF0, 11);
    set(0xF1, 0xF3, 6);
    set(0xF4, 0xF4, 5);
    set(0xF5, 0xFF, 8);
    return c;
  }();

  static constexpr std::array<uint8_t, 108> transition = {
      0,  12, 24, 36, 60, 96, 84, 12, 12, 12, 48, 72, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
      12, 0,  12, 12, 12, 12, 12, 0,  12, 0,  12, 12, 12, 24, 12, 12, 12, 12, 12, 24, 12, 24, 12, 12,
      12, 12, 12, 12, 12, 12, 12, 24, 12, 12, 12, 12, 12, 24, 12, 12, 12, 12, 12, 12, 12, 24, 12, 12,
      12, 12, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12, 12, 36, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12,
      12, 36, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
  };

  char32_t partial_ = 0;
  uint8_t state_ = accept;
};

}  // namespace terminal::stream
