// The axis-lock memory of one trackpad scroll gesture, shared by a scroll container between the
// events of the gesture. UI thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "zoda/base/geometry.h"
#include "zoda/platform/input.h"
#include "zoda/async/time.h"

namespace zoda::gestures {

enum class ScrollAxis : uint8_t { Vertical = 0, Horizontal = 1, Free = 2 };

struct OngoingScroll {
  std::optional<Instant> last_time;
  ScrollAxis axis = ScrollAxis::Free;

  // Locks `delta` to the axis the gesture started along: the other component is zeroed until
  // the movement turns clearly (1.9 times) towards it, which frees both axes; a pause of 28 ms
  // or more starts a new lock. A finished gesture (phase ended, cancelled or none) forgets it.
  void filter(Point<Pixels>& delta, std::optional<TouchPhase> phase, Instant now);
};

}  // namespace zoda::gestures

namespace zoda {
using gestures::OngoingScroll;
}
