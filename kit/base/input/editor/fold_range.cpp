/*
 * Stops the program on a reversed range; equal lines pass and give a one-line range.
 */
#include "kit/base/input/editor/fold_range.h"

#include "zoda/base/error.h"

namespace dedo_rive::input {

FoldRange::FoldRange(size_t start_line, size_t end_line) : start_line(start_line), end_line(end_line) {
  if (start_line > end_line) zoda::fatal("fold start_line must be <= end_line");
}

}  // namespace dedo_rive::input
