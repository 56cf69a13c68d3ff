#include "kit/base/input/base/rope.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zoda/base/utf8.h"

namespace dedo_rive::input {
namespace rope_detail {

// Chunks are cut to at most a full chunk; a cut that leaves less than half of one merges it with
// a neighbour, so every chunk but the only one of a short text holds at least about half.
constexpr size_t kMinChunk = Chunk::kCapacity / 2;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

auto by_bytes = [](const TextSummary& s) { return s.bytes; };
auto by_lines = [](const TextSummary& s) { return s.lines; };
auto by_chars = [](const TextSummary& s) { return s.chars; };
auto by_utf16 = [](const TextSummary& s) { return s.utf16; };

// Cuts valid UTF-8 into chunks of nearly equal size, between characters.
void cut_chunks(std::string_view text, std::vector<Chunk>& out) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t rest = text.size() - pos;
    size_t pieces = (rest + Chunk::kCapacity - 1) / Chunk::kCapacity;
    size_t end = pos + (rest + pieces - 1) / pieces;
    while (end < text.size() && is_continuation(text[end])) --end;
    Chunk& c = out.emplace_back();
    c.len = uint16_t(end - pos);
    std::memcpy(c.bytes, text.data() + pos, end - pos);
    pos = end;
  }
}

size_t count_line_feeds(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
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

}  // namespace rope_detail

using namespace rope_detail;

TextSummary TextSummary::of(std::string_view text) {
  TextSummary s;
  size_t chars = 0;
  size_t astral = 0;
  size_t lines = 0;
  for (unsigned char b : text) {
    chars += (b & 0xC0) != 0x80;
    astral += b >= 0xF0;
    lines += b == '\n';
  }
  s.bytes = text.size();
  s.chars = chars;
  s.utf16 = chars + astral;
  s.lines = lines;
  size_t last = lines ? text.rfind('\n') : std::string_view::npos;
  s.last_line_bytes = last == std::string_view::npos ? text.size() : text.size() - last - 1;
  return s;
}

std::string_view valid_utf8(std::string_view text, std::string& storage) {
  size_t i = 0;
  // Plain ASCII eight bytes at a time, then character by character.
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  size_t bad = std::string_view::npos;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    zoda::utf8::Decoded d = zoda::utf8::decode(text, i);
    if (d.ch == 0xFFFD && d.len == 1) {
      bad = i;
      break;
    }
    i += d.len;
  }
  if (bad == std::string_view::npos) return text;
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
  std::vector<Chunk> chunks;
  chunks.reserve(valid.size() / Chunk::kCapacity + 1);
  cut_chunks(valid, chunks);
  return Tree::from_items(std::move(chunks));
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

TextSummary Rope::summary_before(size_t offset) const {
  offset = std::min(offset, len());
  Tree::Cursor c = tree_.seek(by_bytes, offset, Bias::Left);
  if (!c.item()) return {};
  TextSummary s = c.start();
  std::string_view t = c.item()->text();
  size_t in = offset - s.bytes;
  while (in > 0 && in < t.size() && is_continuation(t[in])) --in;
  s.add(TextSummary::of(t.substr(0, in)));
  return s;
}

size_t Rope::offset_to_line(size_t offset) const {
  offset = std::min(offset, len());
  Tree::Cursor c = tree_.seek(by_bytes, offset, Bias::Left);
  if (!c.item()) return 0;
  return c.start().lines + count_line_feeds(c.item()->text().substr(0, offset - c.start().bytes));
}

size_t Rope::line_to_offset(size_t row) const {
  if (row == 0) return 0;
  if (row > line_breaks()) return len();
  Tree::Cursor c = tree_.seek(by_lines, row, Bias::Left);
  return c.start().bytes + after_line_feed(c.item()->text(), row - c.start().lines);
}

size_t Rope::offset_to_utf16(size_t offset) const { return summary_before(offset).utf16; }
size_t Rope::offset_to_char(size_t offset) const { return summary_before(offset).chars; }

size_t Rope::utf16_to_offset(size_t utf16_offset) const {
  if (utf16_offset >= len_utf16()) return len();
  Tree::Cursor c = tree_.seek(by_utf16, utf16_offset, Bias::Right);
  std::string_view t = c.item()->text();
  size_t units = c.start().utf16;
  size_t i = 0;
  while (i < t.size()) {
    unsigned char b = static_cast<unsigned char>(t[i]);
    size_t width = b >= 0xF0 ? 2 : 1;
    if (units + width > utf16_offset) break;
    units += width;
    ++i;
    while (i < t.size() && is_continuation(t[i])) ++i;
  }
  return c.start().bytes + i;
}

size_t Rope::char_to_offset(size_t char_index) const {
  if (char_index >= len_chars()) return len();
  Tree::Cursor c = tree_.seek(by_chars, char_index, Bias::Right);
  std::string_view t = c.item()->text();
  size_t n = char_index - c.start().chars;
  size_t i = 0;
  for (;;) {
    if (!is_continuation(t[i]) && n-- == 0) break;
    ++i;
  }
  return c.start().bytes + i;
}

void Rope::splice(ByteRange range, std::string_view text) {
  std::string storage;
  text = valid_utf8(text, storage);
  size_t start = std::min({range.start, range.end, len()});
  size_t end = std::min(std::max(range.start, range.end), len());
  start = clip_offset(start, Bias::Left);
  end = clip_offset(end, Bias::Right);
  if (start == end && text.empty()) return;
  if (tree_.empty()) {
    tree_ = build(text);
    return;
  }
  Tree::Cursor first = tree_.seek(by_bytes, start, Bias::Left);
  size_t first_start = first.start().bytes;
  const Chunk& fc = *first.item();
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
      tree_.update_item(first.index(), [&](Chunk& c) {
        std::memmove(c.bytes + at + text.size(), c.bytes + at + cut, c.len - at - cut);
        std::memcpy(c.bytes + at, text.data(), text.size());
        c.len = uint16_t(new_len);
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
  std::vector<Chunk> chunks;
  chunks.reserve(middle.size() / Chunk::kCapacity + 1);
  cut_chunks(middle, chunks);
  tree_.splice(first_index, last_index, std::move(chunks));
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
