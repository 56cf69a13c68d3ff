#include "kit/base/motion/transition.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/base/motion/animation.h"

namespace dedo_rive::motion {

namespace {

constexpr int64_t kLongest = std::numeric_limits<int64_t>::max();

// Seconds as whole seconds plus nanoseconds / 10⁹, in single precision.
float seconds_f32(Duration d) {
  return static_cast<float>(d.nanos / 1'000'000'000) + static_cast<float>(d.nanos % 1'000'000'000) / 1e9f;
}

}  // namespace

std::optional<Duration> time_after_delay(Duration elapsed, Duration delay) {
  int64_t since = std::max<int64_t>(elapsed.nanos, 0);
  if (delay.nanos >= 0) {
    if (since < delay.nanos) return std::nullopt;
    return Duration{since - delay.nanos};
  }
  // An advance: -delay may not fit in 64 bits, so compare against what is left below the top.
  uint64_t advance = static_cast<uint64_t>(-(delay.nanos + 1)) + 1;
  if (advance > static_cast<uint64_t>(kLongest - since)) return Duration{kLongest};
  return Duration{since + static_cast<int64_t>(advance)};
}

Transition::Transition(Duration duration)
    : duration(duration), easing(Easing::custom(animation::shared_ease_out_cubic())) {}

TransitionProgress Transition::progress(Duration elapsed, Duration course) const {
  std::optional<Duration> local = time_after_delay(elapsed, delay);
  if (!local) return TransitionProgress::waiting();
  if (course.nanos <= 0 || *local >= course) return TransitionProgress::finished();
  // Single-precision seconds can round a time just short of the end up to it; the fraction of a
  // running transition stays below 1.
  float fraction = seconds_f32(*local) / seconds_f32(course);
  return TransitionProgress::running(std::min(fraction, std::nextafter(1.0f, 0.0f)));
}

}  // namespace dedo_rive::motion
