/*
 * Keeps edits as undo steps on two stacks and moves a step between them on undo and redo. A
 * recorded change joins the pending step while a transaction is open, otherwise it goes straight
 * to `push_batch`, which empties the redo stack, tries to merge the batch into the newest step and
 * trims to the byte limit. Committing the outermost level sends the pending step down the same
 * path. `text_bytes_` is a running total over both stacks, so code that adds, drops or grows a
 * step must adjust it.
 */
#include "kit/base/input/base/undo_manager.h"

#include <algorithm>
#include <utility>

namespace dedo_rive::input {

namespace {

size_t undo_step_bytes(const std::vector<Change>& changes) {
  size_t total = 0;
  for (const Change& change : changes) total += change.text_bytes();
  return total;
}

size_t undo_stack_bytes(const std::vector<UndoTransaction>& stack) {
  size_t total = 0;
  for (const UndoTransaction& step : stack) total += undo_step_bytes(step.changes);
  return total;
}

bool undo_has_line_break(const std::string& text) { return text.find_first_of("\n\r") != std::string::npos; }

// Whether `next` continues `previous` (moved to where it sits in the current text) as an edit of
// `kind` does.
bool undo_continues(const Change& previous, const Change& next, EditKind kind) {
  if (previous.token_delta || next.token_delta) return false;
  switch (kind) {
    case EditKind::Typing:
      // The earlier change must be a pure insertion, and the next must end where its text ends but
      // may start inside it. After "ab" at 5..7, replacing 6..7 continues the typing; replacing
      // 4..7 reaches into older text and does not.
      return previous.old_range.empty() && !undo_has_line_break(previous.new_text) &&
             !undo_has_line_break(next.new_text) && next.old_range.start >= previous.new_range.start &&
             next.old_range.end == previous.new_range.end;
    case EditKind::BackwardDelete:
      return previous.new_text.empty() && next.new_text.empty() && next.old_range.end == previous.old_range.start;
    default:
      // Text after the caret slides back, so repeated forward deletes start at the same offset:
      // 4..5, then 4..5 again.
      return previous.new_text.empty() && next.new_text.empty() && next.old_range.start == previous.old_range.start;
  }
}

// The changes follow each other at one place and the last gives back the first one's text.
bool undo_has_no_net_effect(const std::vector<Change>& changes) {
  for (const Change& change : changes) {
    if (change.token_delta) return false;
  }
  for (size_t i = 1; i < changes.size(); ++i) {
    if (changes[i].old_range != changes[i - 1].new_range) return false;
  }
  // Needs at least one change, which `commit_transaction` checks before calling. Inserting "a" at
  // 3 (3..3 to 3..4) and deleting it (3..4 to 3..3) returns to the first range and text, so the
  // step is dropped.
  return changes.front().old_range == changes.back().new_range && changes.front().old_text == changes.back().new_text;
}

}  // namespace

void UndoManager::begin_transaction() { begin_transaction_with(EditKind::NoMerge); }

void UndoManager::begin_transaction_with(EditKind kind) {
  if (depth_++ == 0) {
    pending_.emplace();
    pending_->kind = kind;
  }
}

void UndoManager::commit_transaction() {
  if (depth_ == 0) return;
  if (--depth_ > 0) return;
  if (!pending_) return;
  PendingTransaction step = std::move(*pending_);
  pending_.reset();
  if (step.changes.empty() || undo_has_no_net_effect(step.changes)) return;
  push_batch(std::move(step.changes), step.kind);
  // The batch was not empty and trimming spares the newest step, so there is a top here. It may be
  // an older step this one merged into, hence the checks: its existing "before" snapshots win, and
  // a missing "after" does not erase one it has.
  UndoTransaction& top = undo_stack_.back();
  if (!top.selections_before) top.selections_before = std::move(step.selections_before);
  if (step.selections_after) top.selections_after = std::move(step.selections_after);
  if (!top.auto_closed_pairs_before) top.auto_closed_pairs_before = std::move(step.auto_closed_pairs_before);
  if (step.auto_closed_pairs_after) top.auto_closed_pairs_after = std::move(step.auto_closed_pairs_after);
}

bool UndoManager::record_transaction(Change change, EditKind kind) {
  if (ignoring_) return false;
  if (change.changes_nothing()) {
    break_coalescing = true;
    return false;
  }
  if (pending_) {
    pending_->changes.push_back(std::move(change));
    return true;
  }
  std::vector<Change> batch;
  batch.push_back(std::move(change));
  push_batch(std::move(batch), kind);
  return true;
}

void UndoManager::push_batch(std::vector<Change> changes, EditKind kind) {
  if (changes.empty()) return;
  // The redo bytes must be counted off while the steps are still there.
  text_bytes_ -= undo_stack_bytes(redo_stack_);
  redo_stack_.clear();
  // A refused merge leaves `changes` untouched, so they can still be moved into the new step.
  if (!try_merge(changes, kind)) {
    if (undo_stack_.size() >= kMaxSteps) drop_oldest_step();
    UndoTransaction step;
    step.batch_width = changes.size();
    step.total_changes = changes.size();
    step.kind = kind;
    step.changes = std::move(changes);
    text_bytes_ += undo_step_bytes(step.changes);
    undo_stack_.push_back(std::move(step));
    break_coalescing = kind == EditKind::NoMerge || kind == EditKind::Step;
  }
  trim_to_byte_limit();
}

bool UndoManager::try_merge(std::vector<Change>& changes, EditKind kind) {
  const size_t n = changes.size();
  if (kind == EditKind::NoMerge || kind == EditKind::Step || break_coalescing || undo_stack_.empty()) return false;
  UndoTransaction& top = undo_stack_.back();
  // For typing at one caret, `total_changes` counts each merged change although `changes` does not
  // grow, so the limit still ends a long run. The size check keeps `first` from wrapping below
  // zero.
  if (top.kind != kind || top.batch_width != n || top.total_changes + n > kMaxChangesPerStep ||
      top.changes.size() < n) {
    return false;
  }
  // Within a batch the changes run from the last range in the text to the first, so each
  // previous change now sits moved by the growth of the changes listed after it.
  const size_t first = top.changes.size() - n;
  int64_t growth_after = 0;
  // Say two carets typed "a" at 1 and then at 0, and the next batch types at 3 and 1. Going
  // backwards, the change at 0 now ends at 1 and matches; its growth of 1 moves the other's new
  // range from 1..2 to 2..3, which matches 3.
  for (size_t i = n; i-- > 0;) {
    const Change& previous = top.changes[first + i];
    if (!undo_continues(previous.shifted(growth_after), changes[i], kind)) return false;
    growth_after += static_cast<int64_t>(previous.new_text.size()) - static_cast<int64_t>(previous.old_text.size());
  }
  top.batch_width = n;
  top.total_changes += n;
  if (kind == EditKind::Typing && n == 1) {
    // Typing at one caret grows one change instead of adding one per keystroke.
    Change& last = top.changes.back();
    const Change& next = changes.front();
    text_bytes_ -= last.text_bytes();
    // The next change may replace the tail of the typed text: with "ab" at 5..7 and "c" replacing
    // 6..7, the text is cut to 6 - 5 = 1 byte and becomes "ac".
    last.new_text.resize(std::min(last.new_text.size(), next.old_range.start - last.new_range.start));
    last.new_text += next.new_text;
    last.new_range.end = next.new_range.end;
    text_bytes_ += last.text_bytes();
  } else {
    for (Change& change : changes) {
      text_bytes_ += change.text_bytes();
      top.changes.push_back(std::move(change));
    }
  }
  return true;
}

void UndoManager::drop_oldest_step() {
  text_bytes_ -= undo_step_bytes(undo_stack_.front().changes);
  undo_stack_.erase(undo_stack_.begin());
}

void UndoManager::trim_to_byte_limit() {
  // The newest step stays even when it alone is larger: the last edit can always be undone.
  while (text_bytes_ > kMaxTextBytes && undo_stack_.size() > 1) drop_oldest_step();
}

namespace {

template <class Step>
void undo_attach_selections(Step& step, SelectionsSnapshot before, SelectionsSnapshot after) {
  if (!step.selections_before) step.selections_before = std::move(before);
  step.selections_after = std::move(after);
}

}  // namespace

void UndoManager::record_selections(SelectionsSnapshot before, SelectionsSnapshot after) {
  if (ignoring_) return;
  if (pending_) {
    undo_attach_selections(*pending_, std::move(before), std::move(after));
  } else if (!undo_stack_.empty()) {
    undo_attach_selections(undo_stack_.back(), std::move(before), std::move(after));
  }
}

void UndoManager::record_auto_closed_pairs(AutoClosedPairsSnapshot before, AutoClosedPairsSnapshot after) {
  if (ignoring_) return;
  if (pending_) {
    if (!pending_->auto_closed_pairs_before) pending_->auto_closed_pairs_before = std::move(before);
  } else if (!undo_stack_.empty()) {
    if (!undo_stack_.back().auto_closed_pairs_before) undo_stack_.back().auto_closed_pairs_before = std::move(before);
  }
  record_auto_closed_pairs_after(std::move(after));
}

void UndoManager::record_auto_closed_pairs_after(AutoClosedPairsSnapshot after) {
  if (ignoring_) return;
  if (pending_) {
    pending_->auto_closed_pairs_after = std::move(after);
  } else if (!undo_stack_.empty()) {
    undo_stack_.back().auto_closed_pairs_after = std::move(after);
  }
}

void UndoManager::close_all_levels() {
  if (depth_ == 0) return;
  // Jumping to the last level lets one commit close them all; commits still owed by the other
  // levels do nothing while the depth stays 0.
  depth_ = 1;
  commit_transaction();
}

void UndoManager::set_ignoring(bool ignoring) {
  ignoring_ = ignoring;
  // Committing does not look at `ignoring_`, so the open step is still pushed although the flag is
  // already set.
  if (ignoring) close_all_levels();
}

std::optional<Replay> UndoManager::undo() {
  close_all_levels();
  if (undo_stack_.empty()) return std::nullopt;
  UndoTransaction step = std::move(undo_stack_.back());
  undo_stack_.pop_back();
  Replay replay;
  // Each change's ranges refer to the text left by the ones before it, so they are taken back last
  // first.
  replay.changes.assign(step.changes.rbegin(), step.changes.rend());
  replay.selections = step.selections_before;
  replay.auto_closed_pairs = step.auto_closed_pairs_before;
  // The step only changes stacks, so `text_bytes_` stays the same. The snapshots above are copied,
  // not moved, so that the step stays whole for redo.
  redo_stack_.push_back(std::move(step));
  break_coalescing = true;
  return replay;
}

std::optional<Replay> UndoManager::redo() {
  close_all_levels();
  if (redo_stack_.empty()) return std::nullopt;
  UndoTransaction step = std::move(redo_stack_.back());
  redo_stack_.pop_back();
  Replay replay;
  replay.changes = step.changes;
  replay.selections = step.selections_after;
  replay.auto_closed_pairs = step.auto_closed_pairs_after;
  undo_stack_.push_back(std::move(step));
  break_coalescing = true;
  return replay;
}

void UndoManager::clear() {
  undo_stack_.clear();
  redo_stack_.clear();
  pending_.reset();
  depth_ = 0;
  break_coalescing = false;
  next_edit_kind = EditKind::Unspecified;
  text_bytes_ = 0;
}

EditKind UndoManager::take_next_edit_kind() { return std::exchange(next_edit_kind, EditKind::Unspecified); }

}  // namespace dedo_rive::input
