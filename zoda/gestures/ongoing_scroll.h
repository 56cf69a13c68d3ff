// The axis-lock memory of one trackpad scroll gesture, shared by a scroll container between the
// events of the gesture. UI thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "zoda/time.h"

namespace zoda::gestures {

enum class ScrollAxis : uint8_t { Vertical = 0, Horizontal = 1, Free = 2 };

struct OngoingScroll {
  std::optional<Instant> last_time;
  ScrollAxis axis = ScrollAxis::Free;
};

}  // namespace zoda::gestures

namespace zoda {
using gestures::OngoingScroll;
}
