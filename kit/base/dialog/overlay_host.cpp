/*
 * Supplies the layers an overlay is built from: a host sized to the viewport, a layer that listens
 * for presses, and an anchored wrapper.
 */
#include "kit/base/dialog/overlay_host.h"

#include "zoda/elements/anchored.h"
#include "zoda/window/window.h"

namespace dedo_rive::overlay_host {

zoda::element::Stateful<zoda::Div> overlay_host(zoda::ElementId id, const zoda::Window& window) {
  zoda::Size<zoda::Pixels> viewport = window.viewport_size();
  zoda::element::Stateful<zoda::Div> host = zoda::div().id(std::move(id));
  host.absolute();
  host.top_0();
  host.left_0();
  // Sized from the viewport as it is now, so a resized window needs a new render.
  host.style().size.width = viewport.width;
  host.style().size.height = viewport.height;
  return host;
}

zoda::AnyElement press_layer(std::optional<zoda::AnyElement> inner, PressListener press) {
  zoda::Div layer = zoda::div();
  layer.absolute();
  layer.inset_0();
  // An empty listener registers nothing, and without an inner element the layer is still built,
  // just without children.
  if (press) layer.interactivity().on_any_mouse_down(std::move(press));
  if (inner) layer.children_list().emplace_back(std::move(*inner));
  return zoda::element::into_any_element(std::move(layer));
}

zoda::AnyElement anchor_at_origin(zoda::AnyElement host) {
  return zoda::element::into_any_element(zoda::anchored().position({}).child(std::move(host)));
}

}  // namespace dedo_rive::overlay_host
