// `NumberInput`: a spin button over a single-line text state. The step, the bounds and the number
// mask are the text state's own; the component frames the text with a decrement and an increment
// button, announces the spin-button role with the current value, lets Up and Down step the value
// while the keyboard is inside it (key context "NumberInput") and steps by rewriting the state's
// whole text (`InputBaseState::apply_number_step`).
//
//   NumberInput(state)
//       .input(Input(state).render(window, app))
//       .decrement_button([](Button b) { return std::move(b).child("-"); })
//       .increment_button([](Button b) { return std::move(b).child("+"); })
//
// The buttons are the kit's unstyled `Button`s: they never take the keyboard, and a click on one
// puts the keyboard on the text. Built for one frame and consumed by its render. UI thread only.
#pragma once

#include <optional>
#include <utility>

#include "kit/base/button/button.h"
#include "kit/base/input/base/state.h"
#include "zoda/base/callback.h"
#include "zoda/base/rc.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"

namespace dedo_rive::number_input {

using input::StepDirection;
using zoda::AnyElement;
using zoda::App;
using zoda::Window;

// The key context a number input declares; Up and Down are bound in it.
inline constexpr std::string_view kNumberInputContext = "NumberInput";

using NumberState = input::InputBaseState<input::InputMode>;
// Replaces the default step: (direction, window, app).
using StepHandler = zoda::Rc<zoda::Callback<void(StepDirection, Window&, App&)>>;
// Receives a prepared step button and answers the button to use.
using ButtonDecorator = zoda::Callback<Button(Button) &&>;

// The text area between (or beside) the buttons: it grows and shrinks from a zero basis.
class NumberInputText : public zoda::Styled<NumberInputText>, public zoda::element::ParentElement<NumberInputText> {
 public:
  NumberInputText() = default;
  NumberInputText(NumberInputText&&) noexcept = default;
  NumberInputText& operator=(NumberInputText&&) noexcept = default;

  zoda::StyleRefinement& style() { return style_; }
  zoda::SmallVec<AnyElement, 2>& children_list() { return children_; }

  AnyElement render(Window& window, App& app) &&;

 private:
  zoda::StyleRefinement style_;
  zoda::SmallVec<AnyElement, 2> children_;
};

class NumberInput : public zoda::Styled<NumberInput>, public zoda::element::ParentElement<NumberInput> {
 public:
  explicit NumberInput(const zoda::Entity<NumberState>& state) : state_(state) {}
  NumberInput(NumberInput&&) noexcept = default;
  NumberInput& operator=(NumberInput&&) noexcept = default;

  // Merged over the frame's style at render, so the caller's styling wins.
  zoda::StyleRefinement& style() { return style_; }
  // Extra children of the text area, after the `input` element.
  zoda::SmallVec<AnyElement, 2>& children_list() { return children_; }

  NumberInput&& on_step(zoda::Callback<void(StepDirection, Window&, App&)> callback) && {
    on_step_ = StepHandler::make(std::move(callback));
    return std::move(*this);
  }
  NumberInput&& decrement_button(ButtonDecorator decorate) && {
    decrement_button_ = std::move(decorate);
    return std::move(*this);
  }
  NumberInput&& increment_button(ButtonDecorator decorate) && {
    increment_button_ = std::move(decorate);
    return std::move(*this);
  }
  // Placed first in the text area: normally the state's own field element.
  template <zoda::element::IntoElement E>
  NumberInput&& input(E&& element) && {
    input_ = zoda::element::into_any_element(std::forward<E>(element));
    return std::move(*this);
  }
  NumberInput&& disabled(bool disabled) && {
    disabled_ = disabled;
    return std::move(*this);
  }
  // Both buttons stacked to the right of the text instead of one on each side.
  NumberInput&& controls_right(bool right) && {
    controls_right_ = right;
    return std::move(*this);
  }

  AnyElement render(Window& window, App& app) &&;

 private:
  zoda::StyleRefinement style_;
  zoda::SmallVec<AnyElement, 2> children_;
  zoda::Entity<NumberState> state_;
  std::optional<StepHandler> on_step_;
  std::optional<ButtonDecorator> decrement_button_;
  std::optional<ButtonDecorator> increment_button_;
  std::optional<AnyElement> input_;
  bool disabled_ = false;
  bool controls_right_ = false;
};

}  // namespace dedo_rive::number_input

namespace dedo_rive {
using number_input::NumberInput;
using number_input::NumberInputText;
}  // namespace dedo_rive
