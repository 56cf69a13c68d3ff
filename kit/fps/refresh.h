// The display's frame period.
#pragma once

#include <optional>

#include "zoda/async/time.h"

namespace vave_vav::refresh {

// The period of one frame at the fallback rate of 60 Hz, rounded to the nanosecond.
inline constexpr zoda::Duration kFallbackPeriod = zoda::Duration::nanoseconds(16'666'667);

// 1 / rate seconds; none unless the rate is above 1 Hz (a virtual display reports 0).
std::optional<zoda::Duration> period_from_hertz(double rate);

}  // namespace vave_vav::refresh
