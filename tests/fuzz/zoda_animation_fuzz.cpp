// Animation progress on any sequence of durations, flags, frame-rate caps, easing outputs and
// clock steps: progress stays within [0, 1], capped intervals are never negative, and a sequence
// of one-shot animations on their own clocks is done once every member's duration has passed, so
// no input keeps requesting frames forever.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "zoda/elements/animation.h"

namespace {

struct FuzzReader {
  const uint8_t* data;
  size_t size;
  template <class T>
  T take() {
    T value{};
    size_t n = std::min(sizeof(T), size);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReader in{data, size};
  using zoda::element::animation::advance_animation;
  using zoda::element::animation::AnimationFrame;
  using zoda::element::animation::AnimationState;

  std::vector<zoda::Animation> sequence;
  bool all_oneshot_own_clock = true;
  int64_t longest = 0;
  const size_t members = 1 + in.take<uint8_t>() % 4;
  for (size_t i = 0; i < members; ++i) {
    zoda::Animation a(zoda::Duration{in.take<int64_t>()});
    uint8_t flags = in.take<uint8_t>();
    a.oneshot = flags & 1;
    a.shared_clock = flags & 2;
    if (flags & 4) a.frame_rate_cap = in.take<float>();
    float curve = in.take<float>();
    a.easing = zoda::make_rc<zoda::Callback<float(float)>>([curve](float t) { return t * curve; });
    all_oneshot_own_clock = all_oneshot_own_clock && a.oneshot && !a.shared_clock;
    longest = std::max(longest, a.duration.nanos);
    if (std::optional<zoda::Duration> interval = zoda::element::animation::frame_rate_interval(a.frame_rate_cap))
      if (interval->nanos <= 0) std::abort();
    sequence.push_back(std::move(a));
  }

  const zoda::Instant reference{in.take<int64_t>() / 16};
  AnimationState state;
  state.start = zoda::Instant{in.take<int64_t>() / 16};
  zoda::Instant now = state.start;
  const bool reduce_motion = in.take<uint8_t>() & 1;
  while (in.size > 0) {
    now = now + zoda::Duration{in.take<uint32_t>()};
    AnimationFrame f = advance_animation(sequence, state, now, reference, reduce_motion);
    if (!(f.progress >= 0.0f && f.progress <= 1.0f) || f.index >= sequence.size()) std::abort();
    (void)(*sequence[f.index].easing)(f.progress);
  }

  // Past every duration, at most two frames per member end the sequence: a progress of exactly
  // 1.0 (a duration so long that one more nanosecond is lost in the division) asks for one more.
  if (all_oneshot_own_clock && longest < INT64_MAX / 16) {
    bool done = false;
    for (size_t step = 0; step <= 2 * sequence.size() && !done; ++step) {
      now = now + zoda::Duration{longest + 1};
      done = advance_animation(sequence, state, now, reference, reduce_motion).done;
    }
    if (!done) std::abort();
  }
  return 0;
}
