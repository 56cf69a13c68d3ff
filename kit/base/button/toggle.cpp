/*
 * Turns the builders' fields into a control plan or container call, and leaves the element
 * building to the shared control code.
 */
#include "kit/base/button/toggle.h"

namespace dedo_rive::toggle {

zoda::AnyElement Toggle::render(zoda::Window& window, zoda::App& app) && {
  const bool disabled = fields_.disabled;
  control::RenderPlan plan;
  plan.role = control::Role::Button;
  plan.toggled = pressed_ ? control::Toggled::True : control::Toggled::False;
  plan.state_styles = {pressed_ ? styles_.pressed.get() : nullptr, disabled ? styles_.disabled.get() : nullptr};
  // The value to report is fixed here: a toggle rendered with pressed_ true reports false. Without
  // a callback, or when disabled, plan.click stays unset.
  if (!disabled && on_change_) plan.click = control::click_reporting(std::move(*on_change_), !pressed_);
  plan.focusable = !disabled;
  plan.centred = true;
  plan.swallow_left_press = disabled;
  return control::render_control(std::move(fields_), std::move(plan), window, app);
}

zoda::AnyElement ToggleGroup::render(zoda::Window&, zoda::App&) && {
  return control::render_container(std::move(base_), control::Role::Toolbar, axis_);
}

}  // namespace dedo_rive::toggle
