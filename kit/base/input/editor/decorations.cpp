/*
 * Answers which decorations touch given ranges and keeps them in place as the text changes.
 * `from_items` drops empty ranges, sorts item positions by start and fills `max_end`; queries then
 * walk that implicit tree and skip subtrees that end too early. `adjust_for_edit` moves the
 * ranges, compacts items and `order` together, and rebuilds `max_end`. Code that changes items
 * directly must restore both index lists, since the queries rely on them.
 */
#include "kit/base/input/editor/decorations.h"

#include <algorithm>
#include <limits>

namespace dedo_rive::input {

namespace decoration_edit {

// Doubles as the ceiling for shifted positions and as the mark of a dropped item in
// `adjust_for_edit`.
constexpr size_t kNone = std::numeric_limits<size_t>::max();

// Where position `p` of the old text lands after `removed` bytes at `start` became `inserted`.
size_t shift(size_t p, size_t removed, size_t inserted) {
  if (inserted >= removed) {
    size_t grow = inserted - removed;
    return p > kNone - grow ? kNone : p + grow;
  }
  size_t shrink = removed - inserted;
  return p > shrink ? p - shrink : 0;
}

// The range after replacing `edit` by `inserted` bytes. Text inserted exactly at a range's start
// goes before it, at its end stays outside; an end inside removed text moves to the end of the
// inserted text, so the range covers it.
zoda::IndexRange adjust(zoda::IndexRange r, zoda::IndexRange edit, size_t inserted) {
  const size_t ds = edit.start, de = edit.end;
  const size_t removed = de > ds ? de - ds : 0;
  if (removed > 0) {
    // Replacing 6..12 by 2 bytes turns 4..10 into 4..8, 8..15 into 6..11 and 7..9 into 6..8. With
    // nothing inserted, 7..9 becomes 6..6, which `adjust_for_edit` drops.
    size_t start = r.start >= de ? shift(r.start, removed, inserted) : r.start > ds ? ds : r.start;
    size_t end = r.end >= de ? shift(r.end, removed, inserted) : r.end > ds ? ds + inserted : r.end;
    return {start, end};
  }
  size_t start = r.start >= ds ? shift(r.start, 0, inserted) : r.start;
  size_t end = r.end > ds ? shift(r.end, 0, inserted) : r.end;
  return {start, end};
}

}  // namespace decoration_edit

template <class T>
size_t DecorationIndex::build(std::span<const T> items, size_t lo, size_t hi) {
  if (lo >= hi) return 0;
  const size_t m = lo + (hi - lo) / 2;
  const size_t left = build(items, lo, m);
  const size_t right = build(items, m + 1, hi);
  // Ranges 0..3, 2..9 and 5..6 give `max_end` 3, 9, 6: the middle one is the root and covers both
  // sides.
  max_end[m] = std::max({items[order[m]].range.end, left, right});
  return max_end[m];
}

template <class T>
void DecorationIndex::query(std::span<const T> items, size_t lo, size_t hi, zoda::IndexRange q,
                            std::vector<size_t>& out) const {
  if (q.start >= q.end) return;
  // The loop stands in for recursion into the right subtree, as [m + 1, hi) has its root at its
  // own midpoint. The span passed in must be one that `build` used, or `max_end[m]` describes
  // other items.
  while (lo < hi) {
    const size_t m = lo + (hi - lo) / 2;
    if (q.start >= max_end[m]) return;
    query(items, lo, m, q, out);
    const zoda::IndexRange r = items[order[m]].range;
    // Items to the right start no earlier than this one.
    if (r.start >= q.end) return;
    if (q.start < r.end) out.push_back(order[m]);
    lo = m + 1;
  }
}

// The same midpoint that `build` takes for the whole span, so this is the root.
size_t DecorationIndex::root_max_end() const { return max_end.empty() ? 0 : max_end[max_end.size() / 2]; }

template <class T>
DecorationCollection<T> DecorationCollection<T>::from_items(std::vector<T> items) {
  std::erase_if(items, [](const T& item) { return item.range.start >= item.range.end; });
  DecorationCollection out;
  out.items = std::move(items);
  const size_t n = out.items.size();
  out.index.order.resize(n);
  for (size_t i = 0; i < n; ++i) out.index.order[i] = i;
  // Stable, so items with equal starts keep their item order.
  std::stable_sort(out.index.order.begin(), out.index.order.end(), [&](size_t a, size_t b) {
    return out.items[a].range.start < out.items[b].range.start;
  });
  out.index.max_end.assign(n, 0);
  out.index.build(std::span<const T>(out.items), 0, n);
  return out;
}

template <class T>
std::vector<size_t> DecorationCollection<T>::overlapping(zoda::IndexRange range) const {
  std::vector<size_t> out;
  index.query(std::span<const T>(items), 0, items.size(), range, out);
  // The query yields hits by range start; sorting brings them back to item order.
  std::sort(out.begin(), out.end());
  return out;
}

template <class T>
std::vector<const T*> DecorationCollections<T>::intersecting(std::span<const zoda::IndexRange> ranges) const {
  std::vector<const T*> out;
  if (ranges.empty()) return out;
  std::vector<size_t> hits;
  for (const auto& [key, collection] : collections) {
    hits.clear();
    const std::span<const T> items(collection.items);
    for (zoda::IndexRange range : ranges) collection.index.query(items, 0, items.size(), range, hits);
    std::sort(hits.begin(), hits.end());
    // Several ranges can hit one item; `unique` only removes neighbours, so it needs the sort
    // before it.
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    for (size_t position : hits) out.push_back(&collection.items[position]);
  }
  return out;
}

template <class T>
void DecorationCollections<T>::adjust_for_edit(zoda::IndexRange replaced, size_t inserted_len) {
  std::vector<size_t> moved_to;
  for (auto& [key, collection] : collections) {
    std::vector<T>& items = collection.items;
    // An edit at or past the greatest end moves no range, as text inserted at an end stays outside
    // it.
    if (items.empty() || replaced.start >= collection.index.root_max_end()) continue;
    moved_to.assign(items.size(), decoration_edit::kNone);
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      // `kept` never passes `i`, so the write below lands in a slot already moved from.
      T item = std::move(items[i]);
      item.range = decoration_edit::adjust(item.range, replaced, inserted_len);
      if (item.range.start >= item.range.end) continue;
      moved_to[i] = kept;
      items[kept++] = std::move(item);
    }
    items.erase(items.begin() + static_cast<ptrdiff_t>(kept), items.end());
    // Adjusting never reorders starts, so the order stays sorted once the dropped ones are gone.
    std::vector<size_t>& order = collection.index.order;
    size_t next = 0;
    // With `order` 2, 0, 1 and item 0 dropped, items 1 and 2 become 0 and 1, and `order` becomes
    // 1, 0.
    for (size_t position : order)
      if (moved_to[position] != decoration_edit::kNone) order[next++] = moved_to[position];
    order.resize(next);
    collection.index.max_end.assign(kept, 0);
    collection.index.build(std::span<const T>(items), 0, kept);
  }
}

// The template bodies are here and the header declares these instances `extern`, so another
// decoration type needs its own lines in both places.
template size_t DecorationIndex::build(std::span<const TextDecoration>, size_t, size_t);
template size_t DecorationIndex::build(std::span<const RangeDecoration>, size_t, size_t);
template void DecorationIndex::query(std::span<const TextDecoration>, size_t, size_t, zoda::IndexRange,
                                     std::vector<size_t>&) const;
template void DecorationIndex::query(std::span<const RangeDecoration>, size_t, size_t, zoda::IndexRange,
                                     std::vector<size_t>&) const;
template struct DecorationCollection<TextDecoration>;
template struct DecorationCollection<RangeDecoration>;
template struct DecorationCollections<TextDecoration>;
template struct DecorationCollections<RangeDecoration>;

}  // namespace dedo_rive::input
