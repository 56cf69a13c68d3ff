/*
 * Renders a radio through the shared `render_control` and its group through `render_container`.
 * Neither knows the other's state, so exclusivity rests with the owner.
 */
#include "kit/base/button/radio.h"

namespace dedo_rive::radio {

zoda::AnyElement Radio::render(zoda::Window& window, zoda::App& app) && {
  const bool disabled = fields_.disabled;
  control::RenderPlan plan;
  plan.role = control::Role::RadioButton;
  plan.selected = checked_;
  plan.toggled = checked_ ? control::Toggled::True : control::Toggled::False;
  // Writes straight into the base's record, so it must precede the move of `fields_` below;
  // `render_control` then adds role and state to that same record.
  control::announce_set_position(interactivity(), position_in_set_, size_of_set_);
  plan.state_styles = {checked_ ? styles_.checked.get() : nullptr, disabled ? styles_.disabled.get() : nullptr};
  // A checked radio cannot uncheck itself.
  if (!disabled && !checked_ && on_change_) plan.click = control::click_reporting(std::move(*on_change_), true);
  plan.focusable = !disabled;
  return control::render_control(std::move(fields_), std::move(plan), window, app);
}

zoda::AnyElement RadioGroup::render(zoda::Window&, zoda::App&) && {
  return control::render_container(std::move(base_), control::Role::RadioGroup, axis_);
}

}  // namespace dedo_rive::radio
