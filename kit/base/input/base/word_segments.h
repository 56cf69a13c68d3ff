// Unicode word segmentation (UAX #29) over a rope, for word steps; a step in a huge text costs
// what the nearby words cost (rope_segmenter.h).
#pragma once

#include <cstddef>

namespace dedo_rive::input {

class Rope;

// The end of the first word segment of the text from `from` (a character start) to its end that
// holds a character other than white space; the text length when there is none.
size_t next_word_segment_end(const Rope& text, size_t from);
// The start of the last such segment of the text from its start to `to`; 0 when there is none.
size_t previous_word_segment_start(const Rope& text, size_t to);

}  // namespace dedo_rive::input
