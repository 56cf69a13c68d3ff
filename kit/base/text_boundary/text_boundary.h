// The word, space run or single character and the line around a place in text, for double and
// triple clicks in the kit's text fields and in the window's read-only text. Characters are
// classed by `text::selection::CharType`: a run of word characters or of white space is taken
// whole; a line break or any other character stands alone. The look-around is bounded (128
// characters each way), so a click in a huge run costs the same as one in a short word.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "kit/base/text/selection.h"
#include "zoda/base/callback.h"
#include "zoda/base/index_range.h"

namespace dedo_rive::text_boundary {

using text::selection::CharType;

inline constexpr size_t kMaxLookAround = 128;

// Hands out the next character in one direction, or none at the end of the text (or of what the
// caller lets it see).
using CharSource = zoda::FnRef<std::optional<char32_t>()>;

// The byte range of the run around `offset`, where the character `at` starts. `before` yields the
// characters before the offset walking backwards, `after` those after `at` walking forwards;
// each is asked for at most 128 characters.
zoda::IndexRange word_range_from_chars(size_t offset, char32_t at, CharSource before, CharSource after);

// The start of the character that holds byte `offset` (offset < text.size()).
size_t char_start(std::string_view text, size_t offset);
// The run around the character starting at `position` (position < text.size()).
zoda::IndexRange word_range_in(std::string_view text, size_t position);

// The run around the character holding `offset`; none at the end of the text (an offset at or past
// it, or an empty text).
std::optional<zoda::IndexRange> word_range_at(std::string_view text, size_t offset);
// The line around `offset`, between the line feeds before and after it (never including one); an
// offset on a line feed gives the line that the feed ends.
zoda::IndexRange line_range_at(std::string_view text, size_t offset);

}  // namespace dedo_rive::text_boundary
