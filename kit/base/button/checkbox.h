// `Checkbox` and `Switch`: two-state controls that ask their owner for the other state.
//
// A check box announces the check box role (or its `RoleOverride`) with a toggled state of
// false, true or mixed; a click asks for true unless it is checked (an indeterminate box asks for
// true). A switch announces the switch role toggled as `checked` and asks for `!checked`. Both
// are Tab stops unless disabled. A disabled check box lets presses through to its ancestors; a
// disabled switch swallows left presses.
//
//   Checkbox("subscribe").checked(CheckedState::Checked).accessibility_label("Subscribe")
//       .on_change([](bool value, Window&, App&) { ... })
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <cstdint>
#include <source_location>
#include <utility>

#include "kit/base/button/control.h"

namespace dedo_rive::checkbox {

using control::ChangeCallback;
using control::RoleOverride;
using control::StateStyle;

enum class CheckedState : uint8_t { Unchecked, Checked, Indeterminate };

// Merged over the style in this order while the state holds.
struct CheckboxStyles {
  StateStyle checked;
  StateStyle indeterminate;
  StateStyle disabled;
};
struct SwitchStyles {
  StateStyle checked;
  StateStyle disabled;
};

class Checkbox : public control::ControlBuilder<Checkbox> {
 public:
  template <class I>
  explicit Checkbox(I&& element_id, std::source_location location = std::source_location::current())
      : ControlBuilder(std::forward<I>(element_id), location) {}
  Checkbox(Checkbox&&) noexcept = default;
  Checkbox& operator=(Checkbox&&) noexcept = default;

  Checkbox&& checked(CheckedState state) && {
    checked_ = state;
    return std::move(*this);
  }
  Checkbox&& role(RoleOverride role) && {
    role_ = role;
    return std::move(*this);
  }
  // Replaces an earlier callback.
  Checkbox&& on_change(ChangeCallback callback) && {
    on_change_ = zoda::make_rc<ChangeCallback>(std::move(callback));
    return std::move(*this);
  }
  // State refinements, `f(StyleRefinement) -> StyleRefinement`; each replaces an earlier one.
  template <class F>
  Checkbox&& checked_style(F f) && {
    styles_.checked = control::state_style(f);
    return std::move(*this);
  }
  template <class F>
  Checkbox&& indeterminate_style(F f) && {
    styles_.indeterminate = control::state_style(f);
    return std::move(*this);
  }
  template <class F>
  Checkbox&& disabled_style(F f) && {
    styles_.disabled = control::state_style(f);
    return std::move(*this);
  }

  zoda::AnyElement render(zoda::Window& window, zoda::App& app) &&;

 private:
  CheckboxStyles styles_;
  std::optional<control::SharedChange> on_change_;
  RoleOverride role_ = RoleOverride::standard();
  CheckedState checked_ = CheckedState::Unchecked;
};

class Switch : public control::ControlBuilder<Switch> {
 public:
  template <class I>
  explicit Switch(I&& element_id, std::source_location location = std::source_location::current())
      : ControlBuilder(std::forward<I>(element_id), location) {}
  Switch(Switch&&) noexcept = default;
  Switch& operator=(Switch&&) noexcept = default;

  Switch&& checked(bool checked) && {
    checked_ = checked;
    return std::move(*this);
  }
  // Replaces an earlier callback.
  Switch&& on_change(ChangeCallback callback) && {
    on_change_ = zoda::make_rc<ChangeCallback>(std::move(callback));
    return std::move(*this);
  }
  template <class F>
  Switch&& checked_style(F f) && {
    styles_.checked = control::state_style(f);
    return std::move(*this);
  }
  template <class F>
  Switch&& disabled_style(F f) && {
    styles_.disabled = control::state_style(f);
    return std::move(*this);
  }

  zoda::AnyElement render(zoda::Window& window, zoda::App& app) &&;

 private:
  SwitchStyles styles_;
  std::optional<control::SharedChange> on_change_;
  bool checked_ = false;
};

}  // namespace dedo_rive::checkbox

namespace dedo_rive {
using checkbox::CheckboxStyles;
using checkbox::Checkbox;
using checkbox::CheckedState;
using checkbox::Switch;
using checkbox::SwitchStyles;
}  // namespace dedo_rive
