#pragma once
// Glyph-protocol requests for tests and benchmarks: glyf records built byte by byte, and the
// APC strings that carry them.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "terminal/simd/codepoint.h"

namespace terminal_test {

// Point flag bits of a glyf record.
namespace glyf_flag {
inline constexpr uint8_t on = 0x01, x_short = 0x02, y_short = 0x04, repeat = 0x08, x_same = 0x10, y_same = 0x20;
}

inline void put_u16(std::string& out, uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}

// A glyf record: the contour count, a zero bounding box, the end indices, the instruction
// length (with that many bytes of instructions), then `tail`: flags and coordinates as given.
inline std::string glyf_record(int16_t contours, std::initializer_list<uint16_t> ends, const std::string& tail,
                               uint16_t instructions = 0) {
  std::string out;
  put_u16(out, static_cast<uint16_t>(contours));
  out.append(8, '\0');
  for (uint16_t e : ends) put_u16(out, e);
  put_u16(out, instructions);
  out.append(instructions, '\x00');
  out += tail;
  return out;
}

// The square (0,0) (100,0) (100,100) (0,100), every corner on the curve.
inline std::string square_glyf() {
  using namespace glyf_flag;
  const std::string tail = {char(on | x_same | y_same), char(on | x_short | x_same | y_same),
                            char(on | x_same | y_short | y_same), char(on | x_short | y_same),
                            // x: +100, -100; y: +100
                            100, 100, 100};
  return glyf_record(1, {3}, tail);
}

// One contour of `n` points (n >= 1). Plain: every point on the curve at the origin, as runs
// of one repeated flag and no coordinates (the smallest record for its points). Otherwise the
// points step by +3 in x and alternate -1 and +1 in y, on and off the curve.
inline std::string points_glyf(size_t n, bool plain = true) {
  using namespace glyf_flag;
  std::string tail;
  if (plain) {
    for (size_t left = n; left > 0;) {
      const size_t run = left < 256 ? left : 256;
      tail += static_cast<char>(on | repeat | x_same | y_same);
      tail += static_cast<char>(run - 1);
      left -= run;
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      tail += static_cast<char>((i % 2 ? 0 : on) | x_short | x_same | y_short | (i % 2 ? y_same : 0));
    }
    tail.append(n, '\x03');
    tail.append(n, '\x01');
  }
  return glyf_record(1, {static_cast<uint16_t>(n - 1)}, tail);
}

inline std::string glyph_b64(std::string_view bytes) {
  std::string out(terminal::simd::base64_encoded_length(bytes.size()), '\0');
  out.resize(terminal::simd::base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data()));
  return out;
}

// A request: ESC _ "25a1;" `body` ESC \.
inline std::string glyph_apc(std::string_view body) { return "\x1b_25a1;" + std::string(body) + "\x1b\\"; }

// A register request with `params` and the record as its payload.
inline std::string glyph_register(std::string_view params, std::string_view record) {
  return glyph_apc("r;" + std::string(params) + ";" + glyph_b64(record));
}

}  // namespace terminal_test
