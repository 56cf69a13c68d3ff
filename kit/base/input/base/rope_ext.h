// Offsets, lines, points, positions, words and UTF-16 over a field's rope.
//
// Inside a text state every offset is a UTF-8 byte offset into its rope; the platform's text input
// and scripts speak UTF-16, language services speak (line, character) positions and the layout
// speaks rows and byte columns. These are the conversions between them. None fails: an offset
// past the end goes to the end, one inside a character moves to a character edge, a row or a
// line past the last one goes to the end of the text. Only "\n" ends a line; "\r" is content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/base/input/base/sum_tree.h"
#include "zoda/base/index_range.h"

namespace dedo_rive::input {

class Rope;

// A half-open range of byte offsets (or, where a name says so, of UTF-16 units).
using ByteRange = zoda::IndexRange;

namespace rope_ext {

using input::Bias;

// A zero-based row and the byte offset within it.
struct TextPoint {
  size_t row = 0;
  size_t column = 0;
  friend bool operator==(const TextPoint&, const TextPoint&) = default;
};

// A zero-based line and the number of characters (Unicode scalar values) before the place in it:
// the positions language services exchange.
struct TextPosition {
  uint32_t line = 0;
  uint32_t character = 0;
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// The operations every piece of editing code uses on the rope; `Rope` has them as members.
class RopeExt {
 public:
  // The offset moved onto a character boundary (`Left`: the character's start, `Right`: its end);
  // never beyond the length.
  size_t clip_offset(size_t offset, Bias bias) const;
  // The character that starts at the offset; none at or past the end or inside a character.
  std::optional<char32_t> char_at(size_t offset) const;
  // The row's text without its "\n" (a "\r" before it stays); empty past the last row.
  Rope slice_line(size_t row) const;
  // Where the row starts; the length past the last row.
  size_t line_start_offset(size_t row) const;
  // Just before the row's "\n", or the length on the last row and past it.
  size_t line_end_offset(size_t row) const;
  TextPoint offset_to_point(size_t offset) const;
  TextPosition offset_to_position(size_t offset) const;
  // A character past the line's end gives the line's end; a line past the last gives the length.
  size_t position_to_offset(TextPosition position) const;
  // The start of the index-th character; the length past the last.
  size_t char_index_to_offset(size_t char_index) const;
  // The characters before the offset, which is first moved to the end of a character it cuts.
  size_t offset_to_char_index(size_t offset) const;
  // The run of word characters ("_", ASCII letters and digits, and from U+00AA on what is
  // Alphabetic or numeric) around the offset, reaching back from it and on from it; none at or
  // past the end and where no word character touches the offset.
  std::optional<ByteRange> word_range(size_t offset) const;
  // UTF-16 units of the characters that start before the offset.
  size_t offset_to_utf16_offset(size_t offset) const;
  // The start of the character holding the UTF-16 unit (a unit between the halves of a surrogate
  // pair gives that character's start); the length past the end.
  size_t utf16_offset_to_offset(size_t utf16_offset) const;
  // Replaces the bytes of the range by the text. The ends are put in order, the start is moved
  // to its character's start and the end to its character's end, so a range cutting into a
  // character takes the whole character. Malformed UTF-8 in `text` becomes U+FFFD.
  void replace(ByteRange range, std::string_view text);

 protected:
  RopeExt() = default;
  RopeExt(const RopeExt&) = default;
  RopeExt& operator=(const RopeExt&) = default;
  ~RopeExt() = default;

 private:
  const Rope& rope() const;
  Rope& rope();
};

namespace word_chars {
// "_", or a letter or digit (Unicode Alphabetic or numeric): what words are made of.
bool is_word_char(char32_t c);
}  // namespace word_chars

}  // namespace rope_ext

using rope_ext::RopeExt;
using rope_ext::word_chars::is_word_char;
using rope_ext::TextPoint;
using rope_ext::TextPosition;

// The text state's conversions between byte and UTF-16 ranges, each end on its own. A byte range
// is converted as it stands; a UTF-16 range is put in order first, since input methods and
// scripts may hand one over reversed.
ByteRange range_to_utf16(const Rope& text, ByteRange range);
ByteRange range_from_utf16(const Rope& text, ByteRange utf16_range);

}  // namespace dedo_rive::input
