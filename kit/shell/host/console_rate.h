// How much one script application may print to the log: bytes a second, with a burst. A line
// asked for while the allowance is spent is dropped before its arguments are even converted, and
// the next line that passes is preceded by "… N lines dropped", so no application can flood the
// log or slow the window by printing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "zoda/async/time.h"

namespace rizi_vivuz::engine::quickjs::host {

class ConsoleRate {
 public:
  static constexpr int64_t bytes_per_second = 64 * 1024;
  static constexpr int64_t burst_bytes = 1024 * 1024;

  // Whether a line may be made now; when not, it counts as dropped.
  bool admit(zoda::Instant now);
  // A line of `bytes` was made and is printed: it is charged (a long one leaves a debt that
  // the next seconds pay off). Answers the notice to print before it when lines were dropped.
  std::optional<std::string> charge(size_t bytes);

 private:
  double allowance_ = burst_bytes;  // bytes; below zero after a long line
  std::optional<zoda::Instant> last_;
  uint64_t dropped_ = 0;
};

}  // namespace rizi_vivuz::engine::quickjs::host
