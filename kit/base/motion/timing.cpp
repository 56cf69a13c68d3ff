/*
 * Turns elapsed time into an iteration index and an eased value by dividing the time past the
 * delay by the iteration length. The direction and the index then decide which way the easing is
 * read.
 */
#include "kit/base/motion/timing.h"

#include <limits>
#include <optional>

#include "kit/base/motion/transition.h"

namespace dedo_rive::motion::timing {

bool Timing::runs_backwards(uint64_t k) const {
  switch (direction) {
    case Direction::Normal:
      return false;
    case Direction::Reverse:
      return true;
    case Direction::Alternate:
      return k % 2 == 1;
    case Direction::AlternateReverse:
      return k % 2 == 0;
  }
  return false;
}

TimingSample Timing::sample(Duration elapsed) const {
  std::optional<Duration> local = time_after_delay(elapsed, delay);
  if (!local) return {0, easing.sample(runs_backwards(0) ? 1.0f : 0.0f), TimingPhase::Before, false, false};

  using Wide = unsigned __int128;
  const Wide at = static_cast<Wide>(local->nanos);  // never negative
  const Wide length = duration.nanos > 0 ? static_cast<Wide>(duration.nanos) : 0;
  const uint64_t* count = std::get_if<uint64_t>(&iterations);
  // A count of 0 is never active, nor is a length of 0 even when the iterations are infinite: both
  // go straight to After.
  const bool active = length != 0 && (!count || (*count != 0 && at < static_cast<Wide>(*count) * length));
  if (active) {
    const Wide k_wide = at / length;
    const uint64_t k = k_wide > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                                      : static_cast<uint64_t>(k_wide);
    // Three iterations of 100 ns sampled at 250 ns give k = 2 and f = 0.5; at 300 ns the count is
    // used up and index 2 is reported as the last.
    float f = static_cast<float>(static_cast<double>(at % length) / static_cast<double>(length));
    if (runs_backwards(k)) f = 1.0f - f;
    return {k, easing.sample(f), TimingPhase::Active, true, false};
  }
  const uint64_t last = count && *count > 0 ? *count - 1 : 0;
  return {last, easing.sample(runs_backwards(last) ? 0.0f : 1.0f), TimingPhase::After, false, true};
}

}  // namespace dedo_rive::motion::timing
