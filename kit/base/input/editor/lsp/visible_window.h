// What a prepaint needs to find the language-service entries (semantic tokens, document colours)
// a visible byte range shows: the stretch of a list sorted by range start (line, then character)
// that may overlap it, found by two binary searches, and the conversion of those entries'
// positions to byte offsets, each line read once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/lsp/lsp_types.h"
#include "zoda/base/index_range.h"

namespace dedo_rive::input::lsp {

inline bool position_before(const Position& a, const rope_ext::TextPosition& b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// From the first entry whose start line is not before the range's first line to the last entry
// that starts before the range's end. Entries are taken to lie on one line each.
template <class T, class RangeOf>
std::span<const T> visible_window(const Rope& text, std::span<const T> items, zoda::IndexRange range,
                                  RangeOf range_of) {
  if (items.empty()) return {};
  rope_ext::TextPosition first = text.offset_to_position(range.start);
  rope_ext::TextPosition last = text.offset_to_position(range.end);
  auto hi = std::partition_point(items.begin(), items.end(),
                                 [&](const T& item) { return position_before(range_of(item).start, last); });
  auto lo = std::partition_point(items.begin(), hi,
                                 [&](const T& item) { return range_of(item).start.line < first.line; });
  return {lo, hi};
}

// Byte offsets of positions taken line after line, as `RopeExt::position_to_offset` gives them (a
// character past the line's end gives its end, a line past the last the text's length), reading
// each line once: a screen of candidates then costs one lookup per line, not several per position.
class LineOffsets {
 public:
  explicit LineOffsets(const Rope& text) : text_(text), lines_(text.line_count()) {}

  size_t offset(const Position& position) {
    if (position.line >= lines_) return text_.len();
    if (line_ != position.line) load(position.line);
    if (ascii_) return start_ + std::min<size_t>(position.character, bytes_.size());
    // Positions come mostly in order along a line, so the walk goes on from the last one.
    if (position.character < cursor_chars_) cursor_chars_ = cursor_byte_ = 0;
    while (cursor_chars_ < position.character && cursor_byte_ < bytes_.size()) {
      ++cursor_byte_;
      while (cursor_byte_ < bytes_.size() && (uint8_t(bytes_[cursor_byte_]) & 0xC0) == 0x80) ++cursor_byte_;
      ++cursor_chars_;
    }
    return start_ + cursor_byte_;
  }

 private:
  void load(uint32_t line) {
    line_ = line;
    start_ = text_.line_start_offset(line);
    size_t end = line + 1 < lines_ ? text_.line_start_offset(line + 1) - 1 : text_.len();
    // A line inside one chunk is read in place; one across chunks is copied.
    Rope::ChunkRef chunk = text_.chunk_at(start_, Bias::Right);
    if (chunk.start <= start_ && end <= chunk.start + chunk.text.size()) {
      bytes_ = chunk.text.substr(start_ - chunk.start, end - start_);
    } else {
      copy_.clear();
      text_.append_to(copy_, {start_, end});
      bytes_ = copy_;
    }
    ascii_ = std::all_of(bytes_.begin(), bytes_.end(), [](char c) { return uint8_t(c) < 0x80; });
    cursor_chars_ = cursor_byte_ = 0;
  }

  const Rope& text_;
  size_t lines_;
  std::optional<uint32_t> line_;
  size_t start_ = 0;
  std::string_view bytes_;  // the line without its "\n"
  std::string copy_;
  bool ascii_ = true;
  size_t cursor_chars_ = 0;
  size_t cursor_byte_ = 0;
};

}  // namespace dedo_rive::input::lsp
