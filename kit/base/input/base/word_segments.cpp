/*
 * Finds the nearest word edge before or after an offset by running an ICU word iterator over a
 * bounded window of the rope. Both functions walk the segments outwards from the offset and stop
 * at the first one that is not all white space.
 */
#include "kit/base/input/base/word_segments.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <optional>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/base/rope_segmenter.h"

namespace dedo_rive::input {
namespace {

bool ws_has_non_white_space(const Rope& rope, size_t from, size_t to) {
  for (Rope::Chars chars = rope.chars_at(from); chars.offset() < to;) {
    std::optional<char32_t> c = chars.next();
    if (!c) break;
    if (!u_isUWhiteSpace(UChar32(*c))) return true;
  }
  return false;
}

}  // namespace

size_t next_word_segment_end(const Rope& text, size_t from) {
  size_t len = text.len();
  from = text.clip_offset(from, Bias::Left);
  if (from >= len) return len;
  size_t end = len - from > kMaxSegmentedBytes ? text.clip_offset(from + kMaxSegmentedBytes, Bias::Left) : len;
  RopeSegmenter words(SegmentKind::Word, text, from, end);
  int32_t pos = ubrk_first(words.get());
  for (int32_t next = ubrk_next(words.get()); next != UBRK_DONE; pos = next, next = ubrk_next(words.get())) {
    // Iterator positions count from `from`. In "foo bar" from 3, the segment 3..4 is a space and
    // is skipped; "bar" gives 3 + 4 = 7.
    if (ws_has_non_white_space(text, from + size_t(pos), from + size_t(next))) return from + size_t(next);
  }
  return len;
}

size_t previous_word_segment_start(const Rope& text, size_t to) {
  to = text.clip_offset(to, Bias::Left);
  if (to == 0) return 0;
  size_t begin = to > kMaxSegmentedBytes ? text.clip_offset(to - kMaxSegmentedBytes, Bias::Right) : 0;
  RopeSegmenter words(SegmentKind::Word, text, begin, to);
  int32_t pos = ubrk_last(words.get());
  for (int32_t prev = ubrk_previous(words.get()); prev != UBRK_DONE; pos = prev, prev = ubrk_previous(words.get())) {
    // In "foo bar " from 8, the trailing space is skipped and "bar" gives 4.
    if (ws_has_non_white_space(text, begin + size_t(prev), begin + size_t(pos))) return begin + size_t(prev);
  }
  return 0;
}

}  // namespace dedo_rive::input
