#include "kit/base/auto_scroll/overlay_box.h"

#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace dedo_rive::auto_scroll {

zoda::layout_engine::LayoutId request_overlay_box(zoda::Window& window, zoda::App& cx) {
  zoda::Style style = zoda::Style::default_style();
  style.position = zoda::style::Position::Absolute;
  // Pinned to the parent's corner: without insets an absolute box sits where the flow would put
  // it, after the other children when the parent is not a flex box.
  style.inset.top = zoda::px(0);
  style.inset.left = zoda::px(0);
  style.size.width = zoda::Length::fraction(1.0f);
  style.size.height = zoda::Length::fraction(1.0f);
  style.flex_grow = 1;
  style.flex_shrink = 1;
  return window.request_layout(style, {}, cx);
}

}  // namespace dedo_rive::auto_scroll
