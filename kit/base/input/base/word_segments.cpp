#include "kit/base/input/base/word_segments.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "kit/base/input/base/rope.h"
#include "zoda/base/error.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::input {
namespace {

// ---------------------------------------------------------------------------------------------
// A read-only UText over the bytes [base, base + length) of a rope. Native indices are byte
// offsets from `base`. Each access decodes one window of the rope into UTF-16 in the UText's own
// extra space, with the native offset of every unit beside it.

constexpr int32_t kWindowUnits = 256;
// Bytes decoded behind an index on a backward access; each byte gives at most one unit.
constexpr int64_t kBackwardBytes = 192;

struct RopeTextWindow {
  UChar units[kWindowUnits + 2];
  int32_t native[kWindowUnits + 3];  // offset from chunkNativeStart of each unit, and of the end
};

const Rope& ws_rope(const UText* ut) { return *static_cast<const Rope*>(ut->context); }
int64_t ws_base(const UText* ut) { return ut->a; }
int64_t ws_length(const UText* ut) { return ut->b; }
RopeTextWindow& ws_window(const UText* ut) { return *static_cast<RopeTextWindow*>(ut->pExtra); }

// Decodes the rope's characters from `begin` up to `end` (both character edges) into the window,
// stopping early when the window is full.
void ws_fill(UText* ut, int64_t begin, int64_t end) {
  RopeTextWindow& w = ws_window(ut);
  const Rope& rope = ws_rope(ut);
  int32_t n = 0;
  int32_t ascii_prefix = -1;
  int64_t at = begin;
  for (Rope::Chunks chunks = rope.chunks_at(size_t(begin), Bias::Right); at < end && n < kWindowUnits;) {
    Rope::ChunkRef c = chunks.chunk();
    if (c.text.empty()) break;
    size_t i = size_t(at) - c.start;
    while (i < c.text.size() && at < end && n < kWindowUnits) {
      zoda::utf8::Decoded d = zoda::utf8::decode(c.text, i);
      int32_t rel = int32_t(at - begin);
      if (d.ch < 0x10000) {
        if (d.ch >= 0x80 && ascii_prefix < 0) ascii_prefix = n;
        w.units[n] = UChar(d.ch);
        w.native[n++] = rel;
      } else {
        if (ascii_prefix < 0) ascii_prefix = n;
        w.units[n] = U16_LEAD(d.ch);
        w.native[n++] = rel;
        w.units[n] = U16_TRAIL(d.ch);
        w.native[n++] = rel;
      }
      i += d.len;
      at += d.len;
    }
    if (i >= c.text.size() && !chunks.next()) break;
  }
  w.native[n] = int32_t(at - begin);
  ut->chunkContents = w.units;
  ut->chunkLength = n;
  ut->chunkNativeStart = begin - ws_base(ut);
  ut->chunkNativeLimit = at - ws_base(ut);
  ut->nativeIndexingLimit = ascii_prefix < 0 ? n : ascii_prefix;
  ut->chunkOffset = 0;
}

// The unit of the window at which the character holding the native index starts.
int32_t ws_unit_of(const UText* ut, int64_t index) {
  const RopeTextWindow& w = ws_window(ut);
  int64_t rel = index - ut->chunkNativeStart;
  if (rel <= 0) return 0;
  if (rel < ut->nativeIndexingLimit) return int32_t(rel);
  const int32_t* first = w.native;
  const int32_t* last = w.native + ut->chunkLength + 1;
  // The last unit whose offset is at or below the index, moved back to its character's lead.
  const int32_t* it = std::upper_bound(first, last, int32_t(rel));
  int32_t k = int32_t(it - first) - 1;
  while (k > 0 && w.native[k - 1] == w.native[k]) --k;
  return std::min(k, ut->chunkLength);
}

size_t ws_clip_left(const UText* ut, int64_t native) {
  return ws_rope(ut).clip_offset(size_t(ws_base(ut) + native), Bias::Left);
}

UBool ws_access(UText* ut, int64_t index, UBool forward) {
  int64_t length = ws_length(ut);
  if (forward) {
    if (index < 0) index = 0;
    if (index >= length) {
      if (ut->chunkNativeLimit != length || ut->chunkNativeStart > length) {
        int64_t end = ws_base(ut) + length;
        int64_t begin = std::max<int64_t>(ws_base(ut), end - kBackwardBytes);
        ws_fill(ut, int64_t(ws_rope(ut).clip_offset(size_t(begin), Bias::Left)), end);
      }
      ut->chunkOffset = ut->chunkLength;
      return false;
    }
    if (index < ut->chunkNativeStart || index >= ut->chunkNativeLimit) {
      ws_fill(ut, int64_t(ws_clip_left(ut, index)), ws_base(ut) + length);
    }
    ut->chunkOffset = ws_unit_of(ut, index);
    return true;
  }
  if (index > length) index = length;
  if (index <= 0) {
    if (ut->chunkNativeStart != 0) ws_fill(ut, ws_base(ut), ws_base(ut) + length);
    ut->chunkOffset = 0;
    return false;
  }
  if (index <= ut->chunkNativeStart || index > ut->chunkNativeLimit) {
    const Rope& rope = ws_rope(ut);
    int64_t end = int64_t(rope.clip_offset(size_t(ws_base(ut) + index), Bias::Right));
    int64_t begin = std::max<int64_t>(ws_base(ut), end - kBackwardBytes);
    ws_fill(ut, int64_t(rope.clip_offset(size_t(begin), Bias::Left)), end);
  }
  ut->chunkOffset = index == ut->chunkNativeLimit ? ut->chunkLength : ws_unit_of(ut, index);
  return true;
}

int64_t ws_native_length(UText* ut) { return ws_length(ut); }

int64_t ws_map_offset_to_native(const UText* ut) {
  return ut->chunkNativeStart + ws_window(ut).native[ut->chunkOffset];
}

int32_t ws_map_native_index_to_utf16(const UText* ut, int64_t index) { return ws_unit_of(ut, index); }

int32_t ws_extract(UText* ut, int64_t start, int64_t limit, UChar* dest, int32_t capacity, UErrorCode* status) {
  if (U_FAILURE(*status)) return 0;
  if (capacity < 0 || (dest == nullptr && capacity > 0) || start > limit) {
    *status = U_ILLEGAL_ARGUMENT_ERROR;
    return 0;
  }
  int64_t length = ws_length(ut);
  start = std::clamp<int64_t>(start, 0, length);
  limit = std::clamp<int64_t>(limit, 0, length);
  const Rope& rope = ws_rope(ut);
  size_t from = rope.clip_offset(size_t(ws_base(ut) + start), Bias::Left);
  size_t to = rope.clip_offset(size_t(ws_base(ut) + limit), Bias::Left);
  int32_t n = 0;
  Rope::Chars chars = rope.chars_at(from);
  while (chars.offset() < to) {
    std::optional<char32_t> c = chars.next();
    if (!c) break;
    UChar32 u = UChar32(*c);
    if (u < 0x10000) {
      if (n < capacity) dest[n] = UChar(u);
      ++n;
    } else {
      if (n + 1 < capacity) {
        dest[n] = U16_LEAD(u);
        dest[n + 1] = U16_TRAIL(u);
      }
      n += 2;
    }
  }
  if (n < capacity) {
    dest[n] = 0;
  } else if (n == capacity) {
    *status = U_STRING_NOT_TERMINATED_WARNING;
  } else {
    *status = U_BUFFER_OVERFLOW_ERROR;
  }
  ws_access(ut, int64_t(to) - ws_base(ut), true);
  return n;
}

UText* ws_clone(UText* dest, const UText* src, UBool deep, UErrorCode* status) {
  if (U_FAILURE(*status)) return dest;
  if (deep) {
    *status = U_UNSUPPORTED_ERROR;
    return dest;
  }
  dest = utext_setup(dest, src->extraSize, status);
  if (U_FAILURE(*status)) return dest;
  void* extra = dest->pExtra;
  int32_t flags = dest->flags;
  std::memcpy(static_cast<void*>(dest), src, size_t(std::min(src->sizeOfStruct, dest->sizeOfStruct)));
  dest->pExtra = extra;
  dest->flags = flags;
  std::memcpy(extra, src->pExtra, size_t(src->extraSize));
  dest->chunkContents = static_cast<RopeTextWindow*>(extra)->units;
  return dest;
}

void ws_close(UText*) {}

const UTextFuncs kRopeTextFuncs = {
    sizeof(UTextFuncs), 0, 0, 0, ws_clone, ws_native_length, ws_access, ws_extract, nullptr, nullptr,
    ws_map_offset_to_native, ws_map_native_index_to_utf16, ws_close, nullptr, nullptr, nullptr,
};

// Opens a UText over the bytes [begin, end) of the rope, both character edges.
struct RopeText {
  UText* ut = nullptr;

  RopeText(const Rope& rope, size_t begin, size_t end) {
    UErrorCode status = U_ZERO_ERROR;
    ut = utext_setup(nullptr, sizeof(RopeTextWindow), &status);
    if (U_FAILURE(status)) zoda::fatal("cannot open a text for word segmentation");
    ut->pFuncs = &kRopeTextFuncs;
    ut->context = &rope;
    ut->a = int64_t(begin);
    ut->b = int64_t(end - begin);
    ut->chunkNativeStart = 0;
    ut->chunkNativeLimit = 0;
    ut->chunkLength = 0;
    ut->chunkOffset = 0;
    ut->nativeIndexingLimit = 0;
    ut->chunkContents = ws_window(ut).units;
    ws_window(ut).native[0] = 0;
  }
  ~RopeText() { utext_close(ut); }
  RopeText(const RopeText&) = delete;
  RopeText& operator=(const RopeText&) = delete;
};

// ---------------------------------------------------------------------------------------------

struct BreakIteratorCloser {
  void operator()(UBreakIterator* bi) const { ubrk_close(bi); }
};

// One word segmenter per thread, opened on first use (opening one costs far more than a step).
UBreakIterator* ws_word_breaker() {
  thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> breaker = [] {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* bi = ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
    if (U_FAILURE(status)) zoda::fatal("cannot open the word segmenter");
    return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(bi);
  }();
  return breaker.get();
}

// Segments handed to ICU are at most this long (its positions are 32-bit).
constexpr size_t kMaxSegmentedBytes = size_t(std::numeric_limits<int32_t>::max()) - 1;

bool ws_has_non_white_space(const Rope& rope, size_t from, size_t to) {
  for (Rope::Chars chars = rope.chars_at(from); chars.offset() < to;) {
    std::optional<char32_t> c = chars.next();
    if (!c) break;
    if (!u_isUWhiteSpace(UChar32(*c))) return true;
  }
  return false;
}

// Attaches the segmenter to the rope's bytes [begin, end); detaches it again when done, so it
// never holds on to a rope that may go away.
struct AttachedBreaker {
  RopeText text;
  UBreakIterator* bi;

  AttachedBreaker(const Rope& rope, size_t begin, size_t end) : text(rope, begin, end), bi(ws_word_breaker()) {
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setUText(bi, text.ut, &status);
    if (U_FAILURE(status)) zoda::fatal("cannot segment the text into words");
  }
  ~AttachedBreaker() {
    UErrorCode status = U_ZERO_ERROR;
    static const UChar kEmpty[1] = {0};
    ubrk_setText(bi, kEmpty, 0, &status);
  }
  AttachedBreaker(const AttachedBreaker&) = delete;
  AttachedBreaker& operator=(const AttachedBreaker&) = delete;
};

}  // namespace

size_t next_word_segment_end(const Rope& text, size_t from) {
  size_t len = text.len();
  from = text.clip_offset(from, Bias::Left);
  if (from >= len) return len;
  size_t end = len - from > kMaxSegmentedBytes ? text.clip_offset(from + kMaxSegmentedBytes, Bias::Left) : len;
  AttachedBreaker breaker(text, from, end);
  int32_t pos = ubrk_first(breaker.bi);
  for (int32_t next = ubrk_next(breaker.bi); next != UBRK_DONE; pos = next, next = ubrk_next(breaker.bi)) {
    if (ws_has_non_white_space(text, from + size_t(pos), from + size_t(next))) return from + size_t(next);
  }
  return len;
}

size_t previous_word_segment_start(const Rope& text, size_t to) {
  to = text.clip_offset(to, Bias::Left);
  if (to == 0) return 0;
  size_t begin = to > kMaxSegmentedBytes ? text.clip_offset(to - kMaxSegmentedBytes, Bias::Right) : 0;
  AttachedBreaker breaker(text, begin, to);
  int32_t pos = ubrk_last(breaker.bi);
  for (int32_t prev = ubrk_previous(breaker.bi); prev != UBRK_DONE; pos = prev, prev = ubrk_previous(breaker.bi)) {
    if (ws_has_non_white_space(text, begin + size_t(prev), begin + size_t(pos))) return begin + size_t(prev);
  }
  return 0;
}

}  // namespace dedo_rive::input
