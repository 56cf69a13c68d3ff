#include "kit/base/overlay_box.h"

#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace dedo_rive {

namespace {
const zoda::Style& overlay_box_style() {
  static const zoda::Style style = [] {
    zoda::Style s = zoda::Style::default_style();
    s.position = zoda::style::Position::Absolute;
    // Pinned to the parent's corner: without insets an absolute box sits where the flow would put
    // it, after the other children when the parent is not a flex box.
    s.inset.top = zoda::px(0);
    s.inset.left = zoda::px(0);
    s.size.width = zoda::Length::fraction(1.0f);
    s.size.height = zoda::Length::fraction(1.0f);
    s.flex_grow = 1;
    s.flex_shrink = 1;
    return s;
  }();
  return style;
}
}  // namespace

zoda::layout_engine::LayoutId request_overlay_box(zoda::Window& window, zoda::App& cx) {
  return window.request_layout(overlay_box_style(), {}, cx);
}

}  // namespace dedo_rive
