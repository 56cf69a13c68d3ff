// Where a caret may rest and where it goes: cursor boundaries (never inside a character, an inline
// token or a CR LF pair), steps by grapheme cluster that jump over folded lines, word steps on
// Unicode word segmentation, line and display-row starts and ends, the goal column of vertical
// moves, the target of a move by display rows, and extending the active selection.
//
// These work on a `CursorText`: the text plus what the text state knows about it (its inline
// tokens, its display map and the layout of its last paint), each reached through a small
// interface so that the operations run without a window. Offsets are byte offsets; out-of-range
// ones are clamped, never rejected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "kit/base/input/base/cursor.h"
#include "zoda/base/geometry.h"
#include "zoda/base/index_range.h"

namespace dedo_rive::input {

class Rope;
class UndoManager;
enum class Bias : uint8_t;  // sum_tree.h
using ByteRange = zoda::IndexRange;

// The inline tokens of a field: sorted, non-overlapping byte ranges that carets never split.
class TokenRanges {
 public:
  // The token whose range strictly contains the offset (start < offset < end).
  virtual std::optional<ByteRange> token_around(size_t offset) const = 0;

 protected:
  ~TokenRanges() = default;
};

// Token ranges held in a sorted list (looked up by bisection).
class SortedTokenRanges final : public TokenRanges {
 public:
  explicit SortedTokenRanges(std::span<const ByteRange> ranges) : ranges_(ranges) {}
  std::optional<ByteRange> token_around(size_t offset) const override;

 private:
  std::span<const ByteRange> ranges_;
};

// A range widened (or moved) so that it cuts no token: an empty or reversed range inside a token
// becomes a caret at the token's end; otherwise an end strictly inside a token goes out to that
// token's edge. Without tokens the range is given back as it is.
ByteRange normalize_token_range(const TokenRanges* tokens, size_t start, size_t end);

// A place on the display: the wrap row (counting the wrapped rows of the whole text), the index of
// that row among the rows of its buffer line, and the byte column from the row's start.
struct WrapPoint {
  size_t row = 0;
  size_t row_in_line = 0;
  size_t column = 0;
  friend bool operator==(const WrapPoint&, const WrapPoint&) = default;
};

// A fold: the lines strictly between `first` and `last` are hidden.
struct FoldedLines {
  size_t first = 0;
  size_t last = 0;
};

// What carets need of the display map: soft-wrapped rows and folds.
class DisplayRows {
 public:
  // An offset at a soft-wrap boundary is at the end of the upper row when `affinity` is set, at
  // the start of the lower one when it is clear.
  virtual WrapPoint offset_to_display_point_with_affinity(size_t offset, bool affinity) const = 0;
  // Column 0 is the row's start; a column past the row's end gives its end; a row past the last
  // gives the text length.
  virtual size_t display_point_to_offset(size_t wrap_row, size_t column) const = 0;
  // A wrap row hidden by a fold, or past the last, gives the nearest visible display row.
  virtual size_t wrap_row_to_display_row(size_t wrap_row) const = 0;
  virtual size_t display_row_to_wrap_row(size_t display_row) const = 0;
  virtual size_t display_row_count() const = 0;
  // Whether some display row shows the buffer line.
  virtual bool buffer_line_visible(size_t row) const = 0;
  // The first fold, in order, whose first line is above the row and whose last line is at or
  // below it.
  virtual std::optional<FoldedLines> fold_over_line(size_t row) const = 0;

 protected:
  ~DisplayRows() = default;
};

// The display of a field without a display map: one row per buffer line, nothing folded.
class UnwrappedRows final : public DisplayRows {
 public:
  explicit UnwrappedRows(const Rope& text) : text_(text) {}
  WrapPoint offset_to_display_point_with_affinity(size_t offset, bool affinity) const override;
  size_t display_point_to_offset(size_t wrap_row, size_t column) const override;
  size_t wrap_row_to_display_row(size_t wrap_row) const override;
  size_t display_row_to_wrap_row(size_t display_row) const override { return display_row; }
  size_t display_row_count() const override;
  bool buffer_line_visible(size_t) const override { return true; }
  std::optional<FoldedLines> fold_over_line(size_t) const override { return std::nullopt; }

 private:
  const Rope& text_;
};

// A point relative to a laid-out line (or to the field's text, where said).
using PixelPoint = zoda::Point<zoda::Pixels>;

struct IndexWithAffinity {
  size_t index = 0;
  bool affinity = false;
};

// The layout the field's text element kept from its last paint: the buffer lines it laid out (in
// order), each split into display rows.
class LaidOutLines {
 public:
  virtual size_t line_count() const = 0;
  // The buffer row and start offset of the i-th laid-out line, and its number of display rows.
  virtual size_t buffer_row(size_t i) const = 0;
  virtual size_t line_start(size_t i) const = 0;
  virtual size_t display_rows(size_t i) const = 0;
  // The laid-out line of a buffer row, when that row was laid out.
  virtual std::optional<size_t> line_for_row(size_t buffer_row) const = 0;
  // The point of a byte index within the i-th line, relative to the line's top-left corner; none
  // when the index lies outside the line.
  virtual std::optional<PixelPoint> position_for_index(size_t i, size_t index, bool affinity) const = 0;
  // The index within the i-th line closest to the point (relative to the line's block), with true
  // affinity at the end of a wrapped row other than the last; none when y is outside the line.
  virtual std::optional<IndexWithAffinity> closest_index_for_position(size_t i, PixelPoint point) const = 0;
  virtual float row_height() const = 0;
  // The top of the first laid-out line, relative to the element, scroll included.
  virtual float first_line_top() const = 0;
  // Where text starts horizontally (after a line-number gutter).
  virtual float text_x() const = 0;

 protected:
  ~LaidOutLines() = default;
};

// The text of a field and what decides where its carets rest.
struct CursorText {
  const Rope& text;
  const TokenRanges* tokens = nullptr;   // none: the field holds no tokens
  const DisplayRows* display = nullptr;  // none: one display row per buffer line, no folds
  const LaidOutLines* layout = nullptr;  // none until the first paint
  bool masked = false;                   // a password field: word steps go to the ends
  bool home_end_by_display_row = false;  // the code editor with soft wrap on
};

// The parts of a text state that selection operations change.
struct CursorState {
  Selections& selections;
  UndoManager& history;
  std::optional<Selection>& selection_anchor;  // the word or line a double or triple click selected
  bool& cursor_affinity;                       // of the active selection's head
};

// A masked field lays out one bullet (three bytes) per character of its text: the bullet offset of
// a text offset, and the text offset of the character a bullet offset falls in.
size_t to_bullet_offset(const Rope& text, size_t offset);
size_t from_bullet_offset(const Rope& text, size_t bullet_offset);

// The nearest place a cursor may rest, in the bias direction: a character edge, outside any
// token, not between the "\r" and the "\n" of a line break. An offset given from outside (a
// click, a script's range) stays where it is between the characters of a cluster.
size_t cursor_boundary(const CursorText& text, size_t offset, Bias bias);
// One step right or left, over one extended grapheme cluster (a letter and its accents, a flag,
// an emoji sequence, CR LF) or one token; a step into a fold lands on its last (right) or first
// (left) line. An offset past the text steps from its end.
size_t next_boundary(const CursorText& text, size_t offset);
size_t previous_boundary(const CursorText& text, size_t offset);

// Word steps on Unicode word segmentation: the end of the first segment after the offset that is
// not all white space (the text length when there is none), and the start of the last such segment
// before it (0 when none). Segmentation begins (or ends) at the offset itself. Inside a token the
// answer moves to the token's end (start).
size_t next_end_of_word_at(const CursorText& text, size_t offset);
size_t previous_start_of_word_at(const CursorText& text, size_t offset);

// Home and End: the start and end of the offset's line; in the code editor with soft wrap on, of
// its display row first, and of the whole line when the offset is already there.
size_t start_of_line_at(const CursorText& text, size_t offset, bool affinity);
size_t end_of_line_at(const CursorText& text, size_t offset, bool affinity);

// The goal column of an offset: its x in the last layout and its byte column; none without a
// layout or when its row was not laid out.
std::optional<PreferredColumn> preferred_column_at(const CursorText& text, size_t offset, bool affinity);

// Where a caret lands when it moves `rows` display rows (negative: up), aiming at the goal (the
// offset's own column when none). Without a layout the offset stays. Callers clip the answer
// with `cursor_boundary(..., Left)`.
IndexWithAffinity vertical_target(const CursorText& text, size_t offset, std::optional<PreferredColumn> goal,
                                  bool affinity, ptrdiff_t rows);

// Where an offset is in the last layout: the index of its laid-out line, the display row within
// it and its point relative to the field (none when the offset is past the laid-out lines, or
// nothing was laid out; then line and row are 0).
struct LaidOutPosition {
  size_t line = 0;
  size_t row = 0;
  std::optional<PixelPoint> point;
};
LaidOutPosition line_and_position_for_offset(const CursorText& text, size_t offset, bool affinity = false);

// Moves the head of the active selection to the offset (keeping its anchor, and keeping a double-
// or triple-clicked `selection_anchor` inside it), widened over tokens. A resulting caret takes
// its goal column from the head. Only the active selection changes; the history is untouched.
void select_to_with_affinity(const CursorText& text, CursorState& state, size_t offset, bool affinity);

}  // namespace dedo_rive::input
