#include "kit/base/slider/slider.h"

#include <optional>
#include <string>

#include "zoda/accessibility/node.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace dedo_rive::slider {

namespace {

using zoda::accessibility::node::A11yAction;

// Steps the value as an assistive client asks; nothing once the state is gone.
zoda::window::A11yActionHandler slider_step_handler(zoda::WeakEntity<SliderState> weak, bool up) {
  return [weak, up](std::optional<std::string>, Window&, App& app) {
    (void)weak.update(app, [up](SliderState& s, Context<SliderState>& cx) { s.step_by(up, cx); });
  };
}

}  // namespace

AnyElement Slider::render(Window&, App& cx) && {
  const SliderState& state = state_.read(cx);
  zoda::Interactivity& record = base_.interactivity();
  record.role = zoda::accessibility::node::Role::Slider;
  zoda::element::interactivity::AriaProperties& aria = record.aria_mut();
  aria.numeric_value = state.value().end();
  aria.min_numeric_value = state.min();
  aria.max_numeric_value = state.max();
  aria.numeric_value_step = state.step();
  aria.orientation = axis_;

  // Assistive technology may step a disabled slider too.
  const zoda::WeakEntity<SliderState> weak = state_.downgrade();
  record.a11y_action_handlers.emplace_back(A11yAction::Increment, slider_step_handler(weak, true));
  record.a11y_action_handlers.emplace_back(A11yAction::Decrement, slider_step_handler(weak, false));

  if (!disabled_) {
    // The release of a drag that began on the track or a thumb, wherever the pointer went.
    auto release = [weak](const zoda::MouseUpEvent&, Window&, App& app) {
      (void)weak.update(app, [](SliderState& s, Context<SliderState>& scx) { s.release(scx); });
    };
    record.on_mouse_up(zoda::MouseButton::Left, release);
    record.on_mouse_up_out(zoda::MouseButton::Left, release);
  }
  return zoda::element::into_any_element(
      std::move(base_).id(zoda::ElementId::named_integer("slider", state_.entity_id().as_u64())));
}

}  // namespace dedo_rive::slider
