// `MotionReveal`: shows the top part of its child, `progress` of the child's height, the rest
// clipped away. The child is measured on its own at the reveal's width, so the reveal can animate
// toward a height its parent's layout never computed; the measurement is kept under the reveal's
// id, and when it changes the reveal asks for another frame to lay out with it.
//
//   MotionReveal(details).id("details-reveal").progress(open_share)
//
// Before the first measurement a progress of 0 lays out at height 0 and anything more at the
// child's automatic height. UI thread only.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/window/frame/element_id.h"

namespace dedo_rive::motion::reveal {

using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::ElementId;
using zoda::GlobalElementId;
using zoda::Pixels;
using zoda::Window;
using zoda::element::NoState;
using zoda::inspector::InspectorElementId;
using zoda::layout_engine::LayoutId;

// Kept from frame to frame under the reveal's id.
struct RevealState {
  std::optional<float> measured_height;  // none until the child was first measured
};

class MotionReveal : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  template <class C>
    requires(!std::is_same_v<std::remove_cvref_t<C>, MotionReveal> && zoda::element::IntoElement<C>)
  explicit MotionReveal(C&& child) : child_(zoda::element::into_any_element(std::forward<C>(child))) {}
  MotionReveal(MotionReveal&&) noexcept = default;
  MotionReveal& operator=(MotionReveal&&) noexcept = default;

  MotionReveal&& id(ElementId id) && {
    id_ = std::move(id);
    return std::move(*this);
  }
  // The share of the child's height shown; callers clamp it to [0, 1].
  MotionReveal&& progress(float share) && {
    progress_ = share;
    return std::move(*this);
  }

  std::optional<ElementId> id() const { return id_; }

  std::pair<LayoutId, NoState> request_layout(const GlobalElementId* global_id, const InspectorElementId*,
                                              Window& window, App& app);
  NoState prepaint(const GlobalElementId* global_id, const InspectorElementId*, Bounds<Pixels> bounds, NoState&,
                   Window& window, App& app);
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, NoState&, NoState&,
             Window& window, App& app);

 private:
  std::optional<ElementId> id_;
  AnyElement child_;
  float progress_ = 0;
};

}  // namespace dedo_rive::motion::reveal

namespace dedo_rive::motion {
using reveal::MotionReveal;
using reveal::RevealState;
}  // namespace dedo_rive::motion
