/*
 * Computes where carets and selection heads may land, working only on the CursorText it is given.
 * Steps and word moves find a text boundary first, then leave any inline token they fell into;
 * single steps also leave folds. Home, End and vertical moves go through display rows, and
 * vertical moves then ask the last layout for the index nearest the goal x. Without a layout,
 * vertical moves stay put and goal columns are empty. Layout indexes of a masked field count
 * bullets, so they are converted on the way in and out.
 */
#include "kit/base/input/base/movement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/base/input/base/grapheme_segments.h"
#include "kit/base/input/base/rope.h"
#include "kit/base/input/base/word_segments.h"

namespace dedo_rive::input {

std::optional<ByteRange> SortedTokenRanges::token_around(size_t offset) const {
  // Bisection finds the first range ending after the offset, which works only while the ranges are
  // sorted and do not overlap. With 2..5 and 8..12, offset 10 finds 8..12.
  auto it = std::partition_point(ranges_.begin(), ranges_.end(), [&](const ByteRange& r) { return r.end <= offset; });
  // The strict test leaves token edges outside: offset 8 also finds 8..12 but gives none, so a
  // caret may rest there.
  if (it != ranges_.end() && it->start < offset) return *it;
  return std::nullopt;
}

ByteRange normalize_token_range(const TokenRanges* tokens, size_t start, size_t end) {
  if (!tokens) return {start, end};
  // Only `start` counts here. A reversed pair such as 7, 3 with no token around 7 becomes a caret
  // at 7.
  if (start >= end) {
    if (std::optional<ByteRange> t = tokens->token_around(start)) return {t->end, t->end};
    return {start, start};
  }
  // Each end is checked by itself, as the two may lie in different tokens.
  if (std::optional<ByteRange> t = tokens->token_around(start)) start = t->start;
  if (std::optional<ByteRange> t = tokens->token_around(end)) end = t->end;
  return {start, end};
}

WrapPoint UnwrappedRows::offset_to_display_point_with_affinity(size_t offset, bool) const {
  TextPoint p = text_.offset_to_point(offset);
  // A line is a single row here, so its index within the line is 0 and affinity has nothing to
  // decide.
  return {p.row, 0, p.column};
}

size_t UnwrappedRows::display_point_to_offset(size_t wrap_row, size_t column) const {
  if (wrap_row >= text_.line_count()) return text_.len();
  size_t start = text_.line_start_offset(wrap_row);
  size_t end = text_.line_end_offset(wrap_row);
  // The column is compared with the row's length before it is added, so a huge column meaning "the
  // row's end" cannot wrap around. In a row 10..14, column 2 gives 12 and column 9 gives 14.
  return column >= end - start ? end : start + column;
}

size_t UnwrappedRows::wrap_row_to_display_row(size_t wrap_row) const {
  // Relies on the rope counting at least one line; with zero the subtraction would wrap.
  return std::min(wrap_row, text_.line_count() - 1);
}

size_t UnwrappedRows::display_row_count() const { return text_.line_count(); }

namespace {

size_t mv_saturating_add(size_t a, size_t b) {
  // Tests against the room left above b, since a + b could already have wrapped.
  return a > std::numeric_limits<size_t>::max() - b ? std::numeric_limits<size_t>::max() : a + b;
}

// The offset moved out of a fold it landed in: forward to the fold's last line, back to the end of
// its first line.
// Offsets against the last layout, which holds a masked field's bullets rather than its text.
size_t mv_to_layout(const CursorText& text, size_t offset) {
  return text.masked && !text.text.empty() ? to_bullet_offset(text.text, offset) : offset;
}
size_t mv_from_layout(const CursorText& text, size_t index) {
  return text.masked && !text.text.empty() ? from_bullet_offset(text.text, index) : index;
}

size_t mv_skip_fold(const CursorText& text, size_t offset, bool forward) {
  if (!text.display) return offset;
  size_t row = text.text.offset_to_line(offset);
  if (text.display->buffer_line_visible(row)) return offset;
  std::optional<FoldedLines> fold = text.display->fold_over_line(row);
  // A hidden row with no fold over it leaves the offset as it is.
  if (!fold) return offset;
  return forward ? text.text.line_start_offset(fold->last) : text.text.line_end_offset(fold->first);
}

// Where the ends of the offset's display row are, when the wrap map can tell; none otherwise.
std::optional<ByteRange> mv_display_row_range(const CursorText& text, size_t offset, bool affinity, size_t row) {
  if (!text.home_end_by_display_row || !text.display) return std::nullopt;
  WrapPoint p = text.display->offset_to_display_point_with_affinity(offset, affinity);
  size_t start = text.display->display_point_to_offset(p.row, 0);
  // The largest column asks the display map for the row's end.
  size_t end = text.display->display_point_to_offset(p.row, std::numeric_limits<size_t>::max());
  size_t line_start = text.text.line_start_offset(row);
  size_t line_end = text.text.line_end_offset(row);
  // A row that reaches outside the buffer line is refused, and the callers fall back to the ends
  // of the whole line.
  if (start < line_start || end > line_end || start > end) return std::nullopt;
  return ByteRange{start, end};
}

}  // namespace

size_t to_bullet_offset(const Rope& text, size_t offset) {
  // Characters are counted, not bytes: in "aé" the end is byte 3 but two characters, so it maps to
  // 6.
  return text.offset_to_char(std::min(offset, text.len())) * 3;
}

size_t from_bullet_offset(const Rope& text, size_t bullet_offset) {
  // The division drops the remainder, so a place within a bullet gives the start of its character:
  // 4 / 3 is 1, the second character.
  return text.char_to_offset(std::min(bullet_offset / 3, text.len_chars()));
}

size_t cursor_boundary(const CursorText& text, size_t offset, Bias bias) {
  const Rope& rope = text.text;
  // The order matters: the offset is first brought to a character edge, then out of a token, and
  // only then checked against CR LF.
  size_t o = rope.clip_offset(offset, bias);
  if (text.tokens) {
    if (std::optional<ByteRange> t = text.tokens->token_around(o)) o = bias == Bias::Right ? t->end : t->start;
  }
  // At either end of the text there is no character on one side, so no pair can be split.
  if (o > 0 && o < rope.len()) {
    Rope::Chars chars = rope.chars_at(o);
    // Both characters are one byte long, so a step of 1 clears the pair. In "a\r\nb" offset 2 goes
    // to 1 with a left bias and to 3 with a right one.
    if (chars.peek_prev() == U'\r' && chars.peek_next() == U'\n') o = bias == Bias::Right ? o + 1 : o - 1;
  }
  return o;
}

// A step lands on a cluster edge, which is a character edge outside any CR LF pair; token edges
// are cluster edges too, so a step into a token goes on to its far edge.
size_t next_boundary(const CursorText& text, size_t offset) {
  size_t o = next_grapheme_boundary(text.text, offset);
  if (text.tokens) {
    if (std::optional<ByteRange> t = text.tokens->token_around(o)) o = t->end;
  }
  return mv_skip_fold(text, o, true);
}

size_t previous_boundary(const CursorText& text, size_t offset) {
  size_t o = previous_grapheme_boundary(text.text, offset);
  if (text.tokens) {
    if (std::optional<ByteRange> t = text.tokens->token_around(o)) o = t->start;
  }
  return mv_skip_fold(text, o, false);
}

size_t next_end_of_word_at(const CursorText& text, size_t offset) {
  const Rope& rope = text.text;
  // A masked field acts as one single word, so a word step does not show where its spaces are.
  if (text.masked) return rope.len();
  // The trip through UTF-16 and back changes nothing for an offset at a character edge.
  size_t from = rope.utf16_offset_to_offset(rope.offset_to_utf16_offset(offset));
  size_t end = next_word_segment_end(rope, from);
  if (text.tokens) {
    if (std::optional<ByteRange> t = text.tokens->token_around(end)) end = t->end;
  }
  return end;
}

size_t previous_start_of_word_at(const CursorText& text, size_t offset) {
  const Rope& rope = text.text;
  if (text.masked) return 0;
  size_t to = rope.utf16_offset_to_offset(rope.offset_to_utf16_offset(offset));
  size_t start = previous_word_segment_start(rope, to);
  if (text.tokens) {
    if (std::optional<ByteRange> t = text.tokens->token_around(start)) start = t->start;
  }
  return start;
}

size_t start_of_line_at(const CursorText& text, size_t offset, bool affinity) {
  offset = std::min(offset, text.text.len());
  size_t row = text.text.offset_to_line(offset);
  size_t line_start = text.text.line_start_offset(row);
  std::optional<ByteRange> display_row = mv_display_row_range(text, offset, affinity, row);
  if (!display_row || offset == display_row->start) return line_start;
  return display_row->start;
}

size_t end_of_line_at(const CursorText& text, size_t offset, bool affinity) {
  offset = std::min(offset, text.text.len());
  size_t row = text.text.offset_to_line(offset);
  size_t line_end = text.text.line_end_offset(row);
  std::optional<ByteRange> display_row = mv_display_row_range(text, offset, affinity, row);
  if (!display_row || offset == display_row->end) return line_end;
  return display_row->end;
}

std::optional<PreferredColumn> preferred_column_at(const CursorText& text, size_t offset, bool affinity) {
  if (!text.layout) return std::nullopt;
  TextPoint p = text.text.offset_to_point(offset);
  std::optional<size_t> line = text.layout->line_for_row(p.row);
  if (!line) return std::nullopt;
  size_t index = p.column;
  if (text.masked) {
    const size_t at = mv_to_layout(text, offset);
    // The layout's line start is in bullet bytes too, so both are subtracted in the same unit. The
    // min keeps the result from going below zero.
    index = at - std::min(text.layout->line_start(*line), at);
  }
  std::optional<PixelPoint> at = text.layout->position_for_index(*line, index, affinity);
  if (!at) return std::nullopt;
  // x serves lines that are laid out. The byte column, taken from the real text even when masked,
  // is the fallback for the others.
  return PreferredColumn{at->x.value, p.column};
}

IndexWithAffinity vertical_target(const CursorText& text, size_t offset, std::optional<PreferredColumn> goal,
                                  bool affinity, ptrdiff_t rows) {
  if (!text.layout) return {offset, affinity};
  const Rope& rope = text.text;
  UnwrappedRows unwrapped(rope);
  // `display` may refer to the local `unwrapped`, which therefore has to live as long as it does.
  const DisplayRows& display = text.display ? *text.display : unwrapped;
  {
    WrapPoint from = display.offset_to_display_point_with_affinity(offset, affinity);
    // Counting goes on in display rows, so rows hidden by a fold are not counted as steps.
    size_t row = display.wrap_row_to_display_row(from.row);
    size_t count = display.display_row_count();
    size_t last = count > 0 ? count - 1 : 0;
    // Adding 1 before negating keeps the lowest ptrdiff_t from overflowing; the last 1 is taken
    // off separately. With rows = -3, row 5 gives 5 - 2 - 1 = 2, while row 2 stops at 0.
    size_t target = rows < 0 ? (row > size_t(-(rows + 1)) ? row - size_t(-(rows + 1)) - 1 : 0)
                              : mv_saturating_add(row, size_t(rows));
    target = std::min(target, last);
    size_t wrap_row = display.display_row_to_wrap_row(target);
    size_t row_start = display.display_point_to_offset(wrap_row, 0);
    if (!goal) goal = preferred_column_at(text, offset, affinity);
    if (!goal) return {row_start, false};
    size_t buffer_row = rope.offset_to_line(row_start);
    // The false affinity matters: a row start at a soft wrap would otherwise count as the end of
    // the row above.
    size_t row_in_line = display.offset_to_display_point_with_affinity(row_start, false).row_in_line;
    size_t line_start = rope.line_start_offset(buffer_row);
    if (std::optional<size_t> line = text.layout->line_for_row(buffer_row)) {
      // y is the top of the wanted row inside its line: index 2 with rows of 20 aims at 40.
      PixelPoint aim{zoda::Pixels(goal->x), zoda::Pixels(float(row_in_line) * text.layout->row_height())};
      std::optional<IndexWithAffinity> hit = text.layout->closest_index_for_position(*line, aim);
      if (!hit) return {row_start, false};
      // The hit counts bullets from the line's start, so the full bullet offset is rebuilt before
      // it is turned back into a text offset.
      if (text.masked) return {mv_from_layout(text, text.layout->line_start(*line) + hit->index), hit->affinity};
      return {line_start + hit->index, hit->affinity};
    }
    size_t line_len = rope.line_end_offset(buffer_row) - line_start;
    // The target line was not laid out, so the byte column replaces x, cut to the line: column 12
    // in a 5-byte line gives 5.
    return {line_start + std::min(goal->column, line_len), false};
  }
}

LaidOutPosition line_and_position_for_offset(const CursorText& text, size_t offset, bool affinity) {
  const LaidOutLines* layout = text.layout;
  if (!layout) return {};
  float line_height = layout->row_height();
  float top = layout->first_line_top();
  for (size_t i = 0, n = layout->line_count(); i < n; ++i) {
    size_t start = layout->line_start(i);
    // An offset before the line's start is read as index 0, so one above the first laid-out line
    // gets that line's start.
    std::optional<PixelPoint> at = layout->position_for_index(i, offset > start ? offset - start : 0, affinity);
    if (at) {
      // A y of 45 with rows of 20 is row 2. A row height of zero gives row 0 instead of a division
      // by zero.
      size_t row = line_height > 0 ? size_t(std::max(0.0f, std::floor(at->y.value / line_height))) : 0;
      PixelPoint point{zoda::Pixels(at->x.value + layout->text_x()), zoda::Pixels(top + at->y.value)};
      return {i, row, point};
    }
    // `top` has to grow by every skipped line's full height, or the point of a later line would
    // sit too high.
    top += line_height * float(layout->display_rows(i));
  }
  return {};
}

void select_to_with_affinity(const CursorText& text, CursorState& state, size_t offset, bool affinity) {
  state.cursor_affinity = affinity;
  size_t head = cursor_boundary(text, offset, Bias::Left);
  Selection& s = state.selections.active_mut();
  s.set_head(head);
  if (state.selection_anchor) {
    // Takes the clicked word back in after the head has moved. With 10..15 clicked and the head
    // dragged to 3, the result is 3..15.
    s.start = std::min(s.start, state.selection_anchor->start);
    s.end = std::max(s.end, state.selection_anchor->end);
  }
  ByteRange widened = normalize_token_range(text.tokens, s.start, s.end);
  s.start = widened.start;
  s.end = widened.end;
  // A non-empty selection keeps the goal column it had.
  if (s.is_cursor()) s.preferred_column = preferred_column_at(text, s.head(), affinity);
}

}  // namespace dedo_rive::input
