/*
 * Lays the child out in place, then at prepaint gives it up to the window's deferred draws, so
 * layout must come first.
 */
#include "zoda/elements/deferred.h"

#include "zoda/base/error.h"
#include "zoda/window/window.h"

namespace zoda::element::deferred_element {

std::pair<LayoutId, NoState> Deferred::request_layout(const GlobalElementId*, const InspectorElementId*,
                                                      Window& window, App& app) {
  if (!child_) fatal("deferred element laid out without its child");
  return {child_->request_layout(window, app), {}};
}

NoState Deferred::prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&,
                           Window& window, App&) {
  if (!child_) fatal("deferred element prepainted twice");
  AnyElement child = std::move(*child_);
  // A moved-from optional still counts as filled; without the reset, the check above would miss a
  // second prepaint.
  child_.reset();
  window.defer_draw(std::move(child), window.element_offset(), priority_, std::nullopt);
  return {};
}

}  // namespace zoda::element::deferred_element
