#include "kit/base/slider/slider.h"

#include "kit/base/slider/thumb_drag_internal.h"
#include "zoda/app/app.h"

namespace dedo_rive::slider {

AnyElement SliderThumb::render(Window&, App&) && {
  if (!disabled_) {
    zoda::Interactivity& record = base_.interactivity();
    // The press stays with the thumb: the track would jump the value to it. The value moves once
    // the pointer does.
    record.on_mouse_down(zoda::MouseButton::Left,
                         [](const zoda::MouseDownEvent&, Window&, App& app) { app.stop_propagation(); });
    thumb_drag::drag_thumb(record, state_, axis_, start_);
  }
  return zoda::element::into_any_element(
      std::move(base_).id(zoda::ElementId::named_integer("slider-thumb", start_ ? 1 : 0)));
}

}  // namespace dedo_rive::slider
