/*
 * Measures time spans and adds them to running counters, which `report` turns into a snapshot. The
 * timers in the header take a start instant, run the work, then pass the `elapsed_ns` result to
 * one of the `add_` methods here, each of which raises its count and its total together.
 */
#include "kit/shell/metrics.h"

#include <algorithm>

namespace rizi_vivuz::metrics {

uint64_t elapsed_ns(zoda::Instant from, zoda::Instant to) {
  // Instants are signed nanoseconds; their difference is exact unless it overflows, and an
  // overflowing difference saturates.
  int64_t diff = 0;
  // On overflow `diff` holds a wrapped value, so the direction comes from the raw instants: from
  // -1 to the largest int64 is 2^63, which does not fit, and gives UINT64_MAX.
  if (__builtin_sub_overflow(to.nanos, from.nanos, &diff)) return to.nanos > from.nanos ? UINT64_MAX : 0;
  return diff < 0 ? 0 : static_cast<uint64_t>(diff);
}

void Metrics::add_script_render(uint64_t ns) {
  ++script_renders;
  script_render_ns += ns;  // unsigned: wraps
  script_render_max_ns = std::max(script_render_max_ns, ns);
}

void Metrics::add_frame_script(uint64_t ns) {
  ++frame_scripts;
  materialize_ns += ns;
}

void Metrics::add_materialize(uint64_t ns) {
  ++materializations;
  materialize_ns += ns;
}

Report Metrics::report() const {
  // `Metrics` keeps no heap figures, so the heap list starts empty and the runtime's bytes at 0.
  // The order must follow the field order of `Report`.
  return Report{script_renders,
                frame_scripts,
                materializations,
                Duration::from_ns(script_render_ns),
                Duration::from_ns(script_render_max_ns),
                Duration::from_ns(materialize_ns),
                {},
                0};
}

}  // namespace rizi_vivuz::metrics
