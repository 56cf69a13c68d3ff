#pragma once
// A selection of cells of one screen: two pins and a rectangle flag. The start is where the
// selection began, the end where it ends now; they are not kept in reading order.
//
// Word, line and output selection compute the selection around a pin under the mouse.
// Their walks cross soft wraps and page boundaries; they allocate nothing.
#include <cstdint>
#include <optional>
#include <span>

#include "terminal/page/page_list.h"

namespace terminal {

struct Selection {
  // Which end is the top-left one. The mirrored orders occur only for rectangles: the start is
  // the top-right corner (mirrored_forward) or the bottom-left one (mirrored_reverse).
  enum class Order : uint8_t { forward = 0, reverse = 1, mirrored_forward = 2, mirrored_reverse = 3 };

  PageList::Pin start;
  PageList::Pin end;
  bool rectangle = false;

  bool operator==(const Selection&) const = default;

  // Same start, same end (node, row and column) and the same rectangle flag; garbage flags are
  // not compared, and a selection with its ends swapped is a different one.
  bool eql(const Selection& other) const {
    return start == other.start && end == other.end && rectangle == other.rectangle;
  }
  // Both pins must lie in `list`.
  Order order(const PageList& list) const;
  PageList::Pin top_left(const PageList& list) const;
  PageList::Pin bottom_right(const PageList& list) const;
};

namespace selection_codepoints {

inline constexpr uint32_t default_word_boundaries[] = {
    0x0000, 0x0020, 0x0009, 0x0027, 0x0022, 0x2502, 0x0060, 0x007C, 0x003A, 0x003B,
    0x002C, 0x0028, 0x0029, 0x005B, 0x005D, 0x007B, 0x007D, 0x003C, 0x003E, 0x0024,
};

inline constexpr uint32_t default_line_whitespace[] = {0x0000, 0x0020, 0x0009};

}  // namespace selection_codepoints

struct SelectLineOptions {
  PageList::Pin pin;
  // Code points trimmed from both ends; none: no trimming at all.
  std::optional<std::span<const uint32_t>> trim_codepoints = std::span<const uint32_t>(selection_codepoints::default_line_whitespace);
  // Stop where the cells' semantic content kind changes.
  bool content_boundary = true;
};

// The code point word selection uses for the cell at a pin: the wide character for its
// spacer tail, the next row's wide character for a spacer head; none for an empty cell.
std::optional<uint32_t> select_word_codepoint(const PageList::Pin& pin);

std::optional<Selection> select_word(const PageList::Pin& pin, std::span<const uint32_t> boundaries);

// The word at the first cell, walking from `start` toward `end`, that has one.
std::optional<Selection> select_word_between(const PageList::Pin& start, const PageList::Pin& end,
                                             std::span<const uint32_t> boundaries);

// The logical line around a pin, following soft wraps.
std::optional<Selection> select_line(const SelectLineOptions& options);

// The command output around a pin, found from the rows' prompt marks.
std::optional<Selection> select_output(const PageList& list, const PageList::Pin& pin);

}  // namespace terminal
