/*
 * Converts a display rate to a frame period.
 */
#include "kit/fps/refresh.h"

#include <cmath>

namespace vave_vav::refresh {

std::optional<zoda::Duration> period_from_hertz(double rate) {
  // The negated comparison also refuses NaN.
  if (!(rate > 1) || !std::isfinite(rate)) return std::nullopt;
  return zoda::Duration::nanoseconds(static_cast<int64_t>(std::llround(1e9 / rate)));
}

}  // namespace vave_vav::refresh
