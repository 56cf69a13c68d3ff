// What the window-covering overlays share: a host div at the window's top-left corner as large as
// the viewport, a press layer over all of it, and the anchor at window (0, 0) that lifts the host
// out of its owner's layout.
#pragma once

#include "zoda/base/callback.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"

namespace dedo_rive::overlay_host {

using PressListener = zoda::Callback<void(const zoda::MouseDownEvent&, zoda::Window&, zoda::App&)>;

// A div with `id`, placed absolutely at top 0 and left 0, sized to the window's viewport.
zoda::element::Stateful<zoda::Div> overlay_host(zoda::ElementId id, const zoda::Window& window);
// A layer with all insets 0 holding `inner` (if any), whose hovered presses of any button go to
// `press` (when given) in the bubble phase.
zoda::AnyElement press_layer(std::optional<zoda::AnyElement> inner, PressListener press);
// `host` inside an anchored element at window position (0, 0).
zoda::AnyElement anchor_at_origin(zoda::AnyElement host);
template <zoda::element::IntoElement E>
zoda::AnyElement in_window_anchor(E&& host) {
  return anchor_at_origin(zoda::element::into_any_element(std::forward<E>(host)));
}

}  // namespace dedo_rive::overlay_host

namespace dedo_rive::dialog {
using overlay_host::in_window_anchor;
using overlay_host::overlay_host;
using overlay_host::press_layer;
}  // namespace dedo_rive::dialog
