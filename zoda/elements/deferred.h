// `deferred`: takes one child out of the normal drawing order. The child is laid out in place in
// its parent's flow, but the window prepaints and paints it after every root, lower priorities
// first, at the position it had when it was deferred and without its ancestors' clipping, so it
// draws above everything else (tooltips, popovers, menus). UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"

namespace zoda::element::deferred_element {

using inspector::InspectorElementId;
using layout_engine::LayoutId;

class Deferred : public ElementDefaults {
 public:
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  explicit Deferred(AnyElement child) : child_(std::move(child)) {}
  Deferred(Deferred&&) noexcept = default;
  Deferred& operator=(Deferred&&) noexcept = default;

  // Drawn above the deferred elements of lower priority (0 by default).
  Deferred&& with_priority(uint64_t priority) && {
    priority_ = priority;
    return std::move(*this);
  }
  uint64_t priority() const { return priority_; }

  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const InspectorElementId*, Window& window,
                                              App& app);
  NoState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window& window, App&);
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window&, App&) {}

 private:
  std::optional<AnyElement> child_;
  uint64_t priority_ = 0;
};

template <IntoElement C>
Deferred deferred(C&& child) {
  return Deferred(into_any_element(std::forward<C>(child)));
}

}  // namespace zoda::element::deferred_element

namespace zoda::element {
using deferred_element::deferred;
using deferred_element::Deferred;
}  // namespace zoda::element

namespace zoda {
using element::deferred;
using element::Deferred;
}  // namespace zoda
