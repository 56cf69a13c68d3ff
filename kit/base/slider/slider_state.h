// `SliderState`: the one entity behind a slider's four parts (kit/base/slider/slider.h). It holds
// the value (one value, or the two ends of a range), the bounds, the step and the scale, the
// fractions along the track at which the thumbs show, and the indicator's box that every pointer
// position is measured against; it turns pointer positions into values.
//
// The owner keeps the entity and places the fill and the thumbs from `percentage()` every frame;
// a press or a drag writes into the state and emits `SliderEvent`s (a change at every pointer
// update, a release once the pointer lets go after at least one update), and the next frame reads
// the state back.
//
//   zoda::Entity<SliderState> volume = app.new_entity<SliderState>([](Context<SliderState>&) {
//     SliderState state;
//     state.max(200).min(1).step(0.5f).value(SliderValue::single(50));
//     return state;
//   });
//
// Setting `min` above the current `max` is a programming error: raise `max` first. UI thread only.
#pragma once

#include <cstdint>

#include "zoda/accessibility/node.h"
#include "zoda/app/context.h"
#include "zoda/base/geometry.h"

namespace dedo_rive::slider {

using zoda::Bounds;
using zoda::Context;
using zoda::Pixels;
using zoda::Point;

// The direction a slider grows in; a vertical slider grows from the bottom.
using Axis = zoda::accessibility::node::Orientation;

// One value, or a range from `start` to `end`.
class SliderValue {
 public:
  enum class Kind : uint8_t { Single, Range };

  // One value 0.
  constexpr SliderValue() = default;
  static constexpr SliderValue single(float value) { return SliderValue(Kind::Single, value, value); }
  static constexpr SliderValue range(float start, float end) { return SliderValue(Kind::Range, start, end); }

  constexpr Kind kind() const { return kind_; }
  constexpr bool is_range() const { return kind_ == Kind::Range; }
  // A range's start; the value of one value.
  constexpr float start() const { return start_; }
  // A range's end; the value of one value. This is what a slider announces.
  constexpr float end() const { return end_; }

  friend constexpr bool operator==(const SliderValue&, const SliderValue&) = default;

 private:
  constexpr SliderValue(Kind kind, float start, float end) : kind_(kind), start_(start), end_(end) {}
  Kind kind_ = Kind::Single;
  float start_ = 0;
  float end_ = 0;
};

enum class SliderScale : uint8_t { Linear = 0, Logarithmic = 1 };

// Emitted by the state: a change at every pointer update, a release once when the pointer lets go
// after at least one update. Both carry the value stored at that moment.
struct SliderEvent {
  enum class Kind : uint8_t { Change = 0, Release = 1 };
  Kind kind = Kind::Change;
  SliderValue value;

  static constexpr SliderEvent change(SliderValue value) { return {Kind::Change, value}; }
  static constexpr SliderEvent release(SliderValue value) { return {Kind::Release, value}; }
  friend constexpr bool operator==(const SliderEvent&, const SliderEvent&) = default;
};

// Where the thumbs show: each a fraction 0 to 1 along the track. One value uses `end` only.
struct SliderPercentage {
  float start = 0;
  float end = 0;
  friend constexpr bool operator==(const SliderPercentage&, const SliderPercentage&) = default;
};

// Which thumb the touch that is dragging moves.
enum class ActiveDrag : uint8_t { None, Start, End };

// What a pointer drag of a slider carries: the state's entity and which thumb.
struct DragThumb {
  zoda::EntityId state;
  bool start = false;
};

class SliderState : public zoda::EventEmitter<SliderEvent> {
 public:
  // One value 0 in [0, 100], step 1, linear.
  SliderState() = default;

  // ---- settings: each stores its field and recomputes the percentages

  // On a logarithmic scale `min` must be greater than 0 and less than `max` (fatal otherwise).
  SliderState& min(float value);
  // On a logarithmic scale `max` must be greater than `min` (fatal otherwise).
  SliderState& max(float value);
  // A step that is not finite and positive leaves pointer values unsnapped.
  SliderState& step(float value);
  // `Logarithmic` needs `min` greater than 0 and less than `max` (fatal otherwise).
  SliderState& scale(SliderScale scale);
  // Stores the value without telling anyone: for a state being built.
  SliderState& value(SliderValue value);
  // Stores the value and notifies observers. No event.
  void set_value(SliderValue value, Context<SliderState>& cx);

  SliderValue value() const { return value_; }
  float min() const { return min_; }
  float max() const { return max_; }
  float step() const { return step_; }
  SliderScale scale() const { return scale_; }
  SliderPercentage percentage() const { return percentage_; }
  // The indicator's bounds at its last prepaint; zero before the first.
  Bounds<Pixels> indicator_box() const { return indicator_box_; }
  // Whether the pointer updated the value since the last press or touch began.
  bool moved_since_press() const { return moved_since_press_; }
  ActiveDrag active_drag() const { return active_drag_; }

  // ---- what the parts do

  // Recomputes the percentages from the value (clamped into the bounds). `min` above `max` is
  // fatal.
  void update_thumb_pos();
  // The pointer at `position` moves the start thumb (`start`) or the end thumb: the fraction
  // along the indicator box, kept on its side of the other thumb, becomes the thumb's percentage
  // and, snapped to the step and kept within the bounds, its value. Emits a change, notifies.
  void update_value_by_position(Axis axis, bool start, Point<Pixels> position, Context<SliderState>& cx);
  // Steps one value, or a range's end, by `step` towards `max` (`up`) or back, stopping at the
  // bounds (a range's end stops at its start). Notifies; no event.
  void step_by(bool up, Context<SliderState>& cx);
  // The pointer let go: after at least one update since the press, clears that and emits a
  // release.
  void release(Context<SliderState>& cx);
  // Recorded by the indicator at prepaint; nobody is told.
  void set_indicator_box(Bounds<Pixels> bounds) { indicator_box_ = bounds; }

  // A touch starting at `start` drags `thumb` (not `None`).
  void begin_touch(Point<Pixels> start, ActiveDrag thumb);
  // The thumb the touch that started at `start` drags, `None` when another touch or none is.
  ActiveDrag touch_thumb(Point<Pixels> start) const;
  // The touch that was dragging is over: forgets it and releases.
  void end_touch(Context<SliderState>& cx);

 private:
  SliderValue value_;
  Point<Pixels> touch_start_;
  ActiveDrag active_drag_ = ActiveDrag::None;
  float min_ = 0;
  float max_ = 100;
  float step_ = 1;
  SliderPercentage percentage_;
  Bounds<Pixels> indicator_box_;
  SliderScale scale_ = SliderScale::Linear;
  bool moved_since_press_ = false;
};

// The offset of `position` along `axis` from the indicator box's start (its left edge, or the
// bottom edge of a vertical slider), unclamped, and the box's length along the axis.
struct AxisOffset {
  float offset = 0;
  float length = 0;
};
AxisOffset axis_offset(Axis axis, const Bounds<Pixels>& box, Point<Pixels> position);

// Whether a press at `position` takes the start thumb of a range whose thumbs showed at
// `percentage`: it does when it lies before the middle between them. Never for one value.
bool presses_start_thumb(const SliderValue& value, SliderPercentage percentage, Axis axis, const Bounds<Pixels>& box,
                         Point<Pixels> position);

}  // namespace dedo_rive::slider

namespace dedo_rive {
using slider::DragThumb;
using slider::SliderEvent;
using slider::SliderScale;
using slider::SliderState;
using slider::SliderValue;
}  // namespace dedo_rive
