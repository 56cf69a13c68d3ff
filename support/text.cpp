/*
 * UTF-8 is decoded here in two ways. One decoder measures a sequence and, when it is invalid, how
 * many bytes form one error; the valid-prefix scan and the lossy conversion run on it. The other
 * yields the code point and steps over a single bad byte, which is what excerpts and quoting count
 * and escape. Both read the first byte unchecked, so their callers test for the end first, and
 * nothing is kept between calls.
 */
#include "support/text.h"

#include <simdutf.h>

#include <cstdio>
#include <optional>

namespace support::text {

namespace {

// A fixed set that ignores the locale and, unlike std::isspace, is defined for negative char
// values.
bool text_is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is invalid; then
// `bad` is the length of its maximal invalid subpart (at least 1).
size_t utf8_sequence(std::string_view s, size_t& bad) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(0);
  bad = 1;
  if (c < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // The narrowed second byte rules out overlong forms after E0 and F0, surrogates after ED and
    // values above U+10FFFF after F4.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t i = 1; i < n; ++i) {
    if (i >= s.size()) return 0;
    const unsigned char b = byte(i);
    const bool ok = i == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return 0;
    // Bytes accepted so far belong to the same error: E2 82 41 fails at 41 with bad = 2, so the 41
    // is decoded afresh.
    bad = i + 1;
  }
  return n;
}

// One code point from the front of `text`, or nothing (and one byte to skip) when the bytes
// there are not UTF-8.
std::optional<char32_t> text_next_char(std::string_view text, size_t& length) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = b(0);
  // Set before any return, so a caller's loop advances even when nothing was decoded.
  length = 1;
  if (lead < 0x80) return lead;
  size_t need;
  char32_t cp;
  // C0 and C1 are refused as leads because they could only begin overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) need = 1, cp = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) need = 2, cp = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) need = 3, cp = lead & 0x07;
  else return std::nullopt;
  if (text.size() <= need) return std::nullopt;
  for (size_t i = 1; i <= need; ++i) {
    if ((b(i) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode.
  if ((need == 2 && cp < 0x800) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return std::nullopt;
  length = need + 1;
  return cp;
}

// Control and format characters, line and paragraph separators, private use and
// noncharacters: what a terminal would not show as itself.
bool text_unprintable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  static constexpr char32_t ranges[][2] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
      {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
      {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  for (const auto& r : ranges)
    if (c >= r[0] && c <= r[1]) return true;
  // The last two code points of each plane, such as U+FFFE and U+1FFFF: the mask ignores the plane
  // and the lowest bit.
  return (c & 0xFFFE) == 0xFFFE;
}

}  // namespace

// The result is a view into the caller's bytes, empty when they are all white space.
std::string_view trim(std::string_view s) {
  while (!s.empty() && text_is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && text_is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_utf8(std::string_view bytes) { return simdutf::validate_utf8(bytes.data(), bytes.size()); }

// A sequence cut short by the end of the input also stops the scan: 61 E2 82 gives 1.
size_t utf8_valid_prefix(std::string_view bytes) {
  size_t at = 0;
  size_t bad = 0;
  while (at < bytes.size()) {
    const size_t n = utf8_sequence(bytes.substr(at), bad);
    if (n == 0) break;
    at += n;
  }
  return at;
}

std::string from_utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first guess: a replacement is three bytes and may stand for one, so the output can
  // outgrow it.
  out.reserve(bytes.size());
  size_t bad;
  while (!bytes.empty()) {
    const size_t n = utf8_sequence(bytes, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      bytes.remove_prefix(bad);
    } else {
      out.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }
  return out;
}

size_t excerpt_length(std::string_view text, size_t limit) {
  size_t at = 0;
  for (size_t count = 0; at < text.size() && count < limit; ++count) {
    size_t length;
    text_next_char(text.substr(at), length);
    at += length;
  }
  return at;
}

std::string excerpt(std::string_view text, size_t limit) {
  const size_t keep = excerpt_length(text, limit);
  std::string out(text.substr(0, keep));
  if (keep < text.size()) out += ellipsis;
  return out;
}

std::string quote(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  // Decided before the text is shortened, since afterwards nothing would show that more followed.
  const bool cut = excerpt_length(text, excerpt_limit) < text.size();
  if (cut) text = text.substr(0, excerpt_length(text, excerpt_limit));
  while (!text.empty()) {
    size_t length;
    std::optional<char32_t> c = text_next_char(text, length);
    if (!c) {
      auto byte = static_cast<unsigned char>(text[0]);
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else if (*c == '"' || *c == '\\') {
      out += '\\';
      out += static_cast<char>(*c);
    } else if (*c == '\t') {
      out += "\\t";
    } else if (*c == '\r') {
      out += "\\r";
    } else if (*c == '\n') {
      out += "\\n";
    } else if (*c == 0) {
      out += "\\0";
    } else if (text_unprintable(*c)) {
      char buffer[16];
      int n = std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(*c));
      out.append(buffer, static_cast<size_t>(n));
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  if (cut) out += ellipsis;
  out += '"';
  return out;
}

}  // namespace support::text
