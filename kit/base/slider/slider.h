// A slider's four parts, all built on one `SliderState` (kit/base/slider/slider_state.h). None
// draws anything of its own: the owner styles them and places the fill and the thumbs from
// `SliderState::percentage()` every frame.
//
// - `Slider`, the root: announces the value to accessibility (role slider; a range announces its
//   end), answers the accessibility increment and decrement (also when disabled) and emits the
//   release when the left button goes up, inside or outside, after the pointer moved the value.
// - `SliderTrack`: a press jumps the nearer thumb to it (the start thumb of a range when the press
//   lies before the middle between the thumbs); one value is then dragged from the track; a touch
//   drag on the track moves the thumb it chose.
// - `SliderIndicator`: the groove; every pointer position is measured against its box.
// - `SliderThumb`: the knob; a press on it moves nothing until the pointer moves, then it drags.
//
//   Slider(volume).axis(Axis::Horizontal).child(
//       SliderTrack(volume).child(SliderIndicator(volume).child(fill)).child(SliderThumb(volume).child(knob)))
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <utility>

#include "kit/base/slider/slider_state.h"
#include "zoda/app/entity_map.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/style/styled.h"

namespace dedo_rive::slider {

using zoda::AnyElement;
using zoda::App;
using zoda::Window;

// What every part holds: its base box (styles, children and the box's own builders go there) and
// the state.
template <class Self>
class SliderPart : public zoda::Styled<Self>,
                   public zoda::element::InteractiveElement<Self>,
                   public zoda::element::ParentElement<Self> {
 public:
  explicit SliderPart(const zoda::Entity<SliderState>& state) : state_(state) {}
  SliderPart(SliderPart&&) noexcept = default;
  SliderPart& operator=(SliderPart&&) noexcept = default;

  zoda::Interactivity& interactivity() { return base_.interactivity(); }
  zoda::StyleRefinement& style() { return base_.style(); }
  auto& children_list() { return base_.children_list(); }

 protected:
  zoda::Div base_ = zoda::div();
  zoda::Entity<SliderState> state_;
};

// A part that follows the pointer: along `axis`, and not at all while `disabled`.
template <class Self>
class SliderControl : public SliderPart<Self> {
 public:
  using SliderPart<Self>::SliderPart;
  Self&& axis(Axis axis) && {
    axis_ = axis;
    return static_cast<Self&&>(*this);
  }
  Self&& disabled(bool disabled) && {
    disabled_ = disabled;
    return static_cast<Self&&>(*this);
  }

 protected:
  Axis axis_ = Axis::Horizontal;
  bool disabled_ = false;
};

// The root. Its element id is "slider" with the state's entity id.
class Slider : public SliderControl<Slider> {
 public:
  using SliderControl::SliderControl;
  AnyElement render(Window& window, App& cx) &&;
};

// Takes presses and drags. Its element id is "slider-bar-container".
class SliderTrack : public SliderControl<SliderTrack> {
 public:
  using SliderControl::SliderControl;
  AnyElement render(Window& window, App& cx) &&;
};

// The groove that positions are measured against. Its element id is "slider-bar".
class SliderIndicator : public SliderPart<SliderIndicator> {
 public:
  using SliderPart::SliderPart;
  AnyElement render(Window& window, App& cx) &&;
};

// A knob: the end thumb (the only one of one value) unless `start`. Its element id is
// "slider-thumb" with 1 for the start thumb, 0 for the end thumb.
class SliderThumb : public SliderControl<SliderThumb> {
 public:
  using SliderControl::SliderControl;
  SliderThumb&& start(bool start) && {
    start_ = start;
    return std::move(*this);
  }
  AnyElement render(Window& window, App& cx) &&;

 private:
  bool start_ = false;
};

}  // namespace dedo_rive::slider

namespace dedo_rive {
using slider::Slider;
using slider::SliderIndicator;
using slider::SliderThumb;
using slider::SliderTrack;
}  // namespace dedo_rive
