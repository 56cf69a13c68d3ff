/*
 * Turns a pointer position into a signed scroll speed, and keeps the current speed in a
 * mutex-guarded slot that copies of the handle share, so a running loop reads each change at its
 * next tick.
 */
#include "kit/base/auto_scroll/auto_scroll.h"

#include <algorithm>
#include <mutex>

namespace dedo_rive::auto_scroll {

struct SharedDelta::Slot {
  mutable std::mutex lock;
  std::optional<float> delta;
};

SharedDelta::SharedDelta() : slot_(std::make_shared<Slot>()) {}

std::optional<float> SharedDelta::get() const {
  std::lock_guard<std::mutex> guard(slot_->lock);
  return slot_->delta;
}

void SharedDelta::set(std::optional<float> delta) const {
  std::lock_guard<std::mutex> guard(slot_->lock);
  slot_->delta = delta;
}

// With edges at 0 and 200, y 190 is 6 px past the inner edge at 184 and gives 12 + 52 * 6 / 96 =
// 15.25; y 10 gives -15.25, and y 300 is capped at 64. The bottom is tested first, so it wins
// where the bands of a short box overlap.
std::optional<float> AutoScroll::compute_delta(const Bounds<Pixels>& bounds, Pixels y) {
  const float top = bounds.origin.y.value;
  const float bottom = top + bounds.size.height.value;
  auto speed = [](float distance) {
    return kAutoScrollMinSpeed + kAutoScrollSpeedRange * std::min(distance / kAutoScrollRampDistance, 1.0f);
  };
  // Strict comparisons: the band's inner edges themselves do not scroll.
  if (y.value > bottom - kAutoScrollBand) return speed(y.value - (bottom - kAutoScrollBand));
  if (y.value < top + kAutoScrollBand) return -speed((top + kAutoScrollBand) - y.value);
  return std::nullopt;
}

void AutoScroll::stop() {
  delta_.set(std::nullopt);
  task_.reset();
}

}  // namespace dedo_rive::auto_scroll
