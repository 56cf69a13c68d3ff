// `Toggle` and `ToggleGroup`.
//
// A toggle is a button that stays pressed: it announces the button role with a toggled state of
// `pressed`, asks for `!pressed` when clicked, is a Tab stop unless disabled and, when disabled,
// swallows left presses. Its children are centred (display flex, centred both ways, line height
// 1.0) unless the caller's style says otherwise.
//
// A toggle group is a toolbar that announces its axis (horizontal by default); it holds no
// selection and lays nothing out.
//
//   ToggleGroup("format").child(Toggle("bold").pressed(bold).on_change(set_bold).child("B"))
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <source_location>
#include <utility>

#include "kit/base/button/control.h"

namespace dedo_rive::toggle {

using control::Axis;
using control::ChangeCallback;
using control::StateStyle;

// Merged over the style in this order while the state holds.
struct ToggleStyles {
  StateStyle pressed;
  StateStyle disabled;
};

class Toggle : public control::ControlBuilder<Toggle> {
 public:
  template <class I>
  explicit Toggle(I&& element_id, std::source_location location = std::source_location::current())
      : ControlBuilder(std::forward<I>(element_id), location) {}
  Toggle(Toggle&&) noexcept = default;
  Toggle& operator=(Toggle&&) noexcept = default;

  Toggle&& pressed(bool pressed) && {
    pressed_ = pressed;
    return std::move(*this);
  }
  // Replaces an earlier callback.
  Toggle&& on_change(ChangeCallback callback) && {
    on_change_ = zoda::make_rc<ChangeCallback>(std::move(callback));
    return std::move(*this);
  }
  // State refinements, `f(StyleRefinement) -> StyleRefinement`; each replaces an earlier one.
  template <class F>
  Toggle&& pressed_style(F f) && {
    styles_.pressed = control::state_style(f);
    return std::move(*this);
  }
  template <class F>
  Toggle&& disabled_style(F f) && {
    styles_.disabled = control::state_style(f);
    return std::move(*this);
  }

  zoda::AnyElement render(zoda::Window& window, zoda::App& app) &&;

 private:
  ToggleStyles styles_;
  std::optional<control::SharedChange> on_change_;
  bool pressed_ = false;
};

class ToggleGroup : public control::ContainerBuilder<ToggleGroup> {
 public:
  template <class I>
  explicit ToggleGroup(I&& element_id, std::source_location location = std::source_location::current())
      : ContainerBuilder(std::forward<I>(element_id), location) {}
  ToggleGroup(ToggleGroup&&) noexcept = default;
  ToggleGroup& operator=(ToggleGroup&&) noexcept = default;

  // Announced only.
  ToggleGroup&& axis(Axis axis) && {
    axis_ = axis;
    return std::move(*this);
  }

  zoda::AnyElement render(zoda::Window& window, zoda::App& app) &&;

 private:
  Axis axis_ = Axis::Horizontal;
};

}  // namespace dedo_rive::toggle

namespace dedo_rive {
using toggle::Toggle;
using toggle::ToggleGroup;
using toggle::ToggleStyles;
}  // namespace dedo_rive
