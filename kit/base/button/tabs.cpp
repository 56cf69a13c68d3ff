/*
 * Renders a tab through `render_control` and the tab list through `render_container`; the owner
 * supplies the selection each frame.
 */
#include "kit/base/button/tabs.h"

namespace dedo_rive::tabs {

zoda::AnyElement Tab::render(zoda::Window& window, zoda::App& app) && {
  const bool disabled = fields_.disabled;
  control::RenderPlan plan;
  plan.role = control::Role::Tab;
  plan.selected = selected_;
  control::announce_set_position(interactivity(), position_in_set_, size_of_set_);
  plan.state_styles = {selected_ ? styles_.selected.get() : nullptr, disabled ? styles_.disabled.get() : nullptr};
  // The caller's handler is passed on unwrapped, so it receives the click event itself rather than
  // a wished value.
  if (!disabled && on_click_) plan.click = std::move(*on_click_);
  // Tabs are not Tab stops: the owner moves between them.
  plan.keeps_focus = false;
  // With `keeps_focus` false, `render_control` already skips all focus setup.
  plan.focusable = false;
  plan.centred = true;
  plan.swallow_left_press = true;
  return control::render_control(std::move(fields_), std::move(plan), window, app);
}

zoda::AnyElement Tabs::render(zoda::Window&, zoda::App&) && {
  return control::render_container(std::move(base_), control::Role::TabList, std::nullopt);
}

}  // namespace dedo_rive::tabs
