// The motion vocabulary's readers that the operation fold needs: durations given in milliseconds.
#pragma once

#include <optional>

#include "kit/shell/value.h"
#include "zoda/async/time.h"

namespace rizi_vivuz::materialize {

// None for a value that is not finite or that no duration can hold; a negative value counts as 0;
// otherwise the milliseconds rounded to the nearest nanosecond.
std::optional<zoda::Duration> checked_milliseconds(double milliseconds);
// None without an argument or for one that is not a number; a number is first rounded to single
// precision.
std::optional<zoda::Duration> milliseconds(const value::Bridged* argument);

}  // namespace rizi_vivuz::materialize
