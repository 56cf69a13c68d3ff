#include "kit/base/slider/slider_state.h"

#include <algorithm>
#include <cmath>

#include "zoda/base/error.h"

namespace dedo_rive::slider {

namespace {

// The fraction along the track at which `v` shows, for bounds that satisfy the scale.
float slider_fraction(float v, float lo, float hi, SliderScale scale) {
  v = std::clamp(v, lo, hi);
  if (scale == SliderScale::Logarithmic) return std::clamp(std::log(v / lo) / std::log(hi / lo), 0.0f, 1.0f);
  return hi - lo > 0.0f ? (v - lo) / (hi - lo) : 0.0f;
}

// The nearest multiple of `step` (counted from 0, halves away from zero), kept within the bounds:
// a multiple below `min` or above `max` would put the value outside them. A step that is not
// finite and positive snaps nothing.
float slider_snap(float v, float step, float lo, float hi) {
  if (std::isfinite(step) && step > 0.0f) v = std::round(v / step) * step;
  return std::clamp(v, lo, hi);
}

}  // namespace

SliderState& SliderState::min(float value) {
  if (scale_ == SliderScale::Logarithmic) {
    if (!(value > 0.0f)) zoda::fatal("`min` must be greater than 0 for SliderScale::Logarithmic");
    if (!(value < max_)) zoda::fatal("`min` must be less than `max` for Logarithmic scale");
  }
  min_ = value;
  update_thumb_pos();
  return *this;
}

SliderState& SliderState::max(float value) {
  if (scale_ == SliderScale::Logarithmic && !(value > min_))
    zoda::fatal("`max` must be greater than `min` for Logarithmic scale");
  max_ = value;
  update_thumb_pos();
  return *this;
}

SliderState& SliderState::step(float value) {
  step_ = value;
  update_thumb_pos();
  return *this;
}

SliderState& SliderState::scale(SliderScale scale) {
  if (scale == SliderScale::Logarithmic) {
    if (!(min_ > 0.0f)) zoda::fatal("`min` must be greater than 0 for Logarithmic scale");
    if (!(min_ < max_)) zoda::fatal("`min` must be less than `max` for Logarithmic scale");
  }
  scale_ = scale;
  update_thumb_pos();
  return *this;
}

SliderState& SliderState::value(SliderValue value) {
  value_ = value;
  update_thumb_pos();
  return *this;
}

void SliderState::set_value(SliderValue value, Context<SliderState>& cx) {
  (void)this->value(value);
  cx.notify();
}

void SliderState::update_thumb_pos() {
  if (min_ > max_) zoda::fatal("slider `min` must not be greater than `max`");
  const float end = slider_fraction(value_.end(), min_, max_, scale_);
  const float start = value_.is_range() ? slider_fraction(value_.start(), min_, max_, scale_) : 0.0f;
  percentage_ = SliderPercentage{start, end};
}

AxisOffset axis_offset(Axis axis, const Bounds<Pixels>& box, Point<Pixels> position) {
  if (axis == Axis::Vertical)
    return {box.origin.y.value + box.size.height.value - position.y.value, box.size.height.value};
  return {position.x.value - box.origin.x.value, box.size.width.value};
}

bool presses_start_thumb(const SliderValue& value, SliderPercentage percentage, Axis axis, const Bounds<Pixels>& box,
                         Point<Pixels> position) {
  if (!value.is_range()) return false;
  const AxisOffset along = axis_offset(axis, box, position);
  return along.offset < along.length * (percentage.start + (percentage.end - percentage.start) * 0.5f);
}

void SliderState::update_value_by_position(Axis axis, bool start, Point<Pixels> position, Context<SliderState>& cx) {
  moved_since_press_ = true;

  // A box of no length (never laid out, or collapsed) puts every position at the start.
  const AxisOffset along = axis_offset(axis, indicator_box_, position);
  float fraction = along.length > 0.0f ? std::clamp(along.offset, 0.0f, along.length) / along.length : 0.0f;
  // Each thumb stays on its side of the other (one value's start percentage is 0).
  fraction = start ? std::clamp(fraction, 0.0f, percentage_.end) : std::clamp(fraction, percentage_.start, 1.0f);

  float v = scale_ == SliderScale::Logarithmic
                ? std::clamp(min_ * std::pow(max_ / min_, fraction), min_, max_)
                : min_ + fraction * (max_ - min_);
  v = slider_snap(v, step_, min_, max_);

  // The thumb follows the pointer, not the snapped value.
  (start ? percentage_.start : percentage_.end) = fraction;
  if (value_.is_range()) {
    value_ = start ? SliderValue::range(std::min(v, value_.end()), value_.end())
                   : SliderValue::range(value_.start(), std::max(v, value_.start()));
  } else {
    value_ = SliderValue::single(v);
  }
  cx.emit(SliderEvent::change(value_));
  cx.notify();
}

void SliderState::step_by(bool up, Context<SliderState>& cx) {
  const float current = value_.end();
  if (value_.is_range()) {
    // A range keeps its start: only the end moves, and never below the start.
    const float end = up ? std::min(current + step_, max_) : std::max(current - step_, min_);
    value_ = SliderValue::range(value_.start(), std::max(end, value_.start()));
  } else {
    value_ = SliderValue::single(up ? std::min(current + step_, max_) : std::max(current - step_, min_));
  }
  update_thumb_pos();
  cx.notify();
}

void SliderState::release(Context<SliderState>& cx) {
  if (!moved_since_press_) return;
  moved_since_press_ = false;
  cx.emit(SliderEvent::release(value_));
}

void SliderState::begin_touch(Point<Pixels> start, ActiveDrag thumb) {
  touch_start_ = start;
  active_drag_ = thumb;
}

ActiveDrag SliderState::touch_thumb(Point<Pixels> start) const {
  return start == touch_start_ ? active_drag_ : ActiveDrag::None;
}

void SliderState::end_touch(Context<SliderState>& cx) {
  active_drag_ = ActiveDrag::None;
  release(cx);
}

}  // namespace dedo_rive::slider
