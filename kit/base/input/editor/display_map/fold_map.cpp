/*
 * Keeps the foldable and folded blocks sorted by first line, and turns the folded ones into runs
 * of hidden wrap rows that the row queries bisect. Changes to the folds set `dirty_`, and
 * `rebuild` reads the wrapper to compute the runs again. The queries never rebuild by themselves,
 * so `rebuild` has to run between a fold change and the next query. With nothing folded they skip
 * the runs and use the recorded row count.
 */
#include "kit/base/input/editor/display_map/fold_map.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "kit/base/input/editor/display_map/text_wrapper.h"

namespace dedo_rive::input {

namespace {

// Sorted by first line (stable), the first of equal first lines kept.
void sort_unique_starts(std::vector<FoldRange>& ranges) {
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const FoldRange& a, const FoldRange& b) { return a.start_line < b.start_line; });
  // `std::unique` only compares neighbours, so it relies on the sort above.
  ranges.erase(std::unique(ranges.begin(), ranges.end(),
                           [](const FoldRange& a, const FoldRange& b) { return a.start_line == b.start_line; }),
               ranges.end());
}

// Drops the blocks that touch lines first..last and moves the later ones by delta (never below 0).
void adjust_blocks(std::vector<FoldRange>& blocks, size_t first, size_t last, int64_t delta) {
  std::erase_if(blocks, [&](const FoldRange& b) { return b.start_line <= last && b.end_line >= first; });
  if (delta == 0) return;
  auto shift = [&](size_t line) {
    if (delta < 0) return line > size_t(-delta) ? line - size_t(-delta) : size_t(0);
    return line + size_t(delta);
  };
  // Testing the first line alone is enough, since no remaining block straddles the edit.
  for (FoldRange& b : blocks)
    if (b.start_line > last) b.start_line = shift(b.start_line), b.end_line = shift(b.end_line);
}

}  // namespace

void FoldMap::set_candidates(std::vector<FoldRange> candidates) {
  sort_unique_starts(candidates);
  candidates_ = std::move(candidates);
  std::erase_if(folded_, [&](const FoldRange& f) {
    // Bisection needs the sorted candidates stored just above.
    auto it = std::lower_bound(candidates_.begin(), candidates_.end(), f.start_line,
                               [](const FoldRange& c, size_t line) { return c.start_line < line; });
    return it == candidates_.end() || it->start_line != f.start_line;
  });
}

void FoldMap::set_folded(size_t line, bool folded) {
  auto starts_on = [line](const FoldRange& r) { return r.start_line == line; };
  if (!folded) {
    std::erase_if(folded_, starts_on);
    dirty_ = true;
    return;
  }
  auto candidate = std::find_if(candidates_.begin(), candidates_.end(), starts_on);
  if (candidate == candidates_.end() || std::any_of(folded_.begin(), folded_.end(), starts_on)) return;
  folded_.push_back(*candidate);
  // `fold_over_line` stops early on the strength of this order.
  std::stable_sort(folded_.begin(), folded_.end(),
                   [](const FoldRange& a, const FoldRange& b) { return a.start_line < b.start_line; });
  dirty_ = true;
}

void FoldMap::adjust_folds_for_edit(size_t first, size_t last, int64_t delta) {
  adjust_blocks(folded_, first, last, delta);
  adjust_blocks(candidates_, first, last, delta);
  dirty_ = true;
}

void FoldMap::merge_candidates_for_edit(size_t first, size_t last, std::vector<FoldRange> candidates) {
  // The kept candidates are sorted already: a merge, not a sort of the whole list, at every edit.
  auto by_start = [](const FoldRange& a, const FoldRange& b) { return a.start_line < b.start_line; };
  // The probe's end line is irrelevant, as only first lines are compared. With starts 2, 5, 7, 9
  // and an edit over 5..7, the candidates at 5 and 7 are erased.
  auto from = std::lower_bound(candidates_.begin(), candidates_.end(), FoldRange(first, first), by_start);
  auto to = std::upper_bound(from, candidates_.end(), FoldRange(last, last), by_start);
  candidates_.erase(from, to);
  sort_unique_starts(candidates);
  std::vector<FoldRange> merged;
  merged.reserve(candidates_.size() + candidates.size());
  // Stable: of equal starts, a kept candidate comes before a new one and stays.
  std::merge(candidates_.begin(), candidates_.end(), candidates.begin(), candidates.end(), std::back_inserter(merged),
             by_start);
  // A new candidate may start outside first..last, on the line of a kept one, so duplicates can
  // still appear here.
  merged.erase(std::unique(merged.begin(), merged.end(),
                           [](const FoldRange& a, const FoldRange& b) { return a.start_line == b.start_line; }),
               merged.end());
  candidates_ = std::move(merged);
}

void FoldMap::rebuild(const TextWrapper& wrapper) {
  const size_t rows = wrapper.wrap_row_count();
  // The row count stands in for the wrap state; a fold change needs `dirty_` because it can leave
  // that count unchanged.
  if (!dirty_ && last_wrap_rows_ == rows) return;
  last_wrap_rows_ = rows;
  std::vector<ByteRange> ranges;
  for (const FoldRange& f : folded_) {
    const size_t first_hidden = f.start_line + 1;
    const size_t last_hidden = f.end_line == 0 ? 0 : f.end_line - 1;
    if (first_hidden > last_hidden) continue;
    const size_t a = wrapper.buffer_line_to_wrap_row_range(first_hidden).start;
    // The hidden rows stop where the fold's last line begins, which takes in every wrapped row of
    // the lines between. A fold that reaches past the text hides up to the last row.
    const size_t b = f.end_line < wrapper.line_count() ? wrapper.buffer_line_to_wrap_row_range(f.end_line).start : rows;
    if (a < b) ranges.push_back({a, b});
  }
  set_hidden_rows(rows, std::move(ranges));
  dirty_ = false;
}

void FoldMap::set_hidden_rows(size_t total_rows, std::vector<ByteRange> ranges) {
  // Nested and overlapping folds give overlapping ranges, and the merge below needs them by start.
  // Of 20 rows, [2,5), [4,8) and [10,12) become the runs [2,8) with 0 hidden before and [10,12)
  // with 6, 8 hidden in total.
  std::stable_sort(ranges.begin(), ranges.end(), [](ByteRange a, ByteRange b) { return a.start < b.start; });
  hidden_.clear();
  hidden_count_ = 0;
  total_rows_ = total_rows;
  for (ByteRange r : ranges) {
    const size_t b = std::min(r.end, total_rows);
    if (b <= r.start) continue;
    // Touching ranges merge too, so at least one visible row separates two runs.
    if (!hidden_.empty() && r.start <= hidden_.back().end) {
      if (b > hidden_.back().end) {
        // Counts only the rows beyond the run's old end; a range nested in it adds nothing.
        hidden_count_ += b - hidden_.back().end;
        hidden_.back().end = b;
      }
      continue;
    }
    hidden_.push_back({r.start, b, hidden_count_});
    hidden_count_ += b - r.start;
  }
}

const HiddenRange* FoldMap::run_after(size_t wrap_row) const {
  // The runs are sorted and disjoint, so their ends rise as well and can be bisected.
  auto it = std::upper_bound(hidden_.begin(), hidden_.end(), wrap_row,
                             [](size_t row, const HiddenRange& h) { return row < h.end; });
  return it == hidden_.end() ? nullptr : &*it;
}

bool FoldMap::is_hidden(size_t wrap_row) const {
  if (folded_.empty()) return false;
  const HiddenRange* run = run_after(wrap_row);
  return run && run->start <= wrap_row;
}

size_t FoldMap::nearest_visible_display_row(size_t wrap_row) const {
  if (folded_.empty()) return std::min(wrap_row, last_wrap_rows_ > 0 ? last_wrap_rows_ - 1 : 0);
  if (wrap_row >= total_rows_) return total_rows_ - hidden_count_ > 0 ? total_rows_ - hidden_count_ - 1 : 0;
  const HiddenRange* run = run_after(wrap_row);
  if (!run) return wrap_row - hidden_count_;
  // With the runs [2,8) and [10,12), hidden row 11 gives 10 - 6 - 1 = 3, the display row of wrap
  // row 9. A run that starts at row 0 has no row above and gives 0.
  if (run->start <= wrap_row) return run->start - run->hidden_before > 0 ? run->start - run->hidden_before - 1 : 0;
  return wrap_row - run->hidden_before;
}

size_t FoldMap::display_row_to_wrap_row(size_t display_row) const {
  if (folded_.empty()) return std::min(display_row, last_wrap_rows_);
  if (display_row >= display_row_count()) return total_rows_;
  // The runs before the row: those whose visible rows before them are at most the row.
  auto it = std::upper_bound(hidden_.begin(), hidden_.end(), display_row,
                             [](size_t row, const HiddenRange& h) { return row < h.start - h.hidden_before; });
  // Hidden rows up to the end of the preceding run. With the same runs, display row 3 follows only
  // the first, so 6 are added and wrap row 9 results; display row 4 follows both and gives 12.
  const size_t hidden = it == hidden_.begin() ? 0 : (it - 1)->hidden_before + ((it - 1)->end - (it - 1)->start);
  return display_row + hidden;
}

std::optional<FoldRange> FoldMap::fold_over_line(size_t line) const {
  for (const FoldRange& f : folded_) {
    if (f.start_line >= line) break;
    if (f.end_line >= line) return f;
  }
  return std::nullopt;
}

}  // namespace dedo_rive::input
