// `RoundedFrameCover`: an element laid over a box that paints its colour (the theme's background
// unless set) into the corners outside the given radii, so content scrolled beneath looks clipped
// to rounded corners. Each rounded corner gets one wedge between the corner point and its arc;
// radii in rems follow the window's rem size; `outset` grows the covered frame on every side.
// Zero radii paint nothing.
//
//   div().relative().child(content).child(RoundedFrameCover().corner_radii(style.corner_radii))
//
// Built while a frame renders and consumed by its draw. UI thread only.
#pragma once

#include <optional>
#include <utility>

#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/element/drawable.h"
#include "zoda/style/style.h"

namespace dedo_rive::auto_scroll {

using zoda::AbsoluteLength;
using zoda::Bounds;
using zoda::Hsla;
using zoda::Pixels;

// Top-left, top-right, bottom-right, bottom-left; unset counts as 0.
using CornerRadii = zoda::style::CornersRefinement<AbsoluteLength>;

class RoundedFrameCover : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;

  RoundedFrameCover() = default;
  RoundedFrameCover(RoundedFrameCover&&) noexcept = default;
  RoundedFrameCover& operator=(RoundedFrameCover&&) noexcept = default;

  RoundedFrameCover&& color(Hsla color) && {
    color_ = color;
    return std::move(*this);
  }
  RoundedFrameCover&& corner_radii(CornerRadii radii) && {
    corner_radii_ = radii;
    return std::move(*this);
  }
  RoundedFrameCover&& outset(Pixels outset) && {
    outset_ = outset;
    return std::move(*this);
  }

  std::pair<zoda::layout_engine::LayoutId, RequestLayoutState> request_layout(
      const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Window& window, zoda::App& cx);
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>,
                         RequestLayoutState&, zoda::Window&, zoda::App&) {
    return {};
  }
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
             RequestLayoutState&, PrepaintState&, zoda::Window& window, zoda::App& cx);

 private:
  std::optional<Hsla> color_;
  CornerRadii corner_radii_;
  Pixels outset_{0};
};

}  // namespace dedo_rive::auto_scroll

namespace dedo_rive {
using auto_scroll::RoundedFrameCover;
}
