/*
 * A token bucket in two steps: admit refills the allowance for the time since its last call, and
 * charge takes off the bytes of a line, so charge belongs after an admit that returned true.
 */
#include "kit/shell/host/console_rate.h"

#include <algorithm>

#include <fmt/core.h>

namespace rizi_vivuz::engine::quickjs::host {

bool ConsoleRate::admit(zoda::Instant now) {
  if (last_) {
    const double seconds = static_cast<double>(std::max<int64_t>(0, (now - *last_).nanos)) / 1e9;
    allowance_ = std::min<double>(burst_bytes, allowance_ + seconds * bytes_per_second);
  }
  last_ = now;
  if (allowance_ > 0) return true;
  ++dropped_;
  return false;
}

std::optional<std::string> ConsoleRate::charge(size_t bytes) {
  // From a full allowance a 2 MiB line leaves -1 MiB, which takes 16 seconds to pay off.
  allowance_ -= static_cast<double>(bytes);
  if (dropped_ == 0) return std::nullopt;
  std::string notice = fmt::format("… {} {} dropped (console output is limited to {} KiB a second)", dropped_,
                                   dropped_ == 1 ? "line" : "lines", bytes_per_second / 1024);
  dropped_ = 0;
  return notice;
}

}  // namespace rizi_vivuz::engine::quickjs::host
