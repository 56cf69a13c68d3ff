// The movement and selection commands. Included by commands.cpp only.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "kit/base/input/base/commands.h"
#include "kit/base/input/base/selection.h"

namespace dedo_rive::input::commands_detail {

// The code editor's completion and code-action menus take the arrow keys, Enter and Escape
// first while one is open and the overlay handler accepts the key.
template <class M, class A>
bool context_menu_takes(InputBaseState<M>& s, const A& action, zoda::Window& window,
                        typename InputBaseState<M>::Context& cx) {
  // The choice is made at compile time. In the other input kinds the completions call is
  // discarded, so it need not compile for them, and the key stays with the caller.
  if constexpr (InputModeKind<M>::code_editor) {
    // The handler takes ownership of a heap copy with the concrete type A, while the caller keeps
    // its own reference. MoveUp and MoveDown stop on true, so the carets stay put when the menu
    // has used the key.
    return completions::handle_action_for_context_menu(s, std::make_unique<A>(action), window, cx);
  } else {
    return false;
  }
}

// Moves every selection to a caret at the target the rule gives it (the arrow keys, Home, End
// and the word moves). `rule(const CursorText&, const Selection&, bool affinity)` gives the target.
template <class M, class Rule>
void caret_command(InputBaseState<M>& s, Rule rule, bool command_affinity, typename InputBaseState<M>::Context& cx) {
  using Kind = InputModeKind<M>;
  // Runs even if no caret ends up moving: the command itself ends the coalescing, not a change of
  // offset.
  s.history.break_transaction_coalescing();
  const CursorText t = s.cursor_text();
  // Results go to a separate list because the loop is still reading s.selections. Replacing it
  // halfway would break the iteration.
  std::vector<Selection> next;
  next.reserve(s.selections.size());
  bool first = true;
  for (const Selection& sel : s.selections.all()) {
    // The state holds one affinity flag for the whole set. It is applied to the first selection,
    // and the others are read with false.
    const bool affinity = first && s.cursor_affinity;
    Selection moved = sel;
    // The rule's answer may lie inside a token or a CR LF pair, so it is pulled left to a legal
    // resting place. With a token at 4..9, a target of 6 becomes 4.
    moved.start = moved.end = cursor_boundary(t, rule(t, sel, affinity), Bias::Left);
    moved.reversed = false;
    // The goal column is taken at the new place, so a later vertical move aims from here and not
    // from where the caret used to be.
    moved.preferred_column = preferred_column_at(t, moved.end, command_affinity);
    next.push_back(moved);
    first = false;
  }
  // Carets can meet: those at 0 and 1 both step left to 0. Merging therefore has to follow the
  // replacement and work on the new list.
  s.selections.replace_all(std::move(next));
  s.selections.merge_overlapping();
  // Written only after the loop, which still reads the old flag for the first selection.
  s.cursor_affinity = command_affinity;
  s.pause_blink_cursor(cx);
  Kind::hide_context_menu(s);
  Kind::clear_inline_completion(s);
  cx.notify();
}

// The wrap row an offset shows on.
inline size_t wrap_row_of(const CursorText& t, size_t offset, bool affinity) {
  // With a display map, affinity decides which of two rows a soft-wrap boundary belongs to.
  // Without one the row is simply the buffer line and affinity has no effect.
  if (t.display) return t.display->offset_to_display_point_with_affinity(offset, affinity).row;
  return UnwrappedRows(t.text).offset_to_display_point_with_affinity(offset, affinity).row;
}

// Moves every head and keeps every anchor. `rule(const CursorText&, const Selection&, bool
// affinity)` gives the target and the head's new affinity. `vertical`: the goal column is kept.
template <class M, class Rule>
void extend_command(InputBaseState<M>& s, Rule rule, bool vertical, typename InputBaseState<M>::Context& cx) {
  using Kind = InputModeKind<M>;
  s.history.break_transaction_coalescing();
  s.pause_blink_cursor(cx);
  Kind::clear_inline_completion(s);
  const CursorText t = s.cursor_text();
  std::vector<Selection> next;
  next.reserve(s.selections.size());
  bool first = true;
  // Starts as the present value, so the flag stays unchanged if there is no selection to take a
  // new one from.
  bool affinity_after = s.cursor_affinity;
  for (const Selection& sel : s.selections.all()) {
    const bool affinity = first && s.cursor_affinity;
    const size_t head = sel.head();
    const size_t anchor = sel.tail();
    const IndexWithAffinity target = rule(t, sel, affinity);
    const size_t n = cursor_boundary(t, target.index, Bias::Left);
    // The ends are put in order first, since normalize_token_range would turn a reversed pair into
    // a caret. An anchor at 6 inside a token 4..9 with the head moved to 12 gives 4..12.
    const ByteRange range = normalize_token_range(t.tokens, std::min(anchor, n), std::max(anchor, n));
    Selection moved = sel;
    moved.start = range.start;
    moved.end = range.end;
    // When the head lands on the anchor neither branch runs and the old direction stays; both ends
    // are then the same offset.
    if (n < anchor) moved.reversed = true;
    else if (n > anchor) moved.reversed = false;
    if (vertical) {
      // Measured at the old head, and only if no goal is stored yet. A head that starts at column
      // 10 and crosses a 3-byte line can thus return to column 10 on the next long one.
      if (!moved.preferred_column) moved.preferred_column = preferred_column_at(t, head, affinity);
    } else {
      // moved.head() depends on start, end and reversed, so this must come after all three are
      // set.
      moved.preferred_column = preferred_column_at(t, moved.head(), target.affinity);
    }
    if (first) affinity_after = target.affinity;
    next.push_back(moved);
    first = false;
  }
  s.selections.replace_all(std::move(next));
  s.selections.merge_overlapping();
  s.cursor_affinity = affinity_after;
  cx.notify();
}

// A vertical extension: toward the goal column one row up or down, to the text's start (end)
// from the first (last) row.
template <class M>
void select_vertical(InputBaseState<M>& s, ptrdiff_t rows, typename InputBaseState<M>::Context& cx) {
  // Passing true for `vertical` keeps the goal column from one step to the next.
  extend_command(
      s,
      [rows](const CursorText& t, const Selection& sel, bool affinity) {
        IndexWithAffinity target = vertical_target(t, sel.head(), sel.preferred_column, affinity, rows);
        // vertical_target stops at the first and last rows, so an unchanged wrap row means there
        // was no row left to move to. From row 0, column 5, a step up then selects back to offset
        // 0. The layout test is needed because without a layout the target is the offset itself,
        // which would look like an edge row anywhere in the text.
        if (t.layout && wrap_row_of(t, sel.head(), affinity) == wrap_row_of(t, target.index, target.affinity))
          target = {rows < 0 ? 0 : t.text.len(), false};
        return target;
      },
      true, cx);
}

// Rows a page move covers: the field's height over the row height, truncated; none before the
// first paint.
template <class M>
std::optional<ptrdiff_t> page_rows(const InputBaseState<M>& s) {
  const CursorText t = s.cursor_text();
  if (!t.layout) return std::nullopt;
  // A field 400 high with rows of 18 gives 22.2, which the final cast cuts to 22.
  const float q = s.input_bounds.size.height.value / t.layout->row_height();
  // Zero height over zero row height is NaN, and converting NaN to an integer is undefined.
  if (std::isnan(q)) return ptrdiff_t{0};
  // The comparison includes equality because the largest 64-bit value rounds up to 2^63 as a
  // float, which no longer fits. Infinite quotients are caught here and below.
  if (q >= static_cast<float>(std::numeric_limits<ptrdiff_t>::max())) return std::numeric_limits<ptrdiff_t>::max();
  if (q <= static_cast<float>(std::numeric_limits<ptrdiff_t>::min())) return std::numeric_limits<ptrdiff_t>::min();
  return static_cast<ptrdiff_t>(q);
}

}  // namespace dedo_rive::input::commands_detail

namespace dedo_rive::input {

template <class M>
void Commands<M>::run(State& s, const state::MoveLeft&, Window&, Cx& cx) {
  // A lone caret at the start has nowhere to go, so the action is passed on. The return comes
  // before caret_command, which leaves history, affinity and menus untouched.
  if (s.selections.size() == 1 && s.selections.active().is_cursor() && s.cursor_offset() == 0) {
    cx.app().propagate();
    return;
  }
  // A selection collapses to its start without a further step: 3..7 becomes a caret at 3, while a
  // caret at 7 steps to 6 in plain ASCII text.
  commands_detail::caret_command(
      s,
      [](const CursorText& t, const Selection& sel, bool) { return sel.is_cursor() ? previous_boundary(t, sel.start) : sel.start; },
      false, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::MoveRight&, Window&, Cx& cx) {
  // The mirror of MoveLeft at the text's end. A selection that reaches the end is not a cursor, so
  // it still collapses to a caret there.
  if (s.selections.size() == 1 && s.selections.active().is_cursor() && s.cursor_offset() == s.text.len()) {
    cx.app().propagate();
    return;
  }
  commands_detail::caret_command(
      s, [](const CursorText& t, const Selection& sel, bool) { return sel.is_cursor() ? next_boundary(t, sel.end) : sel.end; },
      false, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::MoveHome&, Window&, Cx& cx) {
  // The false affinity places a caret at a soft-wrap boundary on the lower row, whose start it has
  // just reached.
  commands_detail::caret_command(
      s,
      [](const CursorText& t, const Selection& sel, bool affinity) -> size_t {
        if constexpr (State::Kind::single_line) return 0;
        else return start_of_line_at(t, sel.head(), affinity);
      },
      false, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::MoveEnd&, Window&, Cx& cx) {
  // At a soft wrap the end of one row and the start of the next are the same offset. True affinity
  // keeps the caret on the upper row, where End was pressed.
  commands_detail::caret_command(
      s,
      [](const CursorText& t, const Selection& sel, bool affinity) -> size_t {
        if constexpr (State::Kind::single_line) return t.text.len();
        else return end_of_line_at(t, sel.head(), affinity);
      },
      true, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::MoveToPreviousWord&, Window&, Cx& cx) {
  // The step starts at the head even when text is selected. Unlike MoveLeft, the selection is not
  // collapsed to its edge first.
  commands_detail::caret_command(
      s, [](const CursorText& t, const Selection& sel, bool) { return previous_start_of_word_at(t, sel.head()); }, false,
      cx);
}

template <class M>
void Commands<M>::run(State& s, const state::MoveToNextWord&, Window&, Cx& cx) {
  commands_detail::caret_command(
      s, [](const CursorText& t, const Selection& sel, bool) { return next_end_of_word_at(t, sel.head()); }, false, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::MoveUp& action, Window& window, Cx& cx) {
  // The menu is asked first, so an open completion list can use the arrow before any caret moves.
  if (commands_detail::context_menu_takes(s, action, window, cx)) return;
  s.move_vertical(-1, true, window, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::MoveDown& action, Window& window, Cx& cx) {
  if (commands_detail::context_menu_takes(s, action, window, cx)) return;
  s.move_vertical(1, true, window, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::MovePageUp&, Window& window, Cx& cx) {
  // Without a layout there is no row height to divide by, and the command does nothing.
  if (std::optional<ptrdiff_t> rows = commands_detail::page_rows(s)) {
    // Moving up needs the negated count. The lowest ptrdiff_t has no positive counterpart and
    // negating it would overflow, so the highest value is used.
    const ptrdiff_t up = *rows == std::numeric_limits<ptrdiff_t>::min() ? std::numeric_limits<ptrdiff_t>::max() : -*rows;
    s.move_vertical(up, false, window, cx);
  }
}

template <class M>
void Commands<M>::run(State& s, const state::MovePageDown&, Window& window, Cx& cx) {
  if (std::optional<ptrdiff_t> rows = commands_detail::page_rows(s)) s.move_vertical(*rows, false, window, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::MoveToStart&, Window& window, Cx& cx) {
  s.move_to_with_affinity(0, false, window, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::MoveToEnd&, Window& window, Cx& cx) {
  s.move_to_with_affinity(s.text.len(), false, window, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::SelectAll&, Window& window, Cx& cx) {
  s.select_all(window, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::AddCursorAbove&, Window&, Cx& cx) {
  s.pause_blink_cursor(cx);
  // CursorState holds references, so what add_cursor_vertical changes through `st` needs no
  // copying back.
  CursorState st = s.cursor_state();
  // A repaint is asked for only when the call reports a change.
  if (add_cursor_vertical(s.cursor_text(), st, -1)) cx.notify();
}

template <class M>
void Commands<M>::run(State& s, const state::AddCursorBelow&, Window&, Cx& cx) {
  s.pause_blink_cursor(cx);
  CursorState st = s.cursor_state();
  if (add_cursor_vertical(s.cursor_text(), st, 1)) cx.notify();
}

template <class M>
void Commands<M>::run(State& s, const actions::SelectLeft&, Window&, Cx& cx) {
  // Steps from the head even when text is selected: 3..7 with its head at 7 shrinks to 3..6 in
  // ASCII text, where MoveLeft would collapse it to 3.
  commands_detail::extend_command(
      s, [](const CursorText& t, const Selection& sel, bool) { return IndexWithAffinity{previous_boundary(t, sel.head()), false}; },
      false, cx);
}

template <class M>
void Commands<M>::run(State& s, const actions::SelectRight&, Window&, Cx& cx) {
  commands_detail::extend_command(
      s, [](const CursorText& t, const Selection& sel, bool) { return IndexWithAffinity{next_boundary(t, sel.head()), false}; },
      false, cx);
}

template <class M>
void Commands<M>::run(State& s, const actions::SelectUp&, Window&, Cx& cx) {
  commands_detail::select_vertical(s, -1, cx);
}

template <class M>
void Commands<M>::run(State& s, const actions::SelectDown&, Window&, Cx& cx) {
  commands_detail::select_vertical(s, 1, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::SelectToStartOfLine&, Window&, Cx& cx) {
  commands_detail::extend_command(
      s,
      [](const CursorText& t, const Selection& sel, bool affinity) {
        if constexpr (State::Kind::single_line) return IndexWithAffinity{0, false};
        else return IndexWithAffinity{start_of_line_at(t, sel.head(), affinity), false};
      },
      false, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::SelectToEndOfLine&, Window&, Cx& cx) {
  // True affinity keeps the head at the end of the upper row when the line wraps there, as in
  // MoveEnd.
  commands_detail::extend_command(
      s,
      [](const CursorText& t, const Selection& sel, bool affinity) {
        if constexpr (State::Kind::single_line) return IndexWithAffinity{t.text.len(), true};
        else return IndexWithAffinity{end_of_line_at(t, sel.head(), affinity), true};
      },
      false, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::SelectToPreviousWordStart&, Window&, Cx& cx) {
  // In a masked field the word step answers 0, so this selects back to the start of the text.
  commands_detail::extend_command(
      s,
      [](const CursorText& t, const Selection& sel, bool) {
        return IndexWithAffinity{previous_start_of_word_at(t, sel.head()), false};
      },
      false, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::SelectToNextWordEnd&, Window&, Cx& cx) {
  commands_detail::extend_command(
      s, [](const CursorText& t, const Selection& sel, bool) { return IndexWithAffinity{next_end_of_word_at(t, sel.head()), false}; },
      false, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::SelectToStart&, Window&, Cx& cx) {
  // The rule ignores the selection, so all heads go to 0 and the ranges overlap. Anchors at 2 and
  // 8 give 0..2 and 0..8, which extend_command then merges.
  commands_detail::extend_command(
      s, [](const CursorText&, const Selection&, bool) { return IndexWithAffinity{0, false}; }, false, cx);
}

template <class M>
void Commands<M>::run(State& s, const state::SelectToEnd&, Window&, Cx& cx) {
  commands_detail::extend_command(
      s, [](const CursorText& t, const Selection&, bool) { return IndexWithAffinity{t.text.len(), false}; }, false, cx);
}

}  // namespace dedo_rive::input
