#include "kit/shell/materialize/motion.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace rizi_vivuz::materialize {

std::optional<zoda::Duration> checked_milliseconds(double milliseconds) {
  if (!std::isfinite(milliseconds)) return std::nullopt;
  if (milliseconds < 0) milliseconds = 0;
  const double nanoseconds = std::round(milliseconds * 1e6);
  // A duration counts signed 64-bit nanoseconds (about 292 years).
  if (nanoseconds >= 9223372036854775807.0) return std::nullopt;
  return zoda::Duration::nanoseconds(static_cast<int64_t>(nanoseconds));
}

std::optional<zoda::Duration> milliseconds(const value::Bridged* argument) {
  const double* number = argument ? argument->if_number() : nullptr;
  if (!number) return std::nullopt;
  return checked_milliseconds(static_cast<double>(static_cast<float>(*number)));
}

}  // namespace rizi_vivuz::materialize
