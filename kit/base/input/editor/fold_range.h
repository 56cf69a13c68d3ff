// A block of buffer lines that may be folded, or is: what the highlighter hands the fold map.
#pragma once

#include <cstddef>

namespace dedo_rive::input {

// Both lines inclusive.
struct FoldRange {
  size_t start_line = 0;
  size_t end_line = 0;

  FoldRange() = default;
  // A start after the end is a programming error (fatal).
  FoldRange(size_t start_line, size_t end_line);
  friend bool operator==(const FoldRange&, const FoldRange&) = default;
};

}  // namespace dedo_rive::input
