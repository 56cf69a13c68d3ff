/*
 * Lets ICU's break iterators run over part of a rope without first copying it into one flat
 * string. `rs_open` wraps the rope in a custom `UText`; when ICU asks for an index outside the
 * current window, `rs_access` has `rs_fill` decode a new one, and the mapping functions translate
 * between its UTF-16 units and byte offsets. `RopeSegmenter` attaches such a text to the thread's
 * shared iterator and detaches it on destruction. The rope is borrowed throughout, so it has to
 * stay alive and unchanged while a segmenter uses it.
 */
#include "kit/base/input/base/rope_segmenter.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "kit/base/input/base/rope.h"
#include "zoda/base/error.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::input {
namespace {

// A read-only UText over the bytes [base, base + length) of a rope. Native indices are byte
// offsets from `base`. Each access decodes one window of the rope into UTF-16 in the UText's own
// extra space, with the native offset of every unit beside it.

constexpr int32_t kWindowUnits = 256;
// Bytes decoded behind an index on a backward access; each byte gives at most one unit.
constexpr int64_t kBackwardBytes = 192;

// Filling stops once `kWindowUnits` is reached, but a surrogate pair begun at unit 255 still
// writes 255 and 256, making 257 units. `native` needs one entry more for the end offset.
struct RopeTextWindow {
  UChar units[kWindowUnits + 2];
  int32_t native[kWindowUnits + 3];  // offset from chunkNativeStart of each unit, and of the end
};

const Rope& rs_rope(const UText* ut) { return *static_cast<const Rope*>(ut->context); }
int64_t rs_base(const UText* ut) { return ut->a; }
int64_t rs_length(const UText* ut) { return ut->b; }
RopeTextWindow& rs_window(const UText* ut) { return *static_cast<RopeTextWindow*>(ut->pExtra); }

// Decodes the rope's characters from `begin` up to `end` (both character edges) into the window,
// stopping early when the window is full.
void rs_fill(UText* ut, int64_t begin, int64_t end) {
  RopeTextWindow& w = rs_window(ut);
  const Rope& rope = rs_rope(ut);
  int32_t n = 0;
  int32_t ascii_prefix = -1;
  int64_t at = begin;
  for (Rope::Chunks chunks = rope.chunks_at(size_t(begin), Bias::Right); at < end && n < kWindowUnits;) {
    Rope::ChunkRef c = chunks.chunk();
    if (c.text.empty()) break;
    // `begin` may lie in the middle of a chunk, so the first position is taken relative to the
    // chunk's start; later chunks begin at 0.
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
        // Both halves carry the offset of the same character, so either one maps back to the
        // character's start.
        w.native[n++] = rel;
      }
      i += d.len;
      at += d.len;
    }
    if (i >= c.text.size() && !chunks.next()) break;
  }
  // The closing entry lets a position after the last unit be mapped like any other.
  w.native[n] = int32_t(at - begin);
  ut->chunkContents = w.units;
  ut->chunkLength = n;
  ut->chunkNativeStart = begin - rs_base(ut);
  ut->chunkNativeLimit = at - rs_base(ut);
  // Up to the first non-ASCII unit, one unit is one byte, and ICU may use native offsets as unit
  // offsets directly. With "ab" before a two-byte character the limit is 2.
  ut->nativeIndexingLimit = ascii_prefix < 0 ? n : ascii_prefix;
  ut->chunkOffset = 0;
}

// The unit of the window at which the character holding the native index starts.
int32_t rs_unit_of(const UText* ut, int64_t index) {
  const RopeTextWindow& w = rs_window(ut);
  int64_t rel = index - ut->chunkNativeStart;
  if (rel <= 0) return 0;
  // Inside the ASCII prefix the byte distance already is the unit index, so the search is skipped.
  if (rel < ut->nativeIndexingLimit) return int32_t(rel);
  const int32_t* first = w.native;
  const int32_t* last = w.native + ut->chunkLength + 1;
  // The last unit whose offset is at or below the index, moved back to its character's lead.
  const int32_t* it = std::upper_bound(first, last, int32_t(rel));
  int32_t k = int32_t(it - first) - 1;
  while (k > 0 && w.native[k - 1] == w.native[k]) --k;
  // The extra entry for the end takes part in the search, so an index at the window's limit gives
  // `chunkLength`.
  return std::min(k, ut->chunkLength);
}

size_t rs_clip_left(const UText* ut, int64_t native) {
  return rs_rope(ut).clip_offset(size_t(rs_base(ut) + native), Bias::Left);
}

UBool rs_access(UText* ut, int64_t index, UBool forward) {
  int64_t length = rs_length(ut);
  if (forward) {
    if (index < 0) index = 0;
    if (index >= length) {
      // A window that already reaches the end is reused; otherwise the tail is decoded, so that
      // stepping backward from the end finds text.
      if (ut->chunkNativeLimit != length || ut->chunkNativeStart > length) {
        int64_t end = rs_base(ut) + length;
        int64_t begin = std::max<int64_t>(rs_base(ut), end - kBackwardBytes);
        rs_fill(ut, int64_t(rs_rope(ut).clip_offset(size_t(begin), Bias::Left)), end);
      }
      ut->chunkOffset = ut->chunkLength;
      return false;
    }
    // Going forward, the unit at `index` itself must be in the window, so the start is included
    // and the limit is not.
    if (index < ut->chunkNativeStart || index >= ut->chunkNativeLimit) {
      rs_fill(ut, int64_t(rs_clip_left(ut, index)), rs_base(ut) + length);
    }
    ut->chunkOffset = rs_unit_of(ut, index);
    return true;
  }
  if (index > length) index = length;
  if (index <= 0) {
    if (ut->chunkNativeStart != 0) rs_fill(ut, rs_base(ut), rs_base(ut) + length);
    ut->chunkOffset = 0;
    return false;
  }
  // Going backward, the unit before `index` is wanted, so the start is excluded and the limit
  // included, the reverse of the forward test.
  if (index <= ut->chunkNativeStart || index > ut->chunkNativeLimit) {
    const Rope& rope = rs_rope(ut);
    int64_t end = int64_t(rope.clip_offset(size_t(rs_base(ut) + index), Bias::Right));
    int64_t begin = std::max<int64_t>(rs_base(ut), end - kBackwardBytes);
    // The window has to reach `end`. Moving the start back to a character edge adds at most 3
    // bytes, so 195 bytes give at most 195 units, which fit in 256.
    rs_fill(ut, int64_t(rope.clip_offset(size_t(begin), Bias::Left)), end);
  }
  ut->chunkOffset = index == ut->chunkNativeLimit ? ut->chunkLength : rs_unit_of(ut, index);
  return true;
}

int64_t rs_native_length(UText* ut) { return rs_length(ut); }

int64_t rs_map_offset_to_native(const UText* ut) {
  return ut->chunkNativeStart + rs_window(ut).native[ut->chunkOffset];
}

int32_t rs_map_native_index_to_utf16(const UText* ut, int64_t index) { return rs_unit_of(ut, index); }

// Copies the range as UTF-16 and returns its full length even when `dest` is too small, so a call
// with capacity 0 measures the text. An end inside a character moves to that character's start.
int32_t rs_extract(UText* ut, int64_t start, int64_t limit, UChar* dest, int32_t capacity, UErrorCode* status) {
  if (U_FAILURE(*status)) return 0;
  if (capacity < 0 || (dest == nullptr && capacity > 0) || start > limit) {
    *status = U_ILLEGAL_ARGUMENT_ERROR;
    return 0;
  }
  int64_t length = rs_length(ut);
  start = std::clamp<int64_t>(start, 0, length);
  limit = std::clamp<int64_t>(limit, 0, length);
  const Rope& rope = rs_rope(ut);
  size_t from = rope.clip_offset(size_t(rs_base(ut) + start), Bias::Left);
  size_t to = rope.clip_offset(size_t(rs_base(ut) + limit), Bias::Left);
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
      // A pair is written whole or not at all. With one free unit left, nothing is stored, but `n`
      // still grows by 2 and ends in the overflow status.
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
  // ICU expects the iteration position to be at the end of the extracted text afterwards.
  rs_access(ut, int64_t(to) - rs_base(ut), true);
  return n;
}

UText* rs_clone(UText* dest, const UText* src, UBool deep, UErrorCode* status) {
  if (U_FAILURE(*status)) return dest;
  if (deep) {
    *status = U_UNSUPPORTED_ERROR;
    return dest;
  }
  // `utext_setup` gives the clone its own extra space and flags. Both are saved before the struct
  // copy overwrites them, then restored, since they describe the clone's own storage.
  dest = utext_setup(dest, src->extraSize, status);
  if (U_FAILURE(*status)) return dest;
  void* extra = dest->pExtra;
  int32_t flags = dest->flags;
  std::memcpy(static_cast<void*>(dest), src, size_t(std::min(src->sizeOfStruct, dest->sizeOfStruct)));
  dest->pExtra = extra;
  dest->flags = flags;
  std::memcpy(extra, src->pExtra, size_t(src->extraSize));
  // The copied pointer still refers to the source's window, which the source may refill or free;
  // the clone must read its own copy. The rope itself stays shared.
  dest->chunkContents = static_cast<RopeTextWindow*>(extra)->units;
  return dest;
}

// Nothing to release: the rope is borrowed, and `utext_close` frees the extra space itself.
void rs_close(UText*) {}

// The entries after `rs_extract` are the replace and copy operations, left null because the text
// is read-only.
const UTextFuncs kRopeTextFuncs = {
    sizeof(UTextFuncs), 0, 0, 0, rs_clone, rs_native_length, rs_access, rs_extract, nullptr, nullptr,
    rs_map_offset_to_native, rs_map_native_index_to_utf16, rs_close, nullptr, nullptr, nullptr,
};

// A UText over the bytes [begin, end) of the rope, both character edges.
UText* rs_open(const Rope& rope, size_t begin, size_t end) {
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_setup(nullptr, sizeof(RopeTextWindow), &status);
  if (U_FAILURE(status)) zoda::fatal("cannot open a text for segmentation");
  ut->pFuncs = &kRopeTextFuncs;
  ut->context = &rope;
  ut->a = int64_t(begin);
  ut->b = int64_t(end - begin);
  // The window starts out empty at offset 0, so the first forward access to a non-empty text falls
  // outside it and triggers a fill.
  ut->chunkNativeStart = 0;
  ut->chunkNativeLimit = 0;
  ut->chunkLength = 0;
  ut->chunkOffset = 0;
  ut->nativeIndexingLimit = 0;
  ut->chunkContents = rs_window(ut).units;
  rs_window(ut).native[0] = 0;
  return ut;
}

struct BreakIteratorCloser {
  void operator()(UBreakIterator* bi) const { ubrk_close(bi); }
};

std::unique_ptr<UBreakIterator, BreakIteratorCloser> rs_open_segmenter(UBreakIteratorType type) {
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* bi = ubrk_open(type, "", nullptr, 0, &status);
  if (U_FAILURE(status)) zoda::fatal("cannot open a text segmenter");
  return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(bi);
}

}  // namespace

// Keeps one iterator for each kind on each thread, opened on first use and closed when the thread
// ends. The caller borrows the pointer and must neither close it nor pass it to another thread.
UBreakIterator* thread_segmenter(SegmentKind kind) {
  if (kind == SegmentKind::Word) {
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> words = rs_open_segmenter(UBRK_WORD);
    return words.get();
  }
  thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> graphemes = rs_open_segmenter(UBRK_CHARACTER);
  return graphemes.get();
}

// Segmenters of the same kind on one thread share an iterator, so a second one takes over the
// first one's text; their lifetimes must not overlap.
RopeSegmenter::RopeSegmenter(SegmentKind kind, const Rope& rope, size_t begin, size_t end)
    : text_(rs_open(rope, begin, end)), bi_(thread_segmenter(kind)) {
  UErrorCode status = U_ZERO_ERROR;
  ubrk_setUText(bi_, text_, &status);
  if (U_FAILURE(status)) zoda::fatal("cannot segment the text");
}

RopeSegmenter::~RopeSegmenter() {
  UErrorCode status = U_ZERO_ERROR;
  static const UChar kEmpty[1] = {0};
  // The iterator outlives this object and holds its own shallow clone of the text, which points at
  // the rope. Giving it an empty text drops that reference before the rope can go away; `kEmpty`
  // is static because the iterator keeps pointing to it.
  ubrk_setText(bi_, kEmpty, 0, &status);
  utext_close(text_);
}

}  // namespace dedo_rive::input
