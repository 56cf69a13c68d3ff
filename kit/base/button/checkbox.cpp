/*
 * Turns the owner's state into a `RenderPlan` for one frame and hands it, with the control's
 * fields, to the shared `render_control`. Neither control changes its own state: a click only
 * reports the wished value, and the look changes once the owner renders again with it.
 */
#include "kit/base/button/checkbox.h"

namespace dedo_rive::checkbox {

using control::Toggled;

zoda::AnyElement Checkbox::render(zoda::Window& window, zoda::App& app) && {
  const bool disabled = fields_.disabled;
  control::RenderPlan plan;
  plan.role = role_.resolve(control::Role::CheckBox);
  switch (checked_) {
    case CheckedState::Unchecked: plan.toggled = Toggled::False; break;
    case CheckedState::Checked: plan.toggled = Toggled::True; break;
    case CheckedState::Indeterminate: plan.toggled = Toggled::Mixed; break;
  }
  // These pointers borrow from `styles_`, which must stay alive until `render_control` has merged
  // them. A disabled checked box merges `checked`, then `disabled`, so `disabled` wins where both
  // set a field.
  plan.state_styles = {checked_ == CheckedState::Checked ? styles_.checked.get() : nullptr,
                       checked_ == CheckedState::Indeterminate ? styles_.indeterminate.get() : nullptr,
                       disabled ? styles_.disabled.get() : nullptr};
  // An indeterminate box asks to become checked, as an unchecked one does.
  if (!disabled && on_change_)
    plan.click = control::click_reporting(std::move(*on_change_), checked_ != CheckedState::Checked);
  plan.focusable = !disabled;
  return control::render_control(std::move(fields_), std::move(plan), window, app);
}

zoda::AnyElement Switch::render(zoda::Window& window, zoda::App& app) && {
  const bool disabled = fields_.disabled;
  control::RenderPlan plan;
  plan.role = control::Role::Switch;
  plan.toggled = checked_ ? Toggled::True : Toggled::False;
  plan.state_styles = {checked_ ? styles_.checked.get() : nullptr, disabled ? styles_.disabled.get() : nullptr};
  // The reported value is fixed at render: built with `checked_` true, this handler reports false
  // on every click.
  if (!disabled && on_change_) plan.click = control::click_reporting(std::move(*on_change_), !checked_);
  plan.focusable = !disabled;
  plan.swallow_left_press = disabled;
  return control::render_control(std::move(fields_), std::move(plan), window, app);
}

}  // namespace dedo_rive::checkbox
