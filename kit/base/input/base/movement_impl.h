// The text state's caret operations: vertical moves toward a goal column, a single caret at an
// offset, and extending the active selection. Included by state.cpp only.
#pragma once

#include <utility>
#include <vector>

#include "kit/base/input/base/state.h"

namespace dedo_rive::input {

// During a composition the end of the marked range stands for the caret, so the active selection's
// head is read only when nothing is marked.
template <class M>
size_t InputBaseState<M>::cursor_offset() const {
  return marked_range ? marked_range->end : selections.active().head();
}

// Reads the caret and cursor_affinity, so callers set both first. Selections other than the active
// one keep their goal columns.
template <class M>
void InputBaseState<M>::update_preferred_column() {
  const CursorText t = cursor_text();
  selections.active_mut().preferred_column = preferred_column_at(t, cursor_offset(), cursor_affinity);
}

template <class M>
void InputBaseState<M>::move_vertical(ptrdiff_t rows, bool collapse, zoda::Window&, Context& cx) {
  pause_blink_cursor(cx);
  history.break_transaction_coalescing();
  const CursorText t = cursor_text();
  const size_t caret = cursor_offset();
  bool affinity_after = cursor_affinity;
  std::vector<Selection> next;
  next.reserve(selections.size());
  // cursor_affinity is a single flag for the whole state, so the first selection alone reads it
  // and sets its new value.
  bool first = true;
  for (const Selection& s : selections.all()) {
    size_t origin = 0;
    bool affinity = false;
    std::optional<PreferredColumn> goal;
    if (collapse && !s.is_cursor()) {
      // A selection starts from its edge in the direction of the move.
      if (rows < 0) {
        origin = s.start;
      } else {
        // Stepping back one and taking the next boundary lands on the selection's end: an end of 8
        // is searched from 7. The zero check keeps the unsigned subtraction from wrapping.
        origin = next_boundary(t, s.end == 0 ? 0 : s.end - 1);
        affinity = origin == caret && cursor_affinity;
      }
      goal = preferred_column_at(t, origin, affinity);
    } else {
      origin = s.head();
      affinity = first && cursor_affinity;
      goal = s.preferred_column ? s.preferred_column : preferred_column_at(t, origin, affinity);
    }
    const IndexWithAffinity target = vertical_target(t, origin, goal, affinity, rows);
    if (first) affinity_after = target.affinity;
    Selection moved = s;
    moved.start = moved.end = cursor_boundary(t, target.index, Bias::Left);
    moved.reversed = false;
    // The goal is stored rather than the column reached, so crossing a short row does not lose the
    // original column.
    moved.preferred_column = goal;
    next.push_back(moved);
    first = false;
  }
  // Swapped in after the loop, which still iterates over the old list. Carets that landed on the
  // same offset are then left to the merge.
  selections.replace_all(std::move(next));
  selections.merge_overlapping();
  cursor_affinity = affinity_after;
  pause_blink_cursor(cx);
  Kind::hide_context_menu(*this);
  Kind::clear_inline_completion(*this);
  cx.notify();
}

template <class M>
void InputBaseState<M>::move_to_with_affinity(size_t offset, bool affinity, zoda::Window&, Context& cx) {
  history.break_transaction_coalescing();
  selections.keep_only_active();
  const size_t caret = cursor_boundary(cursor_text(), offset, Bias::Left);
  cursor_affinity = affinity;
  Selection& active = selections.active_mut();
  active.start = active.end = caret;
  active.reversed = false;
  pause_blink_cursor(cx);
  update_preferred_column();
  Kind::hide_context_menu(*this);
  Kind::clear_inline_completion(*this);
  cx.notify();
}

template <class M>
void InputBaseState<M>::select_to_with_affinity(size_t offset, bool affinity, zoda::Window&, Context& cx) {
  Kind::clear_inline_completion(*this);
  CursorState st = cursor_state();
  // The input:: qualifier is needed: inside this method the plain name finds the member, which
  // hides the free function.
  input::select_to_with_affinity(cursor_text(), st, offset, affinity);
  cx.notify();
}

}  // namespace dedo_rive::input
