// The text of a field: UTF-8 in chunks of about 1 KiB (cut between characters) on a summary tree
// whose nodes count bytes, characters, UTF-16 units and line feeds, so that any of them converts
// to any other in logarithmic time. A copy is cheap and shares the text, which it never sees
// change afterwards; copies may be read on other threads (highlighters, language services).
//
// The text is valid UTF-8 at all times: whatever enters it from outside (the clipboard, input
// methods, scripts) has each malformed byte replaced by U+FFFD first (`valid_utf8`), and callers
// that take offsets in what they insert take them in the repaired text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/input/base/rope_ext.h"
#include "kit/base/input/base/sum_tree.h"

namespace dedo_rive::input {

// What a run of text holds; adds up along the tree.
struct TextSummary {
  size_t bytes = 0;
  size_t chars = 0;
  size_t utf16 = 0;
  size_t lines = 0;            // line feeds
  size_t last_line_bytes = 0;  // bytes after the last line feed (all of them when there is none)

  void add(const TextSummary& right) {
    bytes += right.bytes;
    chars += right.chars;
    utf16 += right.utf16;
    last_line_bytes = right.lines ? right.last_line_bytes : last_line_bytes + right.bytes;
    lines += right.lines;
  }
  // The summary of valid UTF-8.
  static TextSummary of(std::string_view text);
  friend bool operator==(const TextSummary&, const TextSummary&) = default;
};

// One piece of the rope's text; never cuts a character.
struct Chunk {
  static constexpr size_t kCapacity = 1024;
  uint16_t len = 0;
  char bytes[kCapacity];

  std::string_view text() const { return {bytes, len}; }
  TextSummary summary() const { return TextSummary::of(text()); }
};

// The text itself when it is valid UTF-8; otherwise a copy in `storage` with each byte that
// begins no valid character replaced by U+FFFD, and that copy.
std::string_view valid_utf8(std::string_view text, std::string& storage);

class Rope : public RopeExt {
 public:
  // One chunk a leaf: an edit beside a live copy copies one chunk, not its neighbours.
  using Tree = SumTree<Chunk, TextSummary, 1>;

  Rope() = default;
  // Malformed UTF-8 becomes U+FFFD.
  explicit Rope(std::string_view text);

  size_t len() const { return tree_.summary().bytes; }
  bool empty() const { return tree_.empty(); }
  size_t len_chars() const { return tree_.summary().chars; }
  size_t len_utf16() const { return tree_.summary().utf16; }
  // Line feeds; the text has one line more than it has line feeds.
  size_t line_breaks() const { return tree_.summary().lines; }
  size_t line_count() const { return line_breaks() + 1; }
  TextSummary summary() const { return tree_.summary(); }

  // 0, the length, and every offset that starts a character; false past the length.
  bool is_char_boundary(size_t offset) const;

  // The index conversions, in logarithmic time. Offsets past the end count as the end; offsets
  // inside a character count as its start (a UTF-16 unit inside a surrogate pair as its
  // character's start). Rows past the last one, and indices past the end, give the length.
  size_t offset_to_line(size_t offset) const;
  size_t line_to_offset(size_t row) const;
  size_t offset_to_utf16(size_t offset) const;
  size_t utf16_to_offset(size_t utf16_offset) const;
  size_t offset_to_char(size_t offset) const;
  size_t char_to_offset(size_t char_index) const;
  // The summary of the text before the offset, which is first moved to its character's start
  // (`Left`) or end (`Right`).
  TextSummary summary_before(size_t offset, Bias bias = Bias::Left) const;
  // The row and byte column of the offset (taken as its character's start).
  TextPoint point_at(size_t offset) const;

  // Replaces a byte range by a text: the core edit under `RopeExt::replace`. The ends are put in
  // order and clamped, the start moved back and the end forward to character edges; malformed
  // UTF-8 in `text` becomes U+FFFD.
  void splice(ByteRange range, std::string_view text);
  void insert(size_t offset, std::string_view text) { splice({offset, offset}, text); }
  void remove(ByteRange range) { splice(range, {}); }
  void append(std::string_view text) { splice({len(), len()}, text); }

  // A rope of the bytes of the range (ends clipped as by `splice`); shares whole chunks.
  Rope slice(ByteRange range) const;
  std::string to_string() const { return text_in({0, len()}); }
  // The bytes of the range, ends clipped as by `splice`.
  std::string text_in(ByteRange range) const;
  void append_to(std::string& out, ByteRange range) const;

  // The chunk holding the byte at `offset`: with `Left`, one that ends at an offset on the edge
  // between two chunks; with `Right`, the one that starts there. Offsets are clamped.
  struct ChunkRef {
    std::string_view text;
    size_t start = 0;  // byte offset of text[0]
  };
  ChunkRef chunk_at(size_t offset, Bias bias) const;

  // Walks the chunks both ways. Borrows the rope, which must outlive it unchanged.
  class Chunks {
   public:
    // The current chunk; empty text past either end.
    ChunkRef chunk() const;
    bool next();  // false past the last
    bool prev();  // false (and unmoved) at the first

   private:
    friend class Rope;
    Tree::Cursor cursor_;
  };
  Chunks chunks_at(size_t offset, Bias bias = Bias::Right) const;

  // Walks the characters both ways from a byte offset (taken as its character's start).
  // Borrows the rope, which must outlive it unchanged.
  class Chars {
   public:
    size_t offset() const { return chunk_start_ + pos_; }
    std::optional<char32_t> next();  // the character after the offset, stepping over it
    std::optional<char32_t> prev();  // the character before the offset, stepping back over it
    std::optional<char32_t> peek_next() const;
    std::optional<char32_t> peek_prev() const;

   private:
    friend class Rope;
    Tree::Cursor cursor_;
    std::string_view chunk_;
    size_t chunk_start_ = 0;
    size_t pos_ = 0;
  };
  Chars chars_at(size_t offset) const;

  // Equal texts, however they are cut into chunks.
  friend bool operator==(const Rope& a, const Rope& b);

  const Tree& tree() const { return tree_; }

 private:
  explicit Rope(Tree tree) : tree_(std::move(tree)) {}
  // Builds chunks of valid UTF-8.
  static Tree build(std::string_view valid);
  Tree tree_;
};

}  // namespace dedo_rive::input
