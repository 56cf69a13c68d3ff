#include "kit/base/input/base/rope.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <simdutf.h>

#include "zoda/base/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dedo_rive::input {
namespace rope_detail {

// Chunks are cut to a little under a full chunk, leaving room to type into; a cut that leaves
// less than a quarter of one merges it with a neighbour, so every chunk but the only one of a
// short text holds at least a quarter.
constexpr size_t kCutChunk = Chunk::kCapacity - 64;
constexpr size_t kMinChunk = Chunk::kCapacity / 4;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

auto by_bytes = [](const TextSummary& s) { return s.bytes; };
auto by_lines = [](const TextSummary& s) { return s.lines; };
auto by_chars = [](const TextSummary& s) { return s.chars; };
auto by_utf16 = [](const TextSummary& s) { return s.utf16; };

// Cuts valid UTF-8 into chunks of nearly equal size, between characters.
void cut_chunks(std::string_view text, Rope::Tree::Builder& out) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t rest = text.size() - pos;
    size_t pieces = (rest + kCutChunk - 1) / kCutChunk;
    size_t end = pos + (rest + pieces - 1) / pieces;
    while (end < text.size() && is_continuation(text[end])) --end;
    out.push_with([&](Chunk& c) {
      c.len = uint16_t(end - pos);
      std::memcpy(c.bytes, text.data() + pos, end - pos);
      return TextSummary::of(c.text());
    });
    pos = end;
  }
}

// Counts of a run of bytes: continuation bytes, lead bytes of four-byte characters, line feeds.
struct ByteCounts {
  size_t continuation = 0;
  size_t astral = 0;
  size_t line_feeds = 0;
};

ByteCounts count_bytes(const char* p, size_t n) {
  ByteCounts c;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i high2 = _mm_set1_epi8(char(0xC0));
  const __m128i cont = _mm_set1_epi8(char(0x80));
  const __m128i lead4 = _mm_set1_epi8(char(0xF0));
  const __m128i lf = _mm_set1_epi8('\n');
  auto total = [&](__m128i bytes) {
    __m128i sums = _mm_sad_epu8(bytes, zero);
    return size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  };
  while (n - i >= 16) {
    // Byte-wide tallies, emptied before they can wrap.
    __m128i t_cont = zero, t_astral = zero, t_lf = zero;
    for (size_t blocks = std::min<size_t>((n - i) / 16, 255); blocks > 0; --blocks, i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      t_cont = _mm_sub_epi8(t_cont, _mm_cmpeq_epi8(_mm_and_si128(v, high2), cont));
      t_astral = _mm_sub_epi8(t_astral, _mm_cmpeq_epi8(_mm_max_epu8(v, lead4), v));
      t_lf = _mm_sub_epi8(t_lf, _mm_cmpeq_epi8(v, lf));
    }
    c.continuation += total(t_cont);
    c.astral += total(t_astral);
    c.line_feeds += total(t_lf);
  }
#endif
  for (; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(p[i]);
    c.continuation += (b & 0xC0) == 0x80;
    c.astral += b >= 0xF0;
    c.line_feeds += b == '\n';
  }
  return c;
}

unsigned popcount16(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return (x + (x >> 8)) & 0x1Fu;
}

// Walks the characters of a chunk from its start until the next one would take the count of
// characters (or of UTF-16 units) past `target`; returns the byte index reached and the count.
// Whole 16-byte blocks are skipped while they fit.
std::pair<size_t, size_t> walk_to(std::string_view t, size_t target, bool utf16) {
  size_t i = 0;
  size_t count = 0;
#if defined(__SSE2__)
  const __m128i high2 = _mm_set1_epi8(char(0xC0));
  const __m128i cont = _mm_set1_epi8(char(0x80));
  const __m128i lead4 = _mm_set1_epi8(char(0xF0));
  while (t.size() - i >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + i));
    unsigned starts = 0xFFFFu & ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, high2), cont)));
    size_t n = popcount16(starts);
    if (utf16) n += popcount16(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, lead4), v))));
    if (count + n > target) break;
    // Every character starting in the block is taken, so the last one's tail in the next block too.
    count += n;
    i += 16;
    while (i < t.size() && is_continuation(t[i])) ++i;
  }
#endif
  while (i < t.size()) {
    unsigned char b = static_cast<unsigned char>(t[i]);
    size_t width = utf16 && b >= 0xF0 ? 2 : 1;
    if (count + width > target) break;
    count += width;
    ++i;
    while (i < t.size() && is_continuation(t[i])) ++i;
  }
  return {i, count};
}

// As `walk_to`, walking back from the end of a chunk whose count is `total`: for targets in the
// second half, which would otherwise walk the first half too.
size_t walk_back_to(std::string_view t, size_t total, size_t target, bool utf16) {
  size_t i = t.size();
  size_t count = total;
#if defined(__SSE2__)
  const __m128i high2 = _mm_set1_epi8(char(0xC0));
  const __m128i cont = _mm_set1_epi8(char(0x80));
  const __m128i lead4 = _mm_set1_epi8(char(0xF0));
  while (i >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + i - 16));
    unsigned starts = 0xFFFFu & ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, high2), cont)));
    size_t n = popcount16(starts);
    if (utf16) n += popcount16(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, lead4), v))));
    // Stepping back over every character that starts in the block must leave the count above
    // the target; the walk then stands at the first of them.
    if (count - n <= target) break;
    count -= n;
    i -= 16;
    while (i < t.size() && is_continuation(t[i])) ++i;
  }
#endif
  while (count > target) {
    do --i;
    while (i > 0 && is_continuation(t[i]));
    count -= utf16 && static_cast<unsigned char>(t[i]) >= 0xF0 ? 2 : 1;
  }
  return i;
}

// The byte index reached by walking to `target` in a chunk whose count is `total`, from the
// nearer end.
size_t walk_nearer(std::string_view t, size_t total, size_t target, bool utf16) {
  return target * 2 <= total ? walk_to(t, target, utf16).first : walk_back_to(t, total, target, utf16);
}

// The offset just after the n-th line feed of the text (n >= 1), which has at least n.
size_t after_line_feed(std::string_view s, size_t n) {
  const char* p = s.data();
  const char* end = s.data() + s.size();
  for (;;) {
    p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    ++p;
    if (--n == 0) return size_t(p - s.data());
  }
}
// The same for a text of `total` line feeds, from the nearer end.
size_t after_line_feed_nearer(std::string_view s, size_t total, size_t n) {
  if (n * 2 <= total) return after_line_feed(s, n);
  size_t end = s.size();
  for (size_t back = total - n + 1;; --back) {
    end = size_t(static_cast<const char*>(memrchr(s.data(), '\n', end)) - s.data());
    if (back == 1) return end + 1;
  }
}

// The summary of a chunk after an edit, from its summary before and the counts of the bytes
// the edit took out and put in: only the last line feed is looked for again.
TextSummary edited_summary(const TextSummary& before, const ByteCounts& gone, const ByteCounts& added,
                           std::string_view now) {
  size_t continuation = before.bytes - before.chars - gone.continuation + added.continuation;
  size_t astral = before.utf16 - before.chars - gone.astral + added.astral;
  TextSummary s;
  s.bytes = now.size();
  s.chars = now.size() - continuation;
  s.utf16 = s.chars + astral;
  s.lines = before.lines - gone.line_feeds + added.line_feeds;
  s.last_line_bytes = now.size();
  if (s.lines) {
    const void* last = memrchr(now.data(), '\n', now.size());
    s.last_line_bytes = now.size() - size_t(static_cast<const char*>(last) - now.data()) - 1;
  }
  return s;
}

}  // namespace rope_detail

using namespace rope_detail;

TextSummary TextSummary::of(std::string_view text) {
  ByteCounts c = count_bytes(text.data(), text.size());
  TextSummary s;
  s.bytes = text.size();
  s.chars = text.size() - c.continuation;
  s.utf16 = s.chars + c.astral;
  s.lines = c.line_feeds;
  s.last_line_bytes = text.size();
  if (c.line_feeds) {
    const void* last = memrchr(text.data(), '\n', text.size());
    s.last_line_bytes = text.size() - size_t(static_cast<const char*>(last) - text.data()) - 1;
  }
  return s;
}

std::string_view valid_utf8(std::string_view text, std::string& storage) {
  simdutf::result checked = simdutf::validate_utf8_with_errors(text.data(), text.size());
  if (checked.error == simdutf::error_code::SUCCESS) return text;
  // Everything before the first error is valid; from there on, byte by byte.
  size_t bad = std::min(checked.count, text.size());
  while (bad > 0 && is_continuation(text[bad])) --bad;
  size_t i;
  storage.assign(text.substr(0, bad));
  for (i = bad; i < text.size();) {
    zoda::utf8::Decoded d = zoda::utf8::decode(text, i);
    if (d.ch == 0xFFFD && d.len == 1) {
      storage += "\xEF\xBF\xBD";
    } else {
      storage.append(text.substr(i, d.len));
    }
    i += d.len;
  }
  return storage;
}

Rope::Rope(std::string_view text) {
  std::string storage;
  tree_ = build(valid_utf8(text, storage));
}

Rope::Tree Rope::build(std::string_view valid) {
  Tree::Builder b;
  b.reserve((valid.size() + kCutChunk - 1) / kCutChunk);
  cut_chunks(valid, b);
  return std::move(b).finish();
}

bool Rope::is_char_boundary(size_t offset) const {
  if (offset == 0 || offset == len()) return true;
  if (offset > len()) return false;
  ChunkRef c = chunk_at(offset, Bias::Right);
  return !is_continuation(c.text[offset - c.start]);
}

Rope::ChunkRef Rope::chunk_at(size_t offset, Bias bias) const {
  offset = std::min(offset, len());
  Tree::Cursor c = tree_.seek(by_bytes, offset, bias);
  if (!c.item()) {  // at the end with `Right`: the last chunk
    c = tree_.end_cursor();
    if (!c.prev()) return {{}, 0};
  }
  return {c.item()->text(), c.start().bytes};
}

TextSummary Rope::summary_before(size_t offset, Bias bias) const {
  offset = std::min(offset, len());
  Tree::Cursor c = tree_.seek(by_bytes, offset, Bias::Left);
  if (!c.item()) return {};
  TextSummary s = c.start();
  std::string_view t = c.item()->text();
  size_t in = offset - s.bytes;
  if (bias == Bias::Left) {
    while (in > 0 && in < t.size() && is_continuation(t[in])) --in;
  } else {
    while (in < t.size() && is_continuation(t[in])) ++in;
  }
  if (in * 2 <= t.size()) {
    s.add(TextSummary::of(t.substr(0, in)));
    return s;
  }
  // Nearer the end: the chunk's summary less what follows the offset.
  const TextSummary& whole = *c.item_summary();
  ByteCounts after = count_bytes(t.data() + in, t.size() - in);
  size_t chars_after = t.size() - in - after.continuation;
  TextSummary part;
  part.bytes = in;
  part.chars = whole.chars - chars_after;
  part.utf16 = whole.utf16 - chars_after - after.astral;
  part.lines = whole.lines - after.line_feeds;
  part.last_line_bytes = in;
  if (part.lines) {
    const void* last = memrchr(t.data(), '\n', in);
    part.last_line_bytes = in - size_t(static_cast<const char*>(last) - t.data()) - 1;
  }
  s.add(part);
  return s;
}

size_t Rope::offset_to_line(size_t offset) const {
  offset = std::min(offset, len());
  Tree::Cursor c = tree_.seek(by_bytes, offset, Bias::Left);
  if (!c.item()) return 0;
  std::string_view t = c.item()->text();
  size_t in = offset - c.start().bytes;
  if (in * 2 <= t.size()) return c.start().lines + count_bytes(t.data(), in).line_feeds;
  return c.start().lines + c.item_summary()->lines - count_bytes(t.data() + in, t.size() - in).line_feeds;
}

size_t Rope::line_to_offset(size_t row) const {
  if (row == 0) return 0;
  if (row > line_breaks()) return len();
  Tree::Cursor c = tree_.seek(by_lines, row, Bias::Left);
  return c.start().bytes + after_line_feed_nearer(c.item()->text(), c.item_summary()->lines, row - c.start().lines);
}

size_t Rope::offset_to_utf16(size_t offset) const { return summary_before(offset).utf16; }
size_t Rope::offset_to_char(size_t offset) const { return summary_before(offset).chars; }
TextPoint Rope::point_at(size_t offset) const {
  TextSummary s = summary_before(offset);
  return {s.lines, s.last_line_bytes};
}

size_t Rope::utf16_to_offset(size_t utf16_offset) const {
  if (utf16_offset >= len_utf16()) return len();
  Tree::Cursor c = tree_.seek(by_utf16, utf16_offset, Bias::Right);
  return c.start().bytes + walk_nearer(c.item()->text(), c.item_summary()->utf16, utf16_offset - c.start().utf16, true);
}

size_t Rope::char_to_offset(size_t char_index) const {
  if (char_index >= len_chars()) return len();
  Tree::Cursor c = tree_.seek(by_chars, char_index, Bias::Right);
  return c.start().bytes + walk_nearer(c.item()->text(), c.item_summary()->chars, char_index - c.start().chars, false);
}

void Rope::splice(ByteRange range, std::string_view text) {
  std::string storage;
  text = valid_utf8(text, storage);
  size_t start = std::min({range.start, range.end, len()});
  size_t end = std::min(std::max(range.start, range.end), len());
  if (tree_.empty()) {
    if (!text.empty()) tree_ = build(text);
    return;
  }
  Tree::Cursor first = tree_.seek(by_bytes, start, Bias::Left);
  size_t first_start = first.start().bytes;
  const Chunk& fc = *first.item();
  // Characters never straddle chunks: the ends move to character edges within their chunks.
  while (start > first_start && start - first_start < fc.len && is_continuation(fc.bytes[start - first_start])) --start;
  if (end - first_start <= fc.len) {
    while (end - first_start < fc.len && is_continuation(fc.bytes[end - first_start])) ++end;
  } else {
    end = clip_offset(end, Bias::Right);
  }
  if (start == end && text.empty()) return;
  // Within one chunk that stays between half full and full (or is the only one): edit it in place.
  if (end - first_start <= fc.len) {
    size_t new_len = fc.len - (end - start) + text.size();
    if (new_len <= Chunk::kCapacity && new_len > 0 && (new_len >= kMinChunk || tree_.size() == 1)) {
      if (text.data() >= fc.bytes && text.data() < fc.bytes + Chunk::kCapacity) {  // a piece of itself
        storage.assign(text);
        text = storage;
      }
      size_t at = start - first_start;
      size_t cut = end - start;
      TextSummary before = *first.item_summary();
      tree_.update_item_summarized(first.index(), [&](Chunk& c) {
        ByteCounts gone = count_bytes(c.bytes + at, cut);
        std::memmove(c.bytes + at + text.size(), c.bytes + at + cut, c.len - at - cut);
        if (!text.empty()) std::memcpy(c.bytes + at, text.data(), text.size());
        c.len = uint16_t(new_len);
        return edited_summary(before, gone, count_bytes(text.data(), text.size()), c.text());
      });
      return;
    }
  }
  // Otherwise rebuild the chunks the range touches, with a neighbour when too little is left.
  Tree::Cursor last = tree_.seek(by_bytes, end, Bias::Left);
  size_t first_index = first.index();
  size_t last_index = last.index() + 1;
  std::string middle;
  middle.reserve(2 * Chunk::kCapacity + text.size());
  middle.append(fc.text().substr(0, start - first_start));
  middle.append(text);
  middle.append(last.item()->text().substr(end - last.start().bytes));
  if (middle.size() < kMinChunk) {
    if (last.next()) {
      middle.append(last.item()->text());
      ++last_index;
    } else if (first.prev()) {
      middle.insert(0, first.item()->text());
      --first_index;
    }
  }
  tree_.splice(first_index, last_index, build(middle));
}

Rope Rope::slice(ByteRange range) const {
  size_t start = clip_offset(std::min({range.start, range.end, len()}), Bias::Left);
  size_t end = clip_offset(std::min(std::max(range.start, range.end), len()), Bias::Right);
  if (start == end) return Rope();
  Tree::Cursor first = tree_.seek(by_bytes, start, Bias::Right);
  Tree::Cursor last = tree_.seek(by_bytes, end, Bias::Left);
  if (first.index() == last.index()) {
    std::string_view t = first.item()->text();
    return Rope(build(t.substr(start - first.start().bytes, end - start)));
  }
  Tree head = build(first.item()->text().substr(start - first.start().bytes));
  Tree middle = tree_.split(first.index() + 1).second.prefix(last.index() - first.index() - 1);
  Tree tail = build(last.item()->text().substr(0, end - last.start().bytes));
  head.append(std::move(middle));
  head.append(std::move(tail));
  return Rope(std::move(head));
}

std::string Rope::text_in(ByteRange range) const {
  std::string out;
  append_to(out, range);
  return out;
}

void Rope::append_to(std::string& out, ByteRange range) const {
  size_t start = clip_offset(std::min({range.start, range.end, len()}), Bias::Left);
  size_t end = clip_offset(std::min(std::max(range.start, range.end), len()), Bias::Right);
  if (start == end) return;
  out.reserve(out.size() + (end - start));
  for (Tree::Cursor c = tree_.seek(by_bytes, start, Bias::Right); c.item() && c.start().bytes < end; c.next()) {
    std::string_view t = c.item()->text();
    size_t from = start > c.start().bytes ? start - c.start().bytes : 0;
    size_t to = std::min(t.size(), end - c.start().bytes);
    out.append(t.substr(from, to - from));
  }
}

Rope::ChunkRef Rope::Chunks::chunk() const {
  const Chunk* c = cursor_.item();
  return {c ? c->text() : std::string_view{}, cursor_.start().bytes};
}
bool Rope::Chunks::next() { return cursor_.next(); }
bool Rope::Chunks::prev() { return cursor_.prev(); }

Rope::Chunks Rope::chunks_at(size_t offset, Bias bias) const {
  Chunks c;
  c.cursor_ = tree_.seek(by_bytes, std::min(offset, len()), bias);
  return c;
}

Rope::Chars Rope::chars_at(size_t offset) const {
  offset = clip_offset(offset, Bias::Left);
  Chars it;
  it.cursor_ = tree_.seek(by_bytes, offset, Bias::Right);
  if (const Chunk* c = it.cursor_.item()) it.chunk_ = c->text();
  it.chunk_start_ = it.cursor_.start().bytes;
  it.pos_ = offset - it.chunk_start_;
  return it;
}

std::optional<char32_t> Rope::Chars::next() {
  while (pos_ >= chunk_.size()) {
    if (!cursor_.item()) return std::nullopt;
    Tree::Cursor c = cursor_;
    if (!c.next()) return std::nullopt;
    cursor_ = c;
    chunk_ = cursor_.item()->text();
    chunk_start_ = cursor_.start().bytes;
    pos_ = 0;
  }
  zoda::utf8::Decoded d = zoda::utf8::decode(chunk_, pos_);
  pos_ += d.len;
  return d.ch;
}

std::optional<char32_t> Rope::Chars::prev() {
  while (pos_ == 0) {
    if (!cursor_.prev()) return std::nullopt;
    chunk_ = cursor_.item()->text();
    chunk_start_ = cursor_.start().bytes;
    pos_ = chunk_.size();
  }
  zoda::utf8::Decoded d = zoda::utf8::decode_before(chunk_, pos_);
  pos_ -= d.len;
  return d.ch;
}

std::optional<char32_t> Rope::Chars::peek_next() const {
  Chars copy = *this;
  return copy.next();
}
std::optional<char32_t> Rope::Chars::peek_prev() const {
  Chars copy = *this;
  return copy.prev();
}

bool operator==(const Rope& a, const Rope& b) {
  if (a.tree_.same_root(b.tree_)) return true;
  if (a.len() != b.len() || a.line_breaks() != b.line_breaks()) return false;
  Rope::Tree::Cursor ca = a.tree_.begin_cursor();
  Rope::Tree::Cursor cb = b.tree_.begin_cursor();
  std::string_view ta, tb;
  for (;;) {
    if (ta.empty()) {
      if (!ca.item()) break;
      ta = ca.item()->text();
      ca.next();
    }
    if (tb.empty()) {
      if (!cb.item()) break;
      tb = cb.item()->text();
      cb.next();
    }
    size_t n = std::min(ta.size(), tb.size());
    if (std::memcmp(ta.data(), tb.data(), n) != 0) return false;
    ta.remove_prefix(n);
    tb.remove_prefix(n);
  }
  return true;
}

}  // namespace dedo_rive::input
