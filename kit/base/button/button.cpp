/*
 * Translates the button's settings into a render plan and hands it, with the shared fields, to the
 * common control renderer.
 */
#include "kit/base/button/button.h"

namespace dedo_rive::button {

zoda::AnyElement Button::render(zoda::Window& window, zoda::App& app) && {
  const bool disabled = fields_.disabled;
  control::RenderPlan plan;
  plan.role = role_.resolve(control::Role::Button);
  // These are raw pointers; `styles_` keeps their targets alive during the render call.
  plan.state_styles = {selected_ ? styles_.selected.get() : nullptr, disabled ? styles_.disabled.get() : nullptr};
  // A disabled button passes on no callback.
  if (!disabled && on_click_) plan.click = std::move(*on_click_);
  plan.focusable = !disabled && focusable_;
  plan.centred = true;
  plan.swallow_left_press = disabled;
  return control::render_control(std::move(fields_), std::move(plan), window, app);
}

}  // namespace dedo_rive::button
