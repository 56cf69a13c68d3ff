// The timings the profiler takes and the frame journal records: one draw, one present, one run
// of a task. Instants are readings of the monotonic clock.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>

#include "zoda/async/time.h"
#include "zoda/window/handle.h"

namespace zoda::profiler::timings {

using window::handle::WindowId;

struct FrameTiming {
  std::optional<Instant> dirty_since;  // when the window became dirty, if that instant still counts
  uint64_t invalidations = 0;          // dirty marks this draw consumed
  WindowId window_id;
  Instant start;
  Instant end;

  // Zero when `end` is not after `start`.
  Duration draw_duration() const { return end > start ? end - start : Duration{}; }
};

// One present that followed a draw: the instants just before and after the scene went out.
struct PresentTiming {
  std::optional<Duration> interval;  // since the previous drawn present, while animating
  WindowId window_id;
  Instant start;
  Instant end;
};

// One run of one runnable.
struct TaskTiming {
  std::source_location location;  // where the task was spawned
  Instant scheduled;
  Instant start;
  Instant end;
};

// end − start and end − scheduled, never negative.
inline Duration saturating_since(Instant end, Instant start) { return end > start ? end - start : Duration{}; }

}  // namespace zoda::profiler::timings

namespace zoda::profiler {
using timings::FrameTiming;
using timings::PresentTiming;
using timings::saturating_since;
using timings::TaskTiming;
}  // namespace zoda::profiler
