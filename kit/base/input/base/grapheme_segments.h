// Extended grapheme clusters (UAX #29): where a caret steps to over a rope, and whether an offset
// of a plain text is a cluster edge. A step decides the common pairs of characters from their
// cluster-break classes alone (every pair below U+0300 without looking them up), flags and emoji
// joined by a joiner from the characters before them, and hands the rest (conjuncts, classes of
// other Unicode versions, a cluster running across the rope's chunks) to the ICU segmenter,
// which reads only the characters near the step.
#pragma once

#include <cstddef>
#include <string_view>

namespace dedo_rive::input {

class Rope;

// The first cluster edge after `from` (the text length when there is none). `from` may lie inside
// a character or a cluster.
size_t next_grapheme_boundary(const Rope& text, size_t from);
// The last cluster edge before `to` (0 when there is none).
size_t previous_grapheme_boundary(const Rope& text, size_t to);

// Whether an extended grapheme cluster begins or ends at the offset (0 and the length always do).
bool is_grapheme_boundary(std::string_view text, size_t offset);

}  // namespace dedo_rive::input
