#include "zoda/gestures/ongoing_scroll.h"

#include <algorithm>
#include <cmath>

namespace zoda::gestures {

namespace {

// A pause this long ends the lock: the next event takes a new one.
constexpr Duration scroll_lock_pause = Duration::nanoseconds(27'999'999);
// Movements smaller than this keep the lock without judging the direction.
constexpr float scroll_lock_jitter = 6;
// How much the other axis must dominate to free both.
constexpr float scroll_unlock_factor = 1.9f;

void keep_axis(Point<Pixels>& delta, ScrollAxis axis) {
  if (axis == ScrollAxis::Horizontal) delta.y = Pixels{0};
  else if (axis == ScrollAxis::Vertical) delta.x = Pixels{0};
}

}  // namespace

void OngoingScroll::filter(Point<Pixels>& delta, std::optional<TouchPhase> phase, Instant now) {
  auto reset = [this] {
    last_time.reset();
    axis = ScrollAxis::Free;
  };
  if (!phase || (*phase != TouchPhase::Started && *phase != TouchPhase::Moved)) {
    reset();
    return;
  }
  float dx = std::fabs(delta.x.value);
  float dy = std::fabs(delta.y.value);
  if (dx == 0 && dy == 0) {
    if (*phase == TouchPhase::Started) reset();
    return;
  }
  if (*phase == TouchPhase::Started || !last_time || now - *last_time > scroll_lock_pause) {
    last_time = now;
    axis = dx > dy ? ScrollAxis::Horizontal : ScrollAxis::Vertical;
    keep_axis(delta, axis);
    return;
  }
  if (std::max(dx, dy) < scroll_lock_jitter || axis == ScrollAxis::Free) {
    last_time = now;
    keep_axis(delta, axis);
    return;
  }
  bool locked_dominates = axis == ScrollAxis::Horizontal ? dy <= dx : dy >= dx;
  bool other_dominates =
      axis == ScrollAxis::Horizontal ? scroll_unlock_factor * dx <= dy : scroll_unlock_factor * dy <= dx;
  if (!locked_dominates && other_dominates) {
    axis = ScrollAxis::Free;
    return;
  }
  last_time = now;
  keep_axis(delta, axis);
}

}  // namespace zoda::gestures
