// The word, space or single character around a place in text, for double clicks in the kit's
// text fields and rich text views. Characters fall into four classes: word characters (ASCII
// letters and digits, "_", Latin, combining marks, Cyrillic), white space, line breaks and the
// rest. A run of word characters or of white space is taken whole; a line break or any other
// character stands alone. The look-around is bounded (128 characters each way), so a click in a
// huge run costs the same as one in a short word.
#pragma once

#include <cstddef>
#include <optional>

#include "zoda/base/callback.h"
#include "zoda/base/index_range.h"

namespace dedo_rive::text_boundary {

enum class CharClass : unsigned char { Word, WhiteSpace, LineBreak, Other };

inline constexpr size_t kMaxLookAround = 128;

CharClass char_class(char32_t c);

// Hands out the next character in one direction, or none at the end of the text.
using CharSource = zoda::FnRef<std::optional<char32_t>()>;

// The byte range of the run around `offset`, where the character `at` starts. `before` yields the
// characters before the offset walking backwards, `after` those after `at` walking forwards;
// each is asked for at most 128 characters.
zoda::IndexRange word_range_from_chars(size_t offset, char32_t at, CharSource before, CharSource after);

}  // namespace dedo_rive::text_boundary
