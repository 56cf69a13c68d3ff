#pragma once
// Writing code points as UTF-8. A value that is not a Unicode scalar value (a surrogate, or past
// U+10FFFF as a cell's 21 bits allow) is written as U+FFFD, so what comes out is always valid.
#include <cstddef>
#include <cstdint>

namespace terminal::utf8 {

inline constexpr size_t max_bytes = 4;

inline constexpr uint32_t scalar(uint32_t cp) {
  return (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF ? 0xFFFD : cp;
}

inline constexpr size_t length(uint32_t cp) {
  cp = scalar(cp);
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Writes at most `max_bytes` bytes; returns how many.
inline size_t encode(uint32_t cp, uint8_t* out) {
  cp = scalar(cp);
  if (cp < 0x80) {
    out[0] = static_cast<uint8_t>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
  out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace terminal::utf8
