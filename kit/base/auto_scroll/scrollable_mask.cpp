/*
 * Decides where a wheel event moves the scroll offset, and supplies the mask's paint step with its
 * gesture state and optional outline. An empty answer from the offset calculation tells the mask's
 * handler to leave the event to others.
 */
#include "kit/base/auto_scroll/scrollable_mask.h"

#include <algorithm>
#include <cmath>

#include "zoda/window/frame/element_state.h"

namespace dedo_rive::auto_scroll {

std::optional<Point<Pixels>> mask_scroll_offset(const zoda::ScrollWheelEvent& event, zoda::OngoingScroll& gesture,
                                                Pixels line_height, MaskAxis axis, Point<Pixels> offset,
                                                Size<Pixels> max_offset, zoda::Instant now) {
  Point<Pixels> delta = event.delta.pixel_delta(line_height);
  // Checked before the filter, so a bad delta never reaches the gesture's lock state.
  if (!std::isfinite(delta.x.value) || !std::isfinite(delta.y.value)) return std::nullopt;
  if (event.delta.precise()) gesture.filter(delta, event.touch_phase, now);
  float dx = delta.x.value;
  float dy = delta.y.value;
  if (dx != 0 && dy != 0) {
    // A delta of (3, -10) becomes (0, -10): a horizontal mask then finds its offset unchanged and
    // lets the event pass.
    if (std::fabs(dx) <= std::fabs(dy)) dx = 0;
    else dy = 0;
  }
  Point<Pixels> next = offset;
  if (axis == MaskAxis::Horizontal) {
    next.x = Pixels(offset.x.value + dx);
  } else {
    // Offsets run downwards from 0: with a maximum of 300, offset -290 and delta -20 give -300,
    // not -310. The guard keeps the lower clamp bound from exceeding the upper one.
    const float max = max_offset.height.value > 0 ? max_offset.height.value : 0.0f;
    // + 0 turns a clamped -0 into the 0 offsets start at (offsets compare in total order).
    next.y = Pixels(std::clamp(offset.y.value + dy, -max, 0.0f) + 0.0f);
  }
  if (!std::isfinite(next.x.value) || !std::isfinite(next.y.value)) return std::nullopt;
  if (next == offset) return std::nullopt;
  return next;
}

namespace detail {

GestureState mask_gesture_state(const GlobalElementId* id, zoda::Window& window) {
  if (!id) return zoda::make_rc<zoda::RefCell<zoda::OngoingScroll>>();
  return window.with_element_state<GestureState>(*id, [](std::optional<GestureState> state, zoda::Window&) {
    GestureState kept = state ? std::move(*state) : zoda::make_rc<zoda::RefCell<zoda::OngoingScroll>>();
    // Both halves refer to the same cell, so what the event handler changes through one is found
    // under the id in the next frame.
    return std::pair<GestureState, GestureState>(kept, kept);
  });
}

void paint_mask_outline(const Bounds<Pixels>& bounds, const std::optional<Hsla>& outline, zoda::Window& window) {
  window.with_content_mask(zoda::ContentMask<Pixels>{bounds}, [&](zoda::Window& w) {
    if (!outline) return;
    zoda::window::QuadParams quad;
    quad.bounds = bounds;
    quad.background = zoda::Background::from(zoda::color::transparent_black());
    quad.border_widths = zoda::Edges<Pixels>::all(Pixels(1));
    quad.border_color = *outline;
    w.paint_quad(quad);
  });
}

}  // namespace detail

}  // namespace dedo_rive::auto_scroll
