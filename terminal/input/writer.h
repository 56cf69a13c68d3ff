#pragma once
// The output of the input encoders: bytes go into a caller's buffer while they fit and are
// counted either way, so one pass both writes a sequence and measures one that is too long.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "terminal/utf8_encode.h"

namespace terminal::input {

struct Writer {
  uint8_t* out = nullptr;
  size_t capacity = 0;
  size_t length = 0;  // every byte asked for, written or not

  Writer(uint8_t* buffer, size_t room) : out(buffer), capacity(buffer ? room : 0) {}

  bool fits() const { return length <= capacity; }

  void byte(uint8_t b) {
    if (length < capacity) out[length] = b;
    ++length;
  }

  void bytes(std::string_view s) {
    if (length < capacity) {
      const size_t room = capacity - length;
      std::memcpy(out + length, s.data(), s.size() < room ? s.size() : room);
    }
    length += s.size();
  }

  // Decimal, two digits at a time.
  void number(uint64_t n) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char digits[20];
    size_t at = sizeof(digits);
    while (n >= 100) {
      const size_t i = (n % 100) * 2;
      n /= 100;
      digits[--at] = pairs[i + 1];
      digits[--at] = pairs[i];
    }
    if (n >= 10) {
      digits[--at] = pairs[n * 2 + 1];
      digits[--at] = pairs[n * 2];
    } else {
      digits[--at] = static_cast<char>('0' + n);
    }
    bytes(std::string_view(digits + at, sizeof(digits) - at));
  }

  void signed_number(int64_t n) {
    if (n < 0) {
      byte('-');
      number(static_cast<uint64_t>(0) - static_cast<uint64_t>(n));
    } else {
      number(static_cast<uint64_t>(n));
    }
  }

  // One code point as UTF-8; the caller passes a Unicode scalar value.
  void utf8(uint32_t cp) {
    uint8_t bytes[utf8::max_bytes];
    const size_t n = utf8::encode(cp, bytes);
    for (size_t k = 0; k < n; ++k) byte(bytes[k]);
  }
};

// Strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF), one code point at a
// time. `next` returns false at the end of the text or at the first malformed sequence, which
// `valid` then tells apart.
struct Utf8Reader {
  std::string_view text;
  size_t at = 0;
  bool valid = true;

  explicit Utf8Reader(std::string_view s) : text(s) {}

  bool next(uint32_t& cp) {
    if (at >= text.size()) return false;
    const auto lead = static_cast<uint8_t>(text[at]);
    size_t n;
    uint32_t min;
    if (lead < 0x80) {
      cp = lead;
      ++at;
      return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      n = 1, min = 0x80, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      n = 2, min = 0x800, cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      n = 3, min = 0x10000, cp = lead & 0x07;
    } else {
      return fail();
    }
    if (text.size() - at - 1 < n) return fail();
    for (size_t i = 1; i <= n; ++i) {
      const auto b = static_cast<uint8_t>(text[at + i]);
      if ((b & 0xC0) != 0x80) return fail();
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail();
    at += n + 1;
    return true;
  }

 private:
  bool fail() {
    valid = false;
    return false;
  }
};

// What the encoders ask of a text: whether it is valid UTF-8, how many code points it has (up
// to two), the first one, and whether any is a C0 control or DEL.
struct TextShape {
  bool valid = true;
  bool control = false;
  uint8_t count = 0;  // 0, 1, or 2 meaning two or more
  uint32_t first = 0;

  static TextShape of(std::string_view text) {
    TextShape shape;
    Utf8Reader reader(text);
    uint32_t cp = 0;
    while (reader.next(cp)) {
      if (shape.count == 0) shape.first = cp;
      if (shape.count < 2) ++shape.count;
      if (cp < 0x20 || cp == 0x7F) shape.control = true;
    }
    shape.valid = reader.valid;
    return shape;
  }

  bool single() const { return valid && count == 1; }
};

}  // namespace terminal::input
