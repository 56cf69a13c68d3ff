/*
 * Builds a new div at the caller's source location and applies the matching `styled_ext` style
 * before returning it.
 */
#include "kit/base/styled.h"

#include "kit/base/styled_ext.h"

namespace dedo_rive::styled {

zoda::Div h_flex(std::source_location location) {
  zoda::Div div(location);
  styled_ext::h_flex(div.style());
  return div;
}

zoda::Div v_flex(std::source_location location) {
  zoda::Div div(location);
  styled_ext::v_flex(div.style());
  return div;
}

}  // namespace dedo_rive::styled
