// A plain-string model of the rope's conversions, written straight from their definitions (walk
// the bytes from the start), for the model checks and the rope fuzz target.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "kit/base/input/base/rope.h"

namespace rope_model {

using dedo_rive::input::Bias;
using dedo_rive::input::ByteRange;
using dedo_rive::input::TextPoint;
using dedo_rive::input::TextPosition;

inline bool continuation(const std::string& s, size_t i) { return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; }

inline size_t clip(const std::string& s, size_t o, Bias bias) {
  if (o >= s.size()) return s.size();
  while (o > 0 && o < s.size() && continuation(s, o)) bias == Bias::Left ? --o : ++o;
  return o;
}

inline size_t rows(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')) + 1; }

inline size_t line_start(const std::string& s, size_t row) {
  if (row >= rows(s)) return s.size();
  size_t at = 0;
  for (size_t r = 0; r < row; ++r) at = s.find('\n', at) + 1;
  return at;
}

inline size_t line_end(const std::string& s, size_t row) {
  if (row >= rows(s)) return s.size();
  size_t nl = s.find('\n', line_start(s, row));
  return nl == std::string::npos ? s.size() : nl;
}

inline TextPoint point(const std::string& s, size_t o) {
  o = clip(s, o, Bias::Left);
  size_t row = size_t(std::count(s.begin(), s.begin() + long(o), '\n'));
  return {row, o - line_start(s, row)};
}

// Characters (or UTF-16 units) of the characters that start in [from, to).
inline size_t chars_in(const std::string& s, size_t from, size_t to, bool utf16 = false) {
  size_t n = 0;
  for (size_t i = from; i < to && i < s.size(); ++i) {
    if (continuation(s, i)) continue;
    n += utf16 && static_cast<unsigned char>(s[i]) >= 0xF0 ? 2 : 1;
  }
  return n;
}

inline TextPosition position(const std::string& s, size_t o) {
  TextPoint p = point(s, o);
  size_t start = line_start(s, p.row);
  return {uint32_t(p.row), uint32_t(chars_in(s, start, start + p.column))};
}

// The byte offset of the n-th character at or after `from`, stopping at `limit`.
inline size_t nth_char(const std::string& s, size_t from, size_t n, size_t limit) {
  size_t i = from;
  while (i < limit) {
    if (!continuation(s, i)) {
      if (n == 0) return i;
      --n;
    }
    ++i;
  }
  return limit;
}

inline size_t from_position(const std::string& s, TextPosition p) {
  if (p.line >= rows(s)) return s.size();
  return nth_char(s, line_start(s, p.line), p.character, line_end(s, p.line));
}

// An offset inside a character counts as that character's start.
inline size_t to_utf16(const std::string& s, size_t o) { return chars_in(s, 0, clip(s, o, Bias::Left), true); }

inline size_t from_utf16(const std::string& s, size_t u) {
  size_t units = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (continuation(s, i)) continue;
    size_t w = static_cast<unsigned char>(s[i]) >= 0xF0 ? 2 : 1;
    if (units + w > u) return i;
    units += w;
  }
  return s.size();
}

inline size_t to_char_index(const std::string& s, size_t o) { return chars_in(s, 0, clip(s, o, Bias::Right)); }
inline size_t from_char_index(const std::string& s, size_t c) { return nth_char(s, 0, c, s.size()); }

// The model's word characters: ASCII letters, digits and "_", and the few others the checks
// write (é and 中 are Alphabetic; €, the emoji, "\r" and the space are not).
inline bool word_char_at(const std::string& s, size_t i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b == '_' || std::isalnum(b)) return true;
  return s.compare(i, 2, "é") == 0 || s.compare(i, 3, "中") == 0;
}

inline std::optional<ByteRange> word_range(const std::string& s, size_t o) {
  if (o >= s.size()) return std::nullopt;
  size_t p = clip(s, o, Bias::Left);
  size_t start = p;
  while (start > 0) {
    size_t prev = clip(s, start - 1, Bias::Left);
    if (!word_char_at(s, prev)) break;
    start = prev;
  }
  size_t end = p;
  while (end < s.size() && word_char_at(s, end)) end = clip(s, end + 1, Bias::Right);
  if (start == end) return std::nullopt;
  return ByteRange{start, end};
}

// `replace` on the model: ends ordered, start clipped back, end clipped forward.
inline void replace(std::string& s, ByteRange r, std::string_view text) {
  size_t a = clip(s, std::min(r.start, r.end), Bias::Left);
  size_t b = clip(s, std::max(r.start, r.end), Bias::Right);
  s.replace(a, b - a, text);
}

// Random text of one- to four-byte characters, line feeds and carriage returns.
inline std::string random_text(std::mt19937& rng, size_t pieces) {
  static const char* const kPieces[] = {"a", "b", "_", " ", "\n", "\r", "1", "\xC3\xA9", "\xE2\x82\xAC",
                                        "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::string s;
  for (size_t i = 0; i < pieces; ++i) s += kPieces[pick(rng)];
  return s;
}

}  // namespace rope_model
