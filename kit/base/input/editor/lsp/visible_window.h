// The stretch of a list sorted by range start (line, then character) that may overlap a visible
// byte range, found by two binary searches so that only those entries need converting.
#pragma once

#include <algorithm>
#include <span>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/lsp/lsp_types.h"
#include "zoda/base/index_range.h"

namespace dedo_rive::input::lsp {

inline bool position_before(const Position& a, const rope_ext::TextPosition& b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// From the first entry whose start line is not before the range's first line to the last entry
// that starts before the range's end. Entries are taken to lie on one line each.
template <class T, class RangeOf>
std::span<const T> visible_window(const Rope& text, std::span<const T> items, zoda::IndexRange range,
                                  RangeOf range_of) {
  if (items.empty()) return {};
  rope_ext::TextPosition first = text.offset_to_position(range.start);
  rope_ext::TextPosition last = text.offset_to_position(range.end);
  auto hi = std::partition_point(items.begin(), items.end(),
                                 [&](const T& item) { return position_before(range_of(item).start, last); });
  auto lo = std::partition_point(items.begin(), hi,
                                 [&](const T& item) { return range_of(item).start.line < first.line; });
  return {lo, hi};
}

}  // namespace dedo_rive::input::lsp
