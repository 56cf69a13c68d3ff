// UTF-8 stepping for the text code: decoding one character, encoding one, character boundaries
// and the Unicode White_Space property. Bytes that are not UTF-8 decode as U+FFFD, one byte each,
// so a walk over any bytes always advances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zoda::utf8 {

struct Decoded {
  char32_t ch;
  uint32_t len;  // 1 to 4 bytes
};

inline Decoded decode(std::string_view s, size_t i) {
  auto p = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  size_t left = s.size() - i;
  unsigned char b0 = p(0);
  if (b0 < 0x80) return {b0, 1};
  auto cont = [&](size_t k) { return k < left && (p(k) & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) return {char32_t((b0 & 0x1F) << 6 | (p(1) & 0x3F)), 2};
  if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
    char32_t c = char32_t((b0 & 0x0F) << 12 | (p(1) & 0x3F) << 6 | (p(2) & 0x3F));
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return {c, 3};
  }
  if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
    char32_t c = char32_t((b0 & 0x07) << 18 | (p(1) & 0x3F) << 12 | (p(2) & 0x3F) << 6 | (p(3) & 0x3F));
    if (c >= 0x10000 && c <= 0x10FFFF) return {c, 4};
  }
  return {0xFFFD, 1};
}

// Whether the bytes are UTF-8 throughout (an encoded U+FFFD is fine; a stray byte is not).
inline bool is_valid(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    if (d.ch == 0xFFFD && d.len == 1) return false;
    i += d.len;
  }
  return true;
}

// The character that ends just before `end` (end > 0), with its length.
inline Decoded decode_before(std::string_view s, size_t end) {
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  Decoded d = decode(s, start);
  if (start + d.len != end) return {0xFFFD, 1};
  return d;
}

inline bool is_char_boundary(std::string_view s, size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// Writes 1 to 4 bytes; returns how many.
inline uint32_t encode(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = char(0xC0 | (c >> 6));
    out[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (c >> 18));
  out[1] = char(0x80 | ((c >> 12) & 0x3F));
  out[2] = char(0x80 | ((c >> 6) & 0x3F));
  out[3] = char(0x80 | (c & 0x3F));
  return 4;
}

inline constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// White_Space characters cut from both ends.
inline std::string_view trim_white_space(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    Decoded d = decode(s, start);
    if (!is_white_space(d.ch)) break;
    start += d.len;
  }
  size_t end = s.size();
  while (end > start) {
    Decoded d = decode_before(s, end);
    if (!is_white_space(d.ch)) break;
    end -= d.len;
  }
  return s.substr(start, end - start);
}

}  // namespace zoda::utf8
