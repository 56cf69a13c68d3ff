// The folds of a code editor: the blocks of lines that may be folded (from the highlighter), the
// blocks the user folded, and the wrap rows the folded blocks hide. A fold keeps its first and
// last line on screen and hides the lines strictly between them.
//
// Display rows are the wrap rows no fold hides, renumbered from 0. The hidden rows are kept as
// sorted runs with the count of hidden rows before each, so a row maps by bisection. They are
// recomputed lazily by `rebuild`, which returns at once when neither the folds nor the row count
// changed. While nothing is folded the map hides nothing and only records the row count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kit/base/input/base/rope_ext.h"
#include "kit/base/input/editor/fold_range.h"

namespace dedo_rive::input {

class TextWrapper;

// A run of hidden wrap rows [start, end) and the hidden rows of all earlier runs.
struct HiddenRange {
  size_t start = 0;
  size_t end = 0;
  size_t hidden_before = 0;
  friend bool operator==(const HiddenRange&, const HiddenRange&) = default;
};

class FoldMap {
 public:
  // Replaces the candidates (sorted, the first of equal starts kept) and drops every fold whose
  // first line no candidate starts on. Leaves `dirty` alone.
  void set_candidates(std::vector<FoldRange> candidates);
  // Folds the candidate that starts on the line (nothing when there is none or it is folded
  // already), or unfolds every fold starting there; either way marks the map dirty when folding
  // or unfolding was asked for (folding: only when it folded something).
  void set_folded(size_t line, bool folded);
  // An edit over the lines first..last of the text before it that changed the line count by
  // `delta`: blocks touching those lines go, later ones move.
  void adjust_folds_for_edit(size_t first, size_t last, int64_t delta);
  // The highlighter's candidates for lines first..last of the new text replace those starting
  // there.
  void merge_candidates_for_edit(size_t first, size_t last, std::vector<FoldRange> candidates);
  // Recomputes the hidden rows when the folds or the row count changed.
  void rebuild(const TextWrapper& wrapper);
  // The runs of hidden rows, sorted; `total_rows` is the row count they were computed for.
  void set_hidden_rows(size_t total_rows, std::vector<ByteRange> ranges);

  // The display row of a visible wrap row; a hidden row gives the row above its run, a row past
  // the end the last display row.
  size_t nearest_visible_display_row(size_t wrap_row) const;
  // Whether a wrap row is hidden by a fold (only while something is folded).
  bool is_hidden(size_t wrap_row) const;
  // The wrap row shown at a display row; past the last, the row count.
  size_t display_row_to_wrap_row(size_t display_row) const;
  // The rows the queries count: `total_rows` while something is folded, else `last_wrap_rows`.
  size_t row_count() const { return folded_.empty() ? last_wrap_rows_ : total_rows_; }
  size_t display_row_count() const { return row_count() - (folded_.empty() ? 0 : hidden_count_); }
  // The first fold whose first line is above the line and whose last line is at or below it.
  std::optional<FoldRange> fold_over_line(size_t line) const;

  std::span<const HiddenRange> hidden() const { return hidden_; }
  std::span<const FoldRange> candidates() const { return candidates_; }
  std::span<const FoldRange> folded() const { return folded_; }
  bool has_folds() const { return !folded_.empty(); }
  size_t hidden_count() const { return hidden_count_; }
  size_t total_rows() const { return total_rows_; }
  size_t last_wrap_rows() const { return last_wrap_rows_; }
  bool dirty() const { return dirty_; }
  // What the display map records after a wrap change while nothing is folded.
  void record_wrap_rows(size_t wrap_rows) {
    last_wrap_rows_ = wrap_rows;
    dirty_ = true;
  }

 private:
  // The first run whose end is past the row.
  const HiddenRange* run_after(size_t wrap_row) const;

  std::vector<HiddenRange> hidden_;
  std::vector<FoldRange> candidates_;
  std::vector<FoldRange> folded_;
  size_t hidden_count_ = 0;
  size_t total_rows_ = 0;
  size_t last_wrap_rows_ = 0;
  bool dirty_ = true;
};

}  // namespace dedo_rive::input
