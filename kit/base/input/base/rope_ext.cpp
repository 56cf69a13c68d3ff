/*
 * Converts between byte offsets, rows, characters and UTF-16 units of a rope, and finds the word
 * around an offset. `RopeExt` adds no state of its own: its methods reach the derived `Rope`
 * through a downcast and combine that class's summary lookups with its character walk. A line's
 * end is derived from the start of the next row, and a character column from the difference of two
 * character counts. Edits go through `replace`, which either rebuilds the rope or hands the range
 * to `splice`.
 */
#include "kit/base/input/base/rope_ext.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "kit/base/input/base/rope.h"

namespace dedo_rive::input {
namespace rope_ext {
namespace word_chars {

bool is_word_char(char32_t c) {
  if (c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // U+00AA is the first Alphabetic character beyond ASCII, so nothing below it needs the ICU
  // lookups.
  if (c < 0xAA) return false;
  UChar32 u = UChar32(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  int8_t type = u_charType(u);
  // Alphabetic does not cover ordinary digits, so the number categories are tested too: U+00B2,
  // superscript two, passes as `U_OTHER_NUMBER`.
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

size_t utf8_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace word_chars

using namespace word_chars;

// The downcast holds only while every `RopeExt` is the base part of a `Rope`; the protected
// constructors keep one from being created on its own.
const Rope& RopeExt::rope() const { return static_cast<const Rope&>(*this); }
Rope& RopeExt::rope() { return static_cast<Rope&>(*this); }

size_t RopeExt::clip_offset(size_t offset, Bias bias) const {
  const Rope& r = rope();
  if (offset >= r.len()) return r.len();
  if (offset == 0) return 0;
  // `Right` picks the chunk that starts at an edge, so the byte at `offset` is in `c.text` and can
  // be tested. In a text of one two-byte character, offset 1 is a continuation byte: `Left` gives
  // 0, `Right` gives 2.
  Rope::ChunkRef c = r.chunk_at(offset, Bias::Right);
  size_t i = offset - c.start;
  auto continuation = [&](size_t k) { return (static_cast<unsigned char>(c.text[k]) & 0xC0) == 0x80; };
  if (!continuation(i)) return offset;
  // Characters never straddle chunks, so the edges are inside this one (or at its end).
  if (bias == Bias::Left) {
    while (i > 0 && continuation(i)) --i;
  } else {
    while (i < c.text.size() && continuation(i)) ++i;
  }
  return c.start + i;
}

std::optional<char32_t> RopeExt::char_at(size_t offset) const {
  const Rope& r = rope();
  // Without the boundary test `chars_at` would step back to the character's start and return a
  // character that does not start here.
  if (offset >= r.len() || !r.is_char_boundary(offset)) return std::nullopt;
  return r.chars_at(offset).peek_next();
}

Rope RopeExt::slice_line(size_t row) const {
  const Rope& r = rope();
  if (row >= r.line_count()) return Rope();
  return r.slice({line_start_offset(row), line_end_offset(row)});
}

size_t RopeExt::line_start_offset(size_t row) const {
  const Rope& r = rope();
  return row < r.line_count() ? r.line_to_offset(row) : r.len();
}

size_t RopeExt::line_end_offset(size_t row) const {
  const Rope& r = rope();
  if (row + 1 >= r.line_count()) return r.len();
  // The next row starts right after this row's line feed, so one byte back is the line feed
  // itself: in "ab\ncd" row 1 starts at 3 and row 0 ends at 2.
  return r.line_to_offset(row + 1) - 1;
}

TextPoint RopeExt::offset_to_point(size_t offset) const { return rope().point_at(offset); }

TextPosition RopeExt::offset_to_position(size_t offset) const {
  const Rope& r = rope();
  size_t clipped = clip_offset(offset, Bias::Left);
  size_t row = r.offset_to_line(clipped);
  size_t start = line_start_offset(row);
  // Both counts run from the start of the text, so their difference is the column in characters,
  // whatever the byte widths.
  return {uint32_t(row), uint32_t(r.offset_to_char(clipped) - r.offset_to_char(start))};
}

size_t RopeExt::position_to_offset(TextPosition position) const {
  const Rope& r = rope();
  if (position.line >= r.line_count()) return r.len();
  size_t first = r.offset_to_char(line_start_offset(position.line));
  size_t last = r.offset_to_char(line_end_offset(position.line));
  return r.char_to_offset(first + std::min<size_t>(position.character, last - first));
}

size_t RopeExt::char_index_to_offset(size_t char_index) const { return rope().char_to_offset(char_index); }

size_t RopeExt::offset_to_char_index(size_t offset) const {
  // `Right` counts a character that the offset cuts, where `offset_to_char` would leave it out.
  return rope().summary_before(offset, Bias::Right).chars;
}

std::optional<ByteRange> RopeExt::word_range(size_t offset) const {
  const Rope& r = rope();
  if (offset >= r.len()) return std::nullopt;
  size_t p = clip_offset(offset, Bias::Left);
  size_t before = 0;
  for (Rope::Chars it = r.chars_at(p); auto c = it.prev();) {
    if (!is_word_char(*c)) break;
    before += utf8_len(*c);
  }
  size_t after = 0;
  for (Rope::Chars it = r.chars_at(p); auto c = it.next();) {
    if (!is_word_char(*c)) break;
    after += utf8_len(*c);
  }
  // Either side alone is enough: in "ab cd" offset 2 is the space, `before` is 2 and `after` 0,
  // which gives the range 0 to 2.
  if (before + after == 0) return std::nullopt;
  return ByteRange{p - before, p + after};
}

size_t RopeExt::offset_to_utf16_offset(size_t offset) const {
  const Rope& r = rope();
  return offset > r.len() ? r.len_utf16() : r.offset_to_utf16(offset);
}

size_t RopeExt::utf16_offset_to_offset(size_t utf16_offset) const { return rope().utf16_to_offset(utf16_offset); }

void RopeExt::replace(ByteRange range, std::string_view text) {
  Rope& r = rope();
  // The whole text replaced (a field's new value): built afresh, rather than spliced, which
  // would first gather the new text with the kept ends into one more copy of it.
  if (std::min(range.start, range.end) == 0 && std::max(range.start, range.end) >= r.len()) {
    r = Rope(text);
    return;
  }
  r.splice(range, text);
}

}  // namespace rope_ext

ByteRange range_to_utf16(const Rope& text, ByteRange range) {
  return {text.offset_to_utf16_offset(range.start), text.offset_to_utf16_offset(range.end)};
}

// A unit between surrogate halves goes to its character's start: in "a" followed by a four-byte
// character, units 2 to 3 (or 3 to 2) give bytes 1 to 5.
ByteRange range_from_utf16(const Rope& text, ByteRange utf16_range) {
  size_t start = std::min(utf16_range.start, utf16_range.end);
  size_t end = std::max(utf16_range.start, utf16_range.end);
  return {text.utf16_offset_to_offset(start), text.utf16_offset_to_offset(end)};
}

}  // namespace dedo_rive::input
