/*
 * Keeps the list of carets and ranges consistent while edits and moves change it. Two rules hold
 * throughout: the list has at least one record, and the active one is at the front. Ids tie the
 * two together, since merging sorts the list and finds the active record again by its id. The id
 * counter only rises, so an id that was dropped does not come back through `take_id`.
 */
#include "kit/base/input/base/cursor.h"

#include <algorithm>
#include <utility>

namespace dedo_rive::input {

// With 3..7 and the head at 7, moving the head to 1 gives 3..1, which is swapped to 1..3 and
// marked reversed: the head is 1 and the tail still 3.
void Selection::set_head(size_t offset) {
  if (reversed) {
    start = offset;
  } else {
    end = offset;
  }
  if (end < start) {
    std::swap(start, end);
    reversed = !reversed;
  }
}

Selections::Selections() { list_.push_back(Selection{}); }

void Selections::replace_all(std::vector<Selection> list) {
  // `active()` reads the front without a check, so the list must not become empty.
  if (list.empty()) return;
  for (const Selection& s : list) next_id_ = std::max(next_id_, s.id + 1);
  list_ = std::move(list);
}

void Selections::push(Selection selection) {
  next_id_ = std::max(next_id_, selection.id + 1);
  list_.push_back(std::move(selection));
}

void Selections::keep_only_active() { list_.resize(1); }

void Selections::merge_overlapping() {
  if (list_.size() < 2) return;
  size_t active_id = list_.front().id;
  // Sorted by start, a record can only meet the last merged one, so a single pass is enough.
  std::stable_sort(list_.begin(), list_.end(), [](const Selection& a, const Selection& b) { return a.start < b.start; });
  std::vector<Selection> merged;
  merged.reserve(list_.size());
  for (Selection& s : list_) {
    // Strictly greater, so touching ranges join: 0..4 and 4..6 become 0..6.
    if (merged.empty() || s.start > merged.back().end) {
      merged.push_back(std::move(s));
      continue;
    }
    Selection& last = merged.back();
    bool identical = last.start == s.start && last.end == s.end;
    last.end = std::max(last.end, s.end);
    // The joined record takes over the active id and direction, or the search below would not find
    // it.
    if (s.id == active_id) {
      last.id = s.id;
      last.reversed = s.reversed;
    }
    // A joined range has a new extent, so the old goal column no longer fits; equal records keep
    // theirs.
    if (!identical) last.preferred_column.reset();
  }
  auto active = std::find_if(merged.begin(), merged.end(), [&](const Selection& s) { return s.id == active_id; });
  if (active != merged.end()) std::swap(*active, merged.front());
  list_ = std::move(merged);
}

}  // namespace dedo_rive::input
