/*
 * Computes a scrollbar's fade and thickness from stored tweens, and throttles the redraws a drag
 * asks for. Nothing here advances by itself: callers pass `now`, and the curve is worked out from
 * the start time, so a skipped frame loses no progress. Thickness changes restart the tween from
 * the value it shows. Drag notifications share `last_notify`, `notify_pending` and
 * `drag_generation` with the delayed callback.
 */
#include "kit/base/scrollbar/scrollbar_state.h"

#include <algorithm>

#include "kit/base/timer/after_delay.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"

namespace dedo_rive::scrollbar {

namespace {

// Progress of a tween at `now` in [0, 1]; none once the tween holds its end value.
std::optional<float> progress(Instant start, Duration duration, Instant now) {
  if (duration.nanos <= 0) return std::nullopt;
  const Duration elapsed = std::max(now - start, Duration{});
  const float p = static_cast<float>(elapsed.as_seconds() / duration.as_seconds());
  if (p >= 1.0f) return std::nullopt;
  return p;
}

float cube(float x) { return x * x * x; }

// The tween's value at `now`, eased by `ease`; `animating` is set while it has not ended.
template <class Ease>
float tween_value(const Tween& tween, Instant now, Ease ease, bool& animating) {
  // Equal ends count as finished whatever their duration, so a resting tween asks for no more
  // frames.
  if (tween.from == tween.to) return tween.to;
  std::optional<float> p = progress(tween.start, tween.duration, now);
  if (!p) return tween.to;
  // Set but never cleared here: the two fade tweens share one flag, so either keeps it true.
  animating = true;
  return tween.from + (tween.to - tween.from) * ease(*p);
}

float ease_out_cubic(float p) { return 1.0f - cube(1.0f - p); }

}  // namespace

VisibilitySample VisibilityAnimation::sample(Instant now) const {
  // Both tweens take their curves from this one direction. Hiding from 1 to 0, halfway through
  // gives 1 - 0.5³ = 0.875.
  const bool showing = opacity.to > opacity.from || reveal.to > reveal.from;
  VisibilitySample out;
  out.opacity = tween_value(opacity, now, [showing](float p) { return showing ? p : cube(p); }, out.animating);
  out.reveal =
      tween_value(reveal, now, [showing](float p) { return showing ? ease_out_cubic(p) : cube(p); }, out.animating);
  return out;
}

float ThicknessTransition::value(Instant now) const {
  bool running = false;
  return tween_value(Tween{start, duration, from, to}, now, ease_out_cubic, running);
}

float ThicknessTransition::advance(Instant now, float target, Duration length, bool& running) {
  running = false;
  if (length.is_zero() || !initialised) {
    *this = ThicknessTransition{now, Duration{}, target, target, true};
    return target;
  }
  // `value(now)` reads the old fields before the assignment replaces them, so the bar doesn't
  // jump. Halfway from 6 to 8 it is 7.75, and a new target starts there.
  if (target != to) *this = ThicknessTransition{now, length, value(now), target, true};
  return tween_value(Tween{start, duration, from, to}, now, ease_out_cubic, running);
}

ScrollbarState::ScrollbarState(Instant now)
    : last_notify(now),
      visibility{Tween{now, {}, 0, 0}, Tween{now, {}, 0, 0}},
      thickness{ThicknessTransition{now, {}, 0, 0, false}, ThicknessTransition{now, {}, 0, 0, false}},
      last_activity(std::nullopt) {}

void ScrollbarState::notify_drag(Instant now, Duration interval, zoda::EntityId view, zoda::Window& window,
                                 zoda::app::context::Context<ScrollbarState>& cx) {
  if (notify_pending) return;
  const Duration elapsed = std::max(now - last_notify, Duration{});
  if (elapsed >= interval) {
    last_notify = now;
    cx.app().notify(view);
    return;
  }
  notify_pending = true;
  const uint64_t generation = drag_generation;
  drag_timer = timer::after_delay(
      window, cx, interval - elapsed,
      [generation, view](ScrollbarState& s, zoda::Window&, zoda::app::context::Context<ScrollbarState>& later) {
        // The pending flag alone can't tell drags apart, as a later drag may have set it again;
        // the captured generation can.
        if (!s.notify_pending || s.drag_generation != generation) return;
        s.last_notify = later.app().background_executor().now();
        s.notify_pending = false;
        later.app().notify(view);
      });
}

void ScrollbarState::bump_drag_generation() {
  ++drag_generation;
  // Without this, the next drag's first notification would be absorbed by the retired one.
  notify_pending = false;
}

}  // namespace dedo_rive::scrollbar
