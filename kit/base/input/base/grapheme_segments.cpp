#include "kit/base/input/base/grapheme_segments.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/base/rope_segmenter.h"
#include "zoda/base/error.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::input {
namespace {

// How far the segmenter may look on either side of a step: no cluster a person writes is near it.
constexpr size_t kSegmenterReach = size_t(1) << 20;

// Ask: the segmenter decides. AfterRegional, AfterJoiner: the characters before the pair do.
enum class GraphemePair : uint8_t { Edge, Joined, Ask, AfterRegional, AfterJoiner };

bool gs_known(int32_t k) {
  switch (k) {
    case U_GCB_OTHER:
    case U_GCB_CONTROL:
    case U_GCB_CR:
    case U_GCB_LF:
    case U_GCB_EXTEND:
    case U_GCB_L:
    case U_GCB_V:
    case U_GCB_T:
    case U_GCB_LV:
    case U_GCB_LVT:
    case U_GCB_SPACING_MARK:
    case U_GCB_PREPEND:
    case U_GCB_REGIONAL_INDICATOR:
    case U_GCB_ZWJ: return true;
    default: return false;  // the emoji classes of older Unicode versions, and any later one
  }
}

// What UAX #29 says between `a` and `b` where the two decide it alone: the rules up to GB9b, and
// the final "break everywhere else" where no later rule could apply. The later rules look further
// back: GB11 (an emoji after an emoji, its extenders and a joiner) and GB12 and GB13 (the parity
// of a run of regional indicators) are answered from the characters before the pair; GB9c (a
// consonant after a linker's run) and classes this table does not know are the segmenter's.
GraphemePair gs_pair(char32_t a, char32_t b) {
  // Below U+0300 every character is of the classes Other, Control, CR or LF.
  if (a < 0x300 && b < 0x300) return a == U'\r' && b == U'\n' ? GraphemePair::Joined : GraphemePair::Edge;
  const int32_t ka = u_getIntPropertyValue(UChar32(a), UCHAR_GRAPHEME_CLUSTER_BREAK);
  const int32_t kb = u_getIntPropertyValue(UChar32(b), UCHAR_GRAPHEME_CLUSTER_BREAK);
  if (!gs_known(ka) || !gs_known(kb)) return GraphemePair::Ask;
  if (ka == U_GCB_CR && kb == U_GCB_LF) return GraphemePair::Joined;                            // GB3
  auto control = [](int32_t k) { return k == U_GCB_CONTROL || k == U_GCB_CR || k == U_GCB_LF; };
  if (control(ka) || control(kb)) return GraphemePair::Edge;                                      // GB4, GB5
  if (ka == U_GCB_L && (kb == U_GCB_L || kb == U_GCB_V || kb == U_GCB_LV || kb == U_GCB_LVT))     // GB6
    return GraphemePair::Joined;
  if ((ka == U_GCB_LV || ka == U_GCB_V) && (kb == U_GCB_V || kb == U_GCB_T)) return GraphemePair::Joined;  // GB7
  if ((ka == U_GCB_LVT || ka == U_GCB_T) && kb == U_GCB_T) return GraphemePair::Joined;                 // GB8
  if (kb == U_GCB_EXTEND || kb == U_GCB_ZWJ || kb == U_GCB_SPACING_MARK) return GraphemePair::Joined;  // GB9, GB9a
  if (ka == U_GCB_PREPEND) return GraphemePair::Joined;                                                // GB9b
  if (ka == U_GCB_REGIONAL_INDICATOR && kb == U_GCB_REGIONAL_INDICATOR) return GraphemePair::AfterRegional;
  if ((ka == U_GCB_EXTEND || ka == U_GCB_ZWJ) && kb == U_GCB_OTHER) {
    // An emoji joins only after a joiner; conjunct consonants are all at U+0900 or above.
    if (u_hasBinaryProperty(UChar32(b), UCHAR_EXTENDED_PICTOGRAPHIC))
      return ka == U_GCB_ZWJ ? GraphemePair::AfterJoiner : GraphemePair::Edge;
    if (b >= 0x900) return GraphemePair::Ask;
  }
  return GraphemePair::Edge;  // GB999
}

bool gs_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The pair of `a` (starting at `a_at` of the chunk `s`) and the character after it, with the rules
// that look back answered from the characters before `a`. A look back that reaches the start of
// a chunk that is not the text's is the segmenter's.
GraphemePair gs_between(std::string_view s, bool text_starts_here, size_t a_at, char32_t a, char32_t b) {
  GraphemePair pair = gs_pair(a, b);
  if (pair != GraphemePair::AfterRegional && pair != GraphemePair::AfterJoiner) return pair;
  size_t at = a_at;
  if (pair == GraphemePair::AfterRegional) {
    // GB12, GB13: the pair joins when an odd number of regional indicators ends with `a`.
    bool odd = true;
    for (; at > 0; odd = !odd) {
      const zoda::utf8::Decoded d = zoda::utf8::decode_before(s, at);
      if (u_getIntPropertyValue(UChar32(d.ch), UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_REGIONAL_INDICATOR) break;
      at -= d.len;
    }
    if (at == 0 && !text_starts_here) return GraphemePair::Ask;
    return odd ? GraphemePair::Joined : GraphemePair::Edge;
  }
  // GB11: `a` is a joiner; the pair joins when an emoji comes before it and its extenders.
  while (at > 0) {
    const zoda::utf8::Decoded d = zoda::utf8::decode_before(s, at);
    if (u_getIntPropertyValue(UChar32(d.ch), UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_EXTEND)
      return u_hasBinaryProperty(UChar32(d.ch), UCHAR_EXTENDED_PICTOGRAPHIC) ? GraphemePair::Joined : GraphemePair::Edge;
    at -= d.len;
  }
  return text_starts_here ? GraphemePair::Edge : GraphemePair::Ask;
}

// The segmenter's answer, over the characters within reach of the offset: the first cluster edge
// after it (`forward`) or the last before it.
size_t gs_by_segmenter(const Rope& text, size_t offset, bool forward) {
  const size_t len = text.len();
  offset = text.clip_offset(offset, forward ? Bias::Left : Bias::Right);
  const size_t begin = offset > kSegmenterReach ? text.clip_offset(offset - kSegmenterReach, Bias::Left) : 0;
  const size_t end = len - offset > kSegmenterReach ? text.clip_offset(offset + kSegmenterReach, Bias::Right) : len;
  RopeSegmenter clusters(SegmentKind::Grapheme, text, begin, end);
  const int32_t at = int32_t(offset - begin);
  const int32_t edge = forward ? ubrk_following(clusters.get(), at) : ubrk_preceding(clusters.get(), at);
  if (edge == UBRK_DONE) return forward ? end : begin;
  return begin + size_t(edge);
}

}  // namespace

size_t next_grapheme_boundary(const Rope& text, size_t from) {
  const size_t len = text.len();
  if (from >= len) return len;
  // Characters never straddle chunks; clusters may, and those go to the segmenter.
  const Rope::ChunkRef chunk = text.chunk_at(from, Bias::Right);
  const std::string_view s = chunk.text;
  size_t at = from - chunk.start;
  while (at > 0 && gs_continuation(s[at])) --at;
  zoda::utf8::Decoded before = zoda::utf8::decode(s, at);
  for (at += before.len; at < s.size();) {
    const zoda::utf8::Decoded next = zoda::utf8::decode(s, at);
    const GraphemePair pair = gs_between(s, chunk.start == 0, at - before.len, before.ch, next.ch);
    if (pair == GraphemePair::Edge) return chunk.start + at;
    if (pair != GraphemePair::Joined) return gs_by_segmenter(text, from, true);
    before = next;
    at += next.len;
  }
  return chunk.start + at == len ? len : gs_by_segmenter(text, from, true);
}

size_t previous_grapheme_boundary(const Rope& text, size_t to) {
  to = std::min(to, text.len());
  if (to == 0) return 0;
  const Rope::ChunkRef chunk = text.chunk_at(to, Bias::Left);
  const std::string_view s = chunk.text;
  if (to <= chunk.start) return gs_by_segmenter(text, to, false);
  // The start of the character holding the byte before `to`: the first candidate.
  size_t at = to - chunk.start - 1;
  while (at > 0 && gs_continuation(s[at])) --at;
  zoda::utf8::Decoded after = zoda::utf8::decode(s, at);
  for (;;) {
    if (chunk.start + at == 0) return 0;
    if (at == 0) return gs_by_segmenter(text, to, false);
    const zoda::utf8::Decoded before = zoda::utf8::decode_before(s, at);
    const GraphemePair pair = gs_between(s, chunk.start == 0, at - before.len, before.ch, after.ch);
    if (pair == GraphemePair::Edge) return chunk.start + at;
    if (pair != GraphemePair::Joined) return gs_by_segmenter(text, to, false);
    after = before;
    at -= before.len;
  }
}

bool is_grapheme_boundary(std::string_view text, size_t offset) {
  if (offset == 0 || offset >= text.size()) return true;
  if (gs_continuation(text[offset])) return false;  // inside a character
  // The segmenter's positions are 32-bit: beyond that, a window around the offset decides (no
  // cluster is anywhere near that long).
  constexpr size_t kWindow = 4096;
  size_t begin = 0;
  size_t end = text.size();
  if (text.size() > size_t(std::numeric_limits<int32_t>::max())) {
    begin = offset > kWindow ? offset - kWindow : 0;
    while (begin > 0 && gs_continuation(text[begin])) --begin;
    end = std::min(text.size(), offset + kWindow);
    while (end < text.size() && gs_continuation(text[end])) ++end;
  }
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data() + begin, static_cast<int64_t>(end - begin), &status);
  if (U_FAILURE(status)) zoda::fatal("cannot segment the text into graphemes");
  UBreakIterator* bi = thread_segmenter(SegmentKind::Grapheme);
  ubrk_setUText(bi, ut, &status);
  if (U_FAILURE(status)) zoda::fatal("cannot segment the text into graphemes");
  const bool boundary = ubrk_isBoundary(bi, static_cast<int32_t>(offset - begin)) != 0;
  // Detached again, so the segmenter never holds on to the caller's text.
  static const UChar kEmpty[1] = {0};
  ubrk_setText(bi, kEmpty, 0, &status);
  utext_close(ut);
  return boundary;
}

}  // namespace dedo_rive::input
