#include "kit/base/toast/toast_pile.h"

#include <algorithm>

namespace dedo_rive::toast {

PileLayout lay_out_pile(std::span<const float> heights, const PileShape& shape, bool expanded, float width) {
  PileLayout pile;
  const size_t n = heights.size();
  pile.slots.resize(n);
  if (n == 0) return pile;

  float sum = 0;
  float collapsed = 0;
  for (size_t i = 0; i < n; ++i) {
    sum += heights[i];
    // Toasts that do not show still hold their edge in the pile's height.
    collapsed = std::max(collapsed, heights[i] + shape.peek * static_cast<float>(n - 1 - i));
  }
  pile.expanded_height = sum + shape.gap * static_cast<float>(n - 1);
  pile.collapsed_height = collapsed;
  pile.height = expanded ? pile.expanded_height : pile.collapsed_height;

  const size_t levels = static_cast<size_t>(std::max(shape.max_visible, int32_t{1}));
  float newer = 0;  // the heights of the toasts in front
  for (size_t i = n; i-- > 0;) {
    const size_t depth = n - 1 - i;
    const float d = static_cast<float>(depth);
    PileSlot& slot = pile.slots[i];
    if (expanded) {
      slot.offset = shape.upward ? pile.expanded_height - newer - shape.gap * d - heights[i] : newer + shape.gap * d;
    } else {
      slot.offset = shape.upward ? pile.collapsed_height - heights[i] - shape.peek * d : shape.peek * d;
      // Levels past the last one shown keep its narrowing, so a toast that fades out does not
      // shrink as it goes.
      slot.inset = width * shape.scale_step * static_cast<float>(std::min(levels - 1, depth)) * 0.5f;
    }
    slot.visible = expanded || depth < levels;
    newer += heights[i];
  }
  return pile;
}

zoda::Bounds<zoda::Pixels> hover_zone(const zoda::Bounds<zoda::Pixels>& stack, bool expanded, bool upward,
                                      float collapsed_height) {
  if (expanded) return stack;
  const float top = upward ? stack.origin.y.value + stack.size.height.value - collapsed_height : stack.origin.y.value;
  return {{stack.origin.x, zoda::px(top)}, {stack.size.width, zoda::px(collapsed_height)}};
}

}  // namespace dedo_rive::toast
