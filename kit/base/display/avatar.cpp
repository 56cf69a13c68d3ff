/*
 * Renders an avatar by appending at most one rendered slot to its box's child list; with neither
 * slot given, the box holds just the children the caller added.
 */
#include "kit/base/display/avatar.h"

namespace dedo_rive::display {

AnyElement AvatarImage::render(Window&, App&) && { return zoda::element::into_any(std::move(image_)); }

AnyElement AvatarFallback::render(Window&, App&) && { return zoda::element::into_any(std::move(base_)); }

AnyElement Avatar::render(Window& window, App& app) && {
  // The image wins; the fallback is then never drawn.
  if (image_) {
    base_.children_list().emplace_back(std::move(*image_).render(window, app));
  } else if (fallback_) {
    base_.children_list().emplace_back(std::move(*fallback_).render(window, app));
  }
  return zoda::element::into_any(std::move(base_));
}

}  // namespace dedo_rive::display
