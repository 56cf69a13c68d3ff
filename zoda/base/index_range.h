// A half-open range of indices [start, end), as lists hand them to their item renderers.
#pragma once

#include <cstddef>

namespace zoda::index_range {

struct IndexRange {
  size_t start = 0;
  size_t end = 0;

  constexpr size_t size() const { return end > start ? end - start : 0; }
  constexpr bool empty() const { return end <= start; }
  constexpr bool contains(size_t i) const { return start <= i && i < end; }
  friend constexpr bool operator==(IndexRange, IndexRange) = default;
};

}  // namespace zoda::index_range

namespace zoda {
using index_range::IndexRange;
}
