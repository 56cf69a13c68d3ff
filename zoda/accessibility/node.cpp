#include "zoda/accessibility/node.h"

namespace zoda::accessibility::node {

Rect Rect::from_bounds(const geometry::Bounds<geometry::Pixels>& bounds, float scale_factor) {
  float x = bounds.origin.x.value;
  float y = bounds.origin.y.value;
  float right = x + bounds.size.width.value;
  float bottom = y + bounds.size.height.value;
  return Rect{x * scale_factor, y * scale_factor, right * scale_factor, bottom * scale_factor};
}

}  // namespace zoda::accessibility::node
