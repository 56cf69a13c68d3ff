/*
 * Reads two system clocks as nanosecond counts: one for measuring intervals, one for calendar
 * time.
 */
#include "zoda/async/time.h"

#include <time.h>

namespace zoda::time {

namespace {
int64_t read_clock(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  // 2 s and 5 ns give 2'000'000'005.
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace

Instant monotonic_now() { return {read_clock(CLOCK_MONOTONIC)}; }
UtcTime utc_now() { return {read_clock(CLOCK_REALTIME)}; }

}  // namespace zoda::time
