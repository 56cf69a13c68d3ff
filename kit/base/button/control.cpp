#include "kit/base/button/control.h"

#include "zoda/app/app.h"
#include "zoda/base/geometry.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"

namespace dedo_rive::control {

namespace {

// The centring under the caller's style: only what the caller left unset is filled in.
void centre_under(StyleRefinement& style) {
  if (!style.display) style.display = zoda::style::Display::Flex;
  if (!style.align_items) style.align_items = zoda::style::AlignItems::Center;
  if (!style.justify_content) style.justify_content = zoda::style::JustifyContent::Center;
  if (!style.text.line_height) style.text.line_height = zoda::relative(1.0f);
}

}  // namespace

AnyElement render_control(ControlFields&& fields, RenderPlan&& plan, Window&, App&) {
  zoda::Interactivity& record = fields.base.interactivity();

  // The caller's style is already the base's; the state refinements follow it, then the
  // centring goes beneath all of them.
  StyleRefinement& style = fields.base.style();
  for (const StyleRefinement* refinement : plan.state_styles)
    if (refinement) style.refine(*refinement);
  if (plan.centred) centre_under(style);

  if (plan.role) record.role = *plan.role;
  if (fields.accessibility_label) record.aria_mut().label = std::move(*fields.accessibility_label);
  if (plan.toggled) record.aria_mut().toggled = *plan.toggled;
  if (plan.selected) record.aria_mut().selected = *plan.selected;

  if (plan.keeps_focus && plan.focusable) {
    record.focusable = true;
    if (fields.focus_handle) {
      FocusHandle handle = std::move(*fields.focus_handle);
      // Each setting is written into the shared focus map: only a change is.
      if (handle.get_tab_index() != fields.tab_index) handle = std::move(handle).tab_index(fields.tab_index);
      if (handle.get_tab_stop() != fields.tab_stop) handle = std::move(handle).tab_stop(fields.tab_stop);
      record.tracked_focus_handle = std::move(handle);
    } else {
      // The base element keeps the handle in its own state under the control's id, which it looks
      // up in every phase anyway, and gives it these settings.
      record.tab_index = fields.tab_index;
      record.tab_stop = fields.tab_stop;
    }
  }

  if (plan.swallow_left_press) {
    record.on_mouse_down(zoda::MouseButton::Left,
                         [](const zoda::MouseDownEvent&, Window&, App& cx) { cx.stop_propagation(); });
  }
  if (plan.click) record.click_listeners.push_back(std::move(*plan.click));

  return zoda::element::into_any_element(std::move(fields.base));
}

SharedClick click_reporting(SharedChange callback, bool value) {
  return zoda::make_rc<ClickCallback>(
      [callback = std::move(callback), value](const ClickEvent&, Window& window, App& app) {
        (*callback)(value, window, app);
      });
}

AnyElement render_container(zoda::element::Stateful<zoda::Div>&& base, Role role, std::optional<Axis> axis) {
  using zoda::accessibility::Orientation;
  zoda::Interactivity& record = base.interactivity();
  record.role = role;
  if (axis) record.aria_mut().orientation = *axis == Axis::Vertical ? Orientation::Vertical : Orientation::Horizontal;
  return zoda::element::into_any_element(std::move(base));
}

void announce_set_position(zoda::Interactivity& record, std::optional<size_t> position_in_set,
                           std::optional<size_t> size_of_set) {
  if (position_in_set) record.aria_mut().position_in_set = *position_in_set;
  if (size_of_set) record.aria_mut().size_of_set = *size_of_set;
}

}  // namespace dedo_rive::control
