/*
 * Turns text offsets and pointer positions into changes of the caller's `CursorState`, reading the
 * text, its tokens and its display rows through `CursorText`. The operations that change the list
 * themselves break undo coalescing first, so later typing does not join the step before the
 * change. The two drag functions share `last_drag_position`: `drag_pointer_move` stores it and
 * `drag_auto_scroll_step` resolves it again. A plain drag extends the active selection, while a
 * column drag rebuilds the whole list from its fixed anchor.
 */
#include "kit/base/input/base/selection.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/base/undo_manager.h"
#include "kit/base/text_boundary/text_boundary.h"

namespace dedo_rive::input {

ByteRange TextSelector::line_range(const Rope& text, size_t offset) {
  size_t row = text.offset_to_line(text.clip_offset(offset, Bias::Left));
  return {text.line_start_offset(row), text.line_end_offset(row)};
}

std::optional<ByteRange> TextSelector::word_range(const Rope& text, size_t offset) {
  size_t at = text.clip_offset(offset, Bias::Left);
  std::optional<char32_t> c = text.char_at(at);
  if (!c) return std::nullopt;
  // Both iterators start at the character held in `c`. The forward one steps over it here, so its
  // callback begins with the next character and `c` is not counted twice.
  Rope::Chars backward = text.chars_at(at);
  Rope::Chars forward = text.chars_at(at);
  forward.next();
  return text_boundary::word_range_from_chars(at, *c, [&] { return backward.prev(); }, [&] { return forward.next(); });
}

bool select_word(const CursorText& text, CursorState& state, size_t offset) {
  // The masked branch always has a range, so an empty masked field selects {0, 0} and still
  // answers true.
  std::optional<ByteRange> range =
      text.masked ? std::optional<ByteRange>(ByteRange{0, text.text.len()}) : TextSelector::word_range(text.text, offset);
  if (!range) return false;
  state.history.break_transaction_coalescing();
  state.selections.keep_only_active();
  Selection& active = state.selections.active_mut();
  ByteRange widened = normalize_token_range(text.tokens, range->start, range->end);
  active.start = widened.start;
  active.end = widened.end;
  // Copied only after the widening, so the anchor covers whole tokens too.
  state.selection_anchor = active;
  return true;
}

bool add_cursor_at(const CursorText& text, CursorState& state, size_t offset) {
  // A click between the halves of a character, a CR LF pair or inside a token puts the cursor on
  // the edge before it, like any other caret placement.
  offset = cursor_boundary(text, offset, Bias::Left);
  for (const Selection& s : state.selections.all()) {
    // The end is exclusive: with a selection over [3, 7), offset 3 is refused and 7 gets a cursor.
    // An empty selection can never pass the first test, hence the separate one for cursors.
    if ((s.start <= offset && offset < s.end) || (s.is_cursor() && s.start == offset)) return false;
  }
  state.history.break_transaction_coalescing();
  Selection cursor;
  cursor.id = state.selections.take_id();
  cursor.start = cursor.end = offset;
  cursor.preferred_column = preferred_column_at(text, offset, false);
  state.selections.push(cursor);
  return true;
}

std::optional<size_t> add_cursor_vertical(const CursorText& text, CursorState& state, int direction) {
  state.history.break_transaction_coalescing();
  struct Entry {
    size_t head;
    std::optional<PreferredColumn> goal;
    bool affinity;
  };
  // A snapshot taken before anything is pushed: the loop below grows the selection list, and
  // walking that list directly would also visit the new cursors.
  std::vector<Entry> entries;
  entries.reserve(state.selections.size());
  std::unordered_set<size_t> occupied;
  occupied.reserve(state.selections.size() * 2);
  bool first = true;
  for (const Selection& s : state.selections.all()) {
    // The state holds a single affinity flag. It is applied to the first listed selection, and the
    // others count as false.
    entries.push_back({s.head(), s.preferred_column, first && state.cursor_affinity});
    occupied.insert(s.head());
    first = false;
  }
  std::optional<size_t> last_added;
  for (Entry& e : entries) {
    if (!e.goal) e.goal = preferred_column_at(text, e.head, e.affinity);
    IndexWithAffinity target = vertical_target(text, e.head, e.goal, e.affinity, direction < 0 ? -1 : 1);
    size_t at = cursor_boundary(text, target.index, Bias::Left);
    // `occupied` begins with every head and gains each added target. With cursors in the same
    // column of rows 1 and 2, moving down, the first target is already taken and only row 3 gets a
    // cursor.
    if (at == e.head || !occupied.insert(at).second) continue;
    Selection cursor;
    // The new cursor inherits the goal column, not the column it landed on, so adding further
    // cursors past a short row returns to the original column.
    cursor.preferred_column = e.goal;
    cursor.id = state.selections.take_id();
    cursor.start = cursor.end = at;
    state.selections.push(cursor);
    last_added = at;
  }
  return last_added;
}

void build_columnar_selection(const CursorText& text, CursorState& state, size_t anchor_offset,
                              size_t anchor_columns, size_t target_offset, size_t target_columns) {
  state.history.break_transaction_coalescing();
  // Saturates at the largest `size_t`, since a wrapped sum would put a far-right edge near column
  // 0.
  auto sum = [](size_t a, size_t b) { return a > std::numeric_limits<size_t>::max() - b ? std::numeric_limits<size_t>::max() : a + b; };
  UnwrappedRows unwrapped(text.text);
  const DisplayRows& display = text.display ? *text.display : unwrapped;
  WrapPoint a = display.offset_to_display_point_with_affinity(anchor_offset, false);
  WrapPoint t = display.offset_to_display_point_with_affinity(target_offset, false);
  size_t a_row = display.wrap_row_to_display_row(a.row);
  size_t t_row = display.wrap_row_to_display_row(t.row);
  // An anchor at column 4 with 6 columns past its line's end counts as 10; against a target at
  // column 7 the block spans columns 7 to 10.
  size_t a_col = sum(a.column, anchor_columns);
  size_t t_col = sum(t.column, target_columns);
  size_t left = std::min(a_col, t_col);
  size_t right = std::max(a_col, t_col);
  size_t first = std::min(a_row, t_row);
  size_t last = std::max(a_row, t_row);
  std::vector<Selection> block;
  block.reserve(last - first + 1);
  // The exit test sits after the push, so `last` is included and a drag within one row still
  // yields one selection.
  for (size_t row = first;; ++row) {
    size_t wrap_row = display.display_row_to_wrap_row(row);
    Selection s;
    s.id = state.selections.take_id();
    s.start = text.text.clip_offset(display.display_point_to_offset(wrap_row, left), Bias::Left);
    s.end = text.text.clip_offset(display.display_point_to_offset(wrap_row, right), Bias::Left);
    block.push_back(s);
    if (row == last) break;
  }
  state.selections.replace_all(std::move(block));
}

bool drag_pointer_move(const CursorText& text, CursorState& state, PixelPoint position, bool focused,
                       bool selecting, const std::optional<ColumnarAnchor>& columnar_anchor,
                       std::optional<PixelPoint>& last_drag_position, ResolvePointer resolve) {
  if (text.text.empty() || !text.layout || !focused || !selecting) return false;
  // Stored before the column-drag check, because the auto-scroll step needs the position in both
  // kinds of drag.
  last_drag_position = position;
  PointerHit hit = resolve(position);
  if (!columnar_anchor) select_to_with_affinity(text, state, hit.offset, hit.affinity);
  return true;
}

bool drag_auto_scroll_step(const CursorText& text, CursorState& state,
                           const std::optional<ColumnarAnchor>& columnar_anchor,
                           const std::optional<PixelPoint>& last_drag_position, ResolvePointer resolve) {
  if (!last_drag_position) return false;
  // The kept position is a window point, so after a scroll it lies over different text and has to
  // be resolved anew.
  PointerHit hit = resolve(*last_drag_position);
  if (columnar_anchor) {
    build_columnar_selection(text, state, columnar_anchor->offset, columnar_anchor->columns, hit.offset,
                             hit.columns_past_end);
  } else {
    select_to_with_affinity(text, state, hit.offset, hit.affinity);
  }
  return true;
}

}  // namespace dedo_rive::input
