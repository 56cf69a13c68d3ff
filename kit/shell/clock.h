// The monotonic clock the shell reads for budgets and timings; tests put their own in place.
#pragma once

#include "zoda/async/time.h"

namespace rizi_vivuz::clock {

using Source = zoda::Instant (*)();
// nullptr restores the operating system's monotonic clock.
void set_source(Source source);
zoda::Instant now();

}  // namespace rizi_vivuz::clock
