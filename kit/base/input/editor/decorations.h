// Decorations of a code editor: byte ranges of its text drawn differently, either restyled
// (`TextDecoration`) or with a shape behind or around them (`RangeDecoration`, filled or framed).
// They are grouped into collections under 64-bit keys; each collection keeps an implicit interval
// tree over its items so that drawing asks cheaply which ones touch the visible lines, and every
// edit moves, stretches or drops them so they stay on the text they were put on.
//
// The index is two lists as long as the items: `order`, the item positions sorted by range start,
// and `max_end`, for each position m of `order` the largest end in the implicit subtree rooted at
// m. The subtree of the span [lo, hi) of `order` is rooted at lo + (hi - lo) / 2, with the left
// subtree [lo, m) and the right one [m + 1, hi).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "zoda/base/color.h"
#include "zoda/base/index_range.h"
#include "zoda/style/style.h"

namespace dedo_rive::input {

// A style laid over the text of a range.
struct TextDecoration {
  zoda::IndexRange range;
  zoda::style::HighlightStyle style;
  friend bool operator==(const TextDecoration&, const TextDecoration&) = default;
};

// A shape over a range: its outline when framed, else filled. Without a colour the editor's
// foreground is used.
struct RangeDecoration {
  zoda::IndexRange range;
  std::optional<zoda::Hsla> color;
  bool framed = false;
  friend bool operator==(const RangeDecoration&, const RangeDecoration&) = default;
};

struct DecorationIndex {
  std::vector<size_t> order;    // item positions, sorted by range start
  std::vector<size_t> max_end;  // per position of `order`: the largest end in its subtree

  // Fills `max_end` over the span [lo, hi) of `order` (already sorted); the span's largest end,
  // 0 for an empty span.
  template <class T>
  size_t build(std::span<const T> items, size_t lo, size_t hi);
  // Appends the position of every item of the span [lo, hi) that overlaps `query` (start < its
  // end and end > its start), in tree order.
  template <class T>
  void query(std::span<const T> items, size_t lo, size_t hi, zoda::IndexRange query, std::vector<size_t>& out) const;
  // The largest end of all items (0 when there are none).
  size_t root_max_end() const;
};

template <class T>
struct DecorationCollection {
  std::vector<T> items;  // in any order
  DecorationIndex index;

  // A collection of the items with its index built; items whose range is empty are left out.
  static DecorationCollection from_items(std::vector<T> items);
  // The positions of the items that overlap `range`, ascending.
  std::vector<size_t> overlapping(zoda::IndexRange range) const;
};

template <class T>
struct DecorationCollections {
  std::map<uint64_t, DecorationCollection<T>> collections;  // iterated in ascending key order

  // The items that overlap any of `ranges`: per collection in key order, each item once, in the
  // collection's item order. Nothing for no ranges.
  std::vector<const T*> intersecting(std::span<const zoda::IndexRange> ranges) const;
  // Moves every item as replacing `replaced` (of the text before) by `inserted_len` bytes moves
  // the text, drops the items that became empty and brings each index up to date.
  void adjust_for_edit(zoda::IndexRange replaced, size_t inserted_len);
  bool empty() const { return collections.empty(); }
};

extern template size_t DecorationIndex::build(std::span<const TextDecoration>, size_t, size_t);
extern template size_t DecorationIndex::build(std::span<const RangeDecoration>, size_t, size_t);
extern template void DecorationIndex::query(std::span<const TextDecoration>, size_t, size_t, zoda::IndexRange,
                                            std::vector<size_t>&) const;
extern template void DecorationIndex::query(std::span<const RangeDecoration>, size_t, size_t, zoda::IndexRange,
                                            std::vector<size_t>&) const;
extern template struct DecorationCollection<TextDecoration>;
extern template struct DecorationCollection<RangeDecoration>;
extern template struct DecorationCollections<TextDecoration>;
extern template struct DecorationCollections<RangeDecoration>;

}  // namespace dedo_rive::input
