// The character classes behind double-click word selection, and the word around a byte offset
// of a read-only text (the inline text pieces' multi-click selection). The window selection and
// the text fields share the same classes through text_boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zoda/base/index_range.h"

namespace dedo_rive::text::selection {

// One of four classes of a character. Word characters are "_", the ASCII digits and letters and
// the whole Latin-1 Supplement to Latin Extended-B, combining marks, Cyrillic and Latin Extended
// Additional blocks (so U+00D7 and U+00F7 count too); newline is LF and CR; whitespace is the rest
// of Unicode's White_Space; punctuation is everything else.
struct CharType {
  enum Kind : uint8_t { Word, Newline, Whitespace, Punctuation };
  Kind kind = Punctuation;

  static CharType from(char32_t c);
  // Neighbours of a word or a whitespace character join its run; newlines and punctuation stand
  // alone.
  bool extends() const { return kind == Word || kind == Whitespace; }
  friend bool operator==(CharType a, CharType b) { return a.kind == b.kind; }
  friend bool operator==(CharType a, Kind b) { return a.kind == b; }
};

// The word, whitespace run or single character at `offset`: an offset at or past the end stands
// for the last character, one inside a character for that character. None for an empty text.
std::optional<zoda::IndexRange> word_range_at(std::string_view text, size_t offset);

}  // namespace dedo_rive::text::selection
