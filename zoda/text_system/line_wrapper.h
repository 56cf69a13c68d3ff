// Measuring text character by character in one font and size, and breaking and truncating it.
//
// A `LineWrapper` measures each character once (through the text system's one-character line
// layout) and keeps the widths: ASCII in an array, the rest in a map. It decides where a line of
// text and inline objects breaks to fit a width (`wrap_boundaries`, lazy), and cuts text that is
// too wide at its start, end or middle, inserting an affix and rewriting the style runs
// (`truncate_line`, `truncate_wrapped_line`). Wrappers are pooled per font and size by the text
// system and lent through a `LineWrapperHandle`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zoda/base/geometry.h"
#include "zoda/base/shared_string.h"
#include "zoda/text_system/font.h"

namespace zoda::text_system {
class TextSystem;
}

namespace zoda::text_system::line_wrapper {

// One piece of a line: text, each character one item, or an unbreakable inline object standing
// for `byte_len` bytes of the line.
struct WrapFragment {
  enum class Kind : uint8_t { Text, Inline };
  Kind kind = Kind::Text;
  std::string_view text;
  Pixels width;
  size_t byte_len = 0;

  static WrapFragment text_of(std::string_view text) { return WrapFragment{Kind::Text, text, {}, 0}; }
  static WrapFragment inline_of(Pixels width, size_t byte_len) { return WrapFragment{Kind::Inline, {}, width, byte_len}; }
};

// Where a row begins: the byte index of its first item and the indent (in spaces) of this and
// every later row of the line, 0 to 256.
struct WrapBoundary {
  size_t ix = 0;
  uint32_t next_indent = 0;
  friend constexpr bool operator==(WrapBoundary, WrapBoundary) = default;
};

enum class TruncationSide : uint8_t { Start, End, Middle };

// A truncated text: `runs` is absent when the input runs still describe it unchanged.
struct TruncatedLine {
  SharedString text;
  std::optional<std::vector<TextRun>> runs;

  std::span<const TextRun> runs_or(std::span<const TextRun> input) const {
    return runs ? std::span<const TextRun>(*runs) : input;
  }
};

class LineWrapper;

namespace detail {
constexpr uint64_t word_bits(std::string_view chars, int half) {
  uint64_t bits = 0;
  for (char c : chars)
    if ((c >> 6) == half) bits |= uint64_t(1) << (c & 63);
  return bits;
}
// Word characters below U+0080: digits, letters and !"#$%',-.:;=@]^_}~ and ')'.
inline constexpr std::string_view kAsciiWord =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!\"#$%'),-.:;=@]^_}~";
inline constexpr uint64_t kAsciiWordBits[2] = {word_bits(kAsciiWord, 0), word_bits(kAsciiWord, 1)};
}  // namespace detail

// The boundaries of one line, computed one at a time.
class WrapBoundaries {
 public:
  std::optional<WrapBoundary> next();

 private:
  friend class LineWrapper;
  WrapBoundaries(LineWrapper& wrapper, std::span<const WrapFragment> fragments, Pixels wrap_width)
      : wrapper_(&wrapper), fragments_(fragments), wrap_width_(wrap_width) {}

  // Where the walk stands; copied into locals while it runs, so the loop keeps it in registers.
  struct Walk {
    size_t fragment = 0;
    size_t offset = 0;  // within the current text fragment
    size_t index = 0;
    Pixels width;
    size_t row_start = 0;
    size_t candidate = 0;  // 0: none (no break can precede the first item)
    Pixels candidate_width;
    char32_t previous = 0;
    std::optional<size_t> first_non_space;
    std::optional<uint32_t> indent;
  };

  WrapBoundary break_row(size_t ix, Pixels item_width);

  LineWrapper* wrapper_;
  std::span<const WrapFragment> fragments_;
  Pixels wrap_width_;
  Walk walk_;
};

class LineWrapper {
 public:
  static constexpr uint32_t kMaxIndent = 256;

  LineWrapper(FontId font_id, Pixels font_size);

  FontId font_id() const { return font_id_; }
  Pixels font_size() const { return font_size_; }

  // From the caches, or measured once and cached.
  Pixels char_width(char32_t c) {
    if (c < 128) {
      if (ascii_known_[c >> 6] >> (c & 63) & 1) return Pixels(ascii_widths_[c]);
    } else if (!other_widths_.empty()) {
      auto it = other_widths_.find(c);
      if (it != other_widths_.end()) return Pixels(it->second);
    }
    return measure(c);
  }

  static bool is_wrap_word_char(char32_t c) {
    if (c < 128) return detail::kAsciiWordBits[c >> 6] >> (c & 63) & 1;
    return is_wrap_word_char_above_ascii(c);
  }

  WrapBoundaries wrap_boundaries(std::span<const WrapFragment> fragments, Pixels wrap_width) {
    return WrapBoundaries(*this, fragments, wrap_width);
  }

  // Where the line must be cut, or nothing when it fits (always nothing for the middle side).
  std::optional<size_t> should_truncate_line(std::string_view line, Pixels truncate_width, std::string_view affix,
                                             TruncationSide side);
  TruncatedLine truncate_line(SharedString line, Pixels truncate_width, std::string_view affix,
                              std::span<const TextRun> runs, TruncationSide side);
  // Text that may wrap over at most `max_lines` rows of `truncate_width`.
  TruncatedLine truncate_wrapped_line(SharedString line, size_t max_lines, std::string_view affix,
                                      std::span<const TextRun> runs, TruncationSide side, Pixels truncate_width);

 private:
  friend class zoda::text_system::TextSystem;
  friend class WrapBoundaries;
  static bool is_wrap_word_char_above_ascii(char32_t c);
  Pixels measure(char32_t c);
  Pixels text_width(std::string_view text);

  float ascii_widths_[128];
  uint64_t ascii_known_[2] = {0, 0};
  std::unordered_map<char32_t, float> other_widths_;
  FontId font_id_;
  Pixels font_size_;
  // The text system whose handle lends this wrapper; none while idle in the pool, so the pool
  // holds no reference to its own owner.
  TextSystem* text_system_ = nullptr;
};

}  // namespace zoda::text_system::line_wrapper

namespace zoda::text_system {
using line_wrapper::LineWrapper;
using line_wrapper::TruncatedLine;
using line_wrapper::TruncationSide;
using line_wrapper::WrapBoundary;
using line_wrapper::WrapFragment;
}  // namespace zoda::text_system
