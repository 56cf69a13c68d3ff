#include "zoda/elements/animation.h"

#include <cmath>
#include <limits>

#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/async/executor.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace zoda::element::animation {

namespace {

// Seconds as the progress division takes them: whole seconds plus nanoseconds / 10⁹, in single
// precision.
float animation_seconds(int64_t nanos) {
  return static_cast<float>(nanos / 1'000'000'000) + static_cast<float>(nanos % 1'000'000'000) / 1e9f;
}

}  // namespace

Easing linear_easing() {
  static thread_local Easing linear = make_rc<Callback<float(float)>>([](float t) { return t; });
  return linear;
}

Animation::Animation(Duration duration) : duration(duration), easing(linear_easing()) {}

AnimationFrame advance_animation(std::span<const Animation> animations, AnimationState& state, Instant now,
                                 Instant reference, bool reduce_motion) {
  if (animations.empty()) return {0, 1.0f, true};
  const size_t last = animations.size() - 1;
  if (reduce_motion) return {last, animations[last].oneshot ? 1.0f : 0.0f, true};

  if (state.animation_index > last) state.animation_index = last;
  const size_t index = static_cast<size_t>(state.animation_index);
  const Animation& a = animations[index];
  // One-shot completion: the sequence moves on and restarts its clock; its last member stays.
  auto complete = [&]() -> AnimationFrame {
    if (index == last || !a.oneshot) return {index, 1.0f, true};
    state.start = now;
    state.animation_index += 1;
    return {index, 1.0f, false};
  };
  // Nothing to divide by: the animation is over as soon as it starts, and asks for no frames.
  if (a.duration.nanos <= 0) return complete();

  int64_t elapsed = 0;
  if (a.shared_clock) {
    int64_t since = (now - reference).nanos % a.duration.nanos;
    elapsed = since < 0 ? since + a.duration.nanos : since;
  } else {
    elapsed = std::max<int64_t>((now - state.start).nanos, 0);
  }
  float progress = animation_seconds(elapsed) / animation_seconds(a.duration.nanos);
  if (progress <= 1.0f) return {index, progress, false};
  if (a.oneshot) return complete();
  return {index, std::fmod(progress, 1.0f), false};
}

std::optional<Duration> frame_rate_interval(std::optional<float> cap) {
  if (!cap || !std::isfinite(*cap) || *cap <= 0) return std::nullopt;
  float seconds = 1.0f / *cap;
  // A cap so small that one interval overflows the clock waits as long as the clock can.
  constexpr float kLongest = static_cast<float>(std::numeric_limits<int64_t>::max() / 1'000'000'000);
  if (seconds >= kLongest) return Duration{std::numeric_limits<int64_t>::max()};
  // A cap so high that its interval rounds to nothing would make a timer that fires at once, for
  // ever: it is no cap at all, and the frames follow the display.
  int64_t nanos = static_cast<int64_t>(static_cast<double>(seconds) * 1e9);
  if (nanos <= 0) return std::nullopt;
  return Duration::nanoseconds(nanos);
}

namespace detail {

void element_taken() { fatal("should only be called once"); }

std::pair<size_t, float> play_animation_frame(const GlobalElementId& id, std::span<const Animation> animations,
                                              Window& window, App& app) {
  const Instant now = app.background_executor().now();
  std::optional<Rc<RefCell<bool>>> timer_pending;
  AnimationFrame frame = window.with_element_state<AnimationState>(
      id, [&](std::optional<AnimationState> stored, Window&) {
        AnimationState state = stored ? std::move(*stored) : AnimationState{0, make_rc<RefCell<bool>>(false), now};
        AnimationFrame f =
            advance_animation(animations, state, now, app.animation_reference_instant(), app.reduce_motion());
        timer_pending = state.timer_pending;
        return std::pair<AnimationFrame, AnimationState>(f, std::move(state));
      });
  if (animations.empty()) return {0, 1.0f};

  const Animation& used = animations[frame.index];
  const float eased = (*used.easing)(frame.progress);
  if (frame.done) return {frame.index, eased};

  std::optional<Duration> interval = frame_rate_interval(used.frame_rate_cap);
  if (!interval) {
    window.request_animation_frame();
    return {frame.index, eased};
  }
  // One timer at a time: renders in between start none.
  if (*(*timer_pending)->borrow()) return {frame.index, eased};
  *(*timer_pending)->borrow_mut() = true;
  Task<void> wait = app.background_executor().timer(*interval);
  window
      .spawn(app,
             [wait = std::move(wait), view = window.current_view(),
              flag = *timer_pending](app::AsyncWindowContext cx) mutable -> Async<void> {
               co_await std::move(wait);
               *flag->borrow_mut() = false;
               // Gone application or window: the errors go unread and the task ends.
               (void)cx.update_window([&](Window&, App& inner) { inner.notify(view); });
             })
      .detach();
  return {frame.index, eased};
}

}  // namespace detail

}  // namespace zoda::element::animation
