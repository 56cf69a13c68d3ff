/*
 * Hands the base box over as the element after giving it the navigation role and moving the label
 * into its accessibility properties.
 */
#include "kit/base/display/pagination.h"

#include "zoda/accessibility/node.h"
#include "zoda/elements/interactivity.h"

namespace dedo_rive::display {

AnyElement Pagination::render(Window&, App&) && {
  zoda::Interactivity& record = base_.interactivity();
  record.role = zoda::accessibility::Role::Navigation;
  record.aria_mut().label = std::move(label_);
  return zoda::element::into_any(std::move(base_));
}

}  // namespace dedo_rive::display
