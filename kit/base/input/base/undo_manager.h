// The undo history of one text field: changes grouped into undo steps, consecutive typing and
// deletion merged into one step, nested transactions, and the selections and auto-closed pairs
// that surround each step. Undo and redo hand a step back as a `Replay`, which the text state
// applies with the history ignoring what it records meanwhile.
//
// Bounds: at most 1000 steps, at most 1000 changes merged into one step, and at most 64 MiB of
// text held over both stacks (the oldest steps go first; the newest step always stays).
//
// Used on the UI thread only, inside updates of the text state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kit/base/input/base/change.h"

namespace dedo_rive::input {

// The selections of a text state and its auto-closed pairs, as the state snapshots them. The
// history only keeps and hands back the snapshots: they are shared and never changed.
struct Selection;
struct AutoClosedPairs;
using SelectionsSnapshot = std::shared_ptr<const std::vector<Selection>>;
using AutoClosedPairsSnapshot = std::shared_ptr<const AutoClosedPairs>;

// How the next change may merge with the step before it.
enum class EditKind : uint8_t {
  Typing = 0,          // text without line breaks inserted at a caret
  BackwardDelete = 1,  // deletion before carets
  ForwardDelete = 2,   // deletion after carets
  NoMerge = 3,         // never merges, and nothing merges into it
  Unspecified = 4,     // not classified yet: the recording step resolves it before the history
  Step = 5,            // a number field's step: the whole text replaced, never merging
};

// One undo step.
struct UndoTransaction {
  std::vector<Change> changes;  // in the order they were applied
  SelectionsSnapshot selections_before;
  SelectionsSnapshot selections_after;
  AutoClosedPairsSnapshot auto_closed_pairs_before;
  AutoClosedPairsSnapshot auto_closed_pairs_after;
  size_t batch_width = 0;    // changes in the last batch pushed into the step
  size_t total_changes = 0;  // changes pushed into the step over all its batches
  EditKind kind = EditKind::NoMerge;
};

// The step being recorded between the outermost begin and commit.
struct PendingTransaction {
  std::vector<Change> changes;
  SelectionsSnapshot selections_before;
  SelectionsSnapshot selections_after;
  AutoClosedPairsSnapshot auto_closed_pairs_before;
  AutoClosedPairsSnapshot auto_closed_pairs_after;
  EditKind kind = EditKind::NoMerge;
};

// What undo or redo hands back: the changes to apply in this order (undo: replace each change's
// `new_range` with its `old_text`; redo: its `old_range` with its `new_text`), and the
// selections and pairs to install afterwards when present.
struct Replay {
  std::vector<Change> changes;
  SelectionsSnapshot selections;
  AutoClosedPairsSnapshot auto_closed_pairs;
};

class UndoManager {
 public:
  static constexpr size_t kMaxSteps = 1000;
  static constexpr size_t kMaxChangesPerStep = 1000;
  static constexpr size_t kMaxTextBytes = size_t{64} << 20;

  // The next batch starts a new step. Set by selection-only operations, changes that change
  // nothing, undo, redo and pushed no-merge steps.
  bool break_coalescing = false;
  // The kind of the next recorded edit; each replacement takes it (`take_next_edit_kind`).
  EditKind next_edit_kind = EditKind::Unspecified;

  // Opens a level; the outermost starts an empty pending step of kind NoMerge (or `kind`).
  void begin_transaction();
  void begin_transaction_with(EditKind kind);
  // Closes a level; closing the outermost pushes the pending step (dropped when it has no
  // changes or no net effect). Nothing happens with no level open.
  void commit_transaction();
  // Records one change: into the open step, else as a batch of one. False when dropped (while
  // ignoring, or when it changes nothing, which also breaks coalescing).
  bool record_transaction(Change change, EditKind kind);
  // Pushes a batch as a new step or merges it into the newest one; always empties the redo
  // stack (unless the batch is empty).
  void push_batch(std::vector<Change> changes, EditKind kind);
  // Attach to the open step, else the newest step: the earliest "before" and the latest
  // "after" win. Dropped while ignoring or with no step at all.
  void record_selections(SelectionsSnapshot before, SelectionsSnapshot after);
  void record_auto_closed_pairs(AutoClosedPairsSnapshot before, AutoClosedPairsSnapshot after);
  void record_auto_closed_pairs_after(AutoClosedPairsSnapshot after);
  void break_transaction_coalescing() { break_coalescing = true; }
  // Turning it on closes every open level first, so the open step is kept.
  void set_ignoring(bool ignoring);
  // Both close every open level first; none when there is nothing to undo or redo.
  std::optional<Replay> undo();
  std::optional<Replay> redo();
  // Empties both stacks and the open step; no level stays open, coalescing is allowed again and
  // the next kind is Unspecified. `ignoring` stays as it is.
  void clear();
  // The kind for the next edit, reset to Unspecified.
  EditKind take_next_edit_kind();

  std::span<const UndoTransaction> undo_stack() const { return undo_stack_; }
  std::span<const UndoTransaction> redo_stack() const { return redo_stack_; }
  const std::optional<PendingTransaction>& pending() const { return pending_; }
  size_t depth() const { return depth_; }
  bool ignoring() const { return ignoring_; }
  bool can_undo() const { return !undo_stack_.empty() || pending_has_changes(); }
  bool can_redo() const { return !redo_stack_.empty(); }
  // Bytes of change text held by both stacks.
  size_t text_bytes() const { return text_bytes_; }

 private:
  bool pending_has_changes() const { return pending_ && !pending_->changes.empty(); }
  void close_all_levels();
  bool try_merge(std::vector<Change>& changes, EditKind kind);
  void drop_oldest_step();
  void trim_to_byte_limit();

  std::vector<UndoTransaction> undo_stack_;  // oldest first
  std::vector<UndoTransaction> redo_stack_;  // next to redo last
  std::optional<PendingTransaction> pending_;
  size_t depth_ = 0;
  bool ignoring_ = false;
  size_t text_bytes_ = 0;
};

}  // namespace dedo_rive::input
