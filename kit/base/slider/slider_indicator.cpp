#include "kit/base/slider/slider.h"

#include "kit/base/element_ext.h"
#include "zoda/app/app.h"

namespace dedo_rive::slider {

AnyElement SliderIndicator::render(Window&, App&) && {
  // Measured after layout, for the presses and drags of the next events; drawing does not
  // depend on it, so nobody is told.
  return zoda::element::into_any_element(
      on_prepaint(std::move(base_).id("slider-bar"), [weak = state_.downgrade()](Bounds<Pixels> bounds, Window&, App& app) {
        (void)weak.update(app, [bounds](SliderState& s, Context<SliderState>&) { s.set_indicator_box(bounds); });
      }));
}

}  // namespace dedo_rive::slider
