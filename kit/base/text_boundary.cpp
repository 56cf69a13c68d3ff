/*
 * Finds the run of like characters around one place in a text, working on characters handed out by
 * two sources instead of on a string. `word_range_from_chars` classes the character at the offset,
 * then counts bytes outwards on both sides while the class stays the same.
 */
#include "kit/base/text_boundary.h"

#include <unicode/uchar.h>

#include "zoda/base/utf8.h"

namespace dedo_rive::text_boundary {

CharClass char_class(char32_t c) {
  // Line breaks are tested first because both also lie in the range 0x09 to 0x0D, which counts as
  // white space below.
  if (c == '\n' || c == '\r') return CharClass::LineBreak;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') return CharClass::Word;
  if ((c >= 0xC0 && c <= 0x24F) || (c >= 0x300 && c <= 0x36F) || (c >= 0x400 && c <= 0x4FF) ||
      (c >= 0x1E00 && c <= 0x1EFF)) {
    return CharClass::Word;
  }
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return CharClass::WhiteSpace;
  if (c > 0x7F && c <= 0x10FFFF && u_isUWhiteSpace(UChar32(c))) return CharClass::WhiteSpace;
  return CharClass::Other;
}

namespace {

size_t tb_utf8_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Bytes of the characters of class `cls` the source yields before another class, the end of the
// text or the look-around limit.
size_t tb_run_bytes(CharClass cls, CharSource next) {
  size_t bytes = 0;
  for (size_t n = 0; n < kMaxLookAround; ++n) {
    std::optional<char32_t> c = next();
    if (!c || char_class(*c) != cls) break;
    bytes += tb_utf8_len(*c);
  }
  return bytes;
}

}  // namespace

zoda::IndexRange word_range_from_chars(size_t offset, char32_t at, CharSource before, CharSource after) {
  CharClass cls = char_class(at);
  size_t end = offset + tb_utf8_len(at);
  if (cls != CharClass::Word && cls != CharClass::WhiteSpace) return {offset, end};
  size_t taken_before = tb_run_bytes(cls, before);
  size_t taken_after = tb_run_bytes(cls, after);
  // In "a déf" with the offset on "é" (byte 3, two bytes long), one byte is added on each side and
  // the range is 2 to 6.
  return {offset - taken_before, end + taken_after};
}

}  // namespace dedo_rive::text_boundary
