// Durations and instants as signed 64-bit nanoseconds (<chrono> costs half a second per
// translation unit). Instants come from a dispatcher's monotonic clock, virtual in tests.
#pragma once

#include <compare>
#include <cstdint>

namespace zoda::time {

struct Duration {
  int64_t nanos = 0;

  static constexpr Duration nanoseconds(int64_t n) { return {n}; }
  static constexpr Duration microseconds(int64_t n) { return {n * 1'000}; }
  static constexpr Duration milliseconds(int64_t n) { return {n * 1'000'000}; }
  static constexpr Duration seconds(int64_t n) { return {n * 1'000'000'000}; }

  constexpr bool is_zero() const { return nanos == 0; }
  constexpr double as_seconds() const { return static_cast<double>(nanos) / 1e9; }

  friend constexpr Duration operator+(Duration a, Duration b) { return {a.nanos + b.nanos}; }
  friend constexpr Duration operator-(Duration a, Duration b) { return {a.nanos - b.nanos}; }
  friend constexpr auto operator<=>(Duration, Duration) = default;
};

struct Instant {
  int64_t nanos = 0;  // since an arbitrary origin of the clock that made it

  friend constexpr Instant operator+(Instant a, Duration d) { return {a.nanos + d.nanos}; }
  friend constexpr Instant operator-(Instant a, Duration d) { return {a.nanos - d.nanos}; }
  friend constexpr Duration operator-(Instant a, Instant b) { return {a.nanos - b.nanos}; }
  friend constexpr auto operator<=>(Instant, Instant) = default;
};

// The operating system's monotonic clock.
Instant monotonic_now();

// Wall-clock time: nanoseconds since the Unix epoch, in UTC.
struct UtcTime {
  int64_t unix_nanos = 0;
  friend constexpr auto operator<=>(UtcTime, UtcTime) = default;
};
UtcTime utc_now();

}  // namespace zoda::time

namespace zoda {
using time::Duration;
using time::Instant;
using time::UtcTime;
}  // namespace zoda
