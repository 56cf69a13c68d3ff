// `NativePath`: the framework element a script's `window.paint_path(path, background)` becomes.
// A leaf laid out from its styles; every prepaint rebuilds the outline from the recorded path
// commands ("move_to", "line_to", "curve_to", "cubic_bezier_to", "arc_to", "close") over its
// bounds, and paint fills or strokes it with a solid, gradient, slash or checkerboard background.
// Anything it cannot read (a coordinate, a colour) makes it paint nothing that frame: the checks
// that can name a problem ran earlier, when the script recorded the path.
//
// Coordinates are numbers (logical pixels before the pixel scale) or percentages of the box
// ("50%"). UI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kit/shell/description/component.h"
#include "kit/shell/description/description_op.h"
#include "kit/shell/value.h"
#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/element/drawable.h"
#include "zoda/scene/path_builder.h"
#include "zoda/scene/scene.h"
#include "zoda/style/style.h"

namespace rizi_vivuz::path {

// What percentages are taken of: an origin and the box's size.
struct ReferenceBox {
  zoda::Point<zoda::Pixels> origin;
  zoda::Size<zoda::Pixels> size;
};

// The point read from values[index] and values[index + 1]: a finite number n is
// origin + n × pixel scale, a percentage p% is origin + p / 100 of the width (x) or height (y).
// None when index + 1 is past the list or either value is neither.
std::optional<zoda::Point<zoda::Pixels>> command_point(std::span<const value::Bridged> values, size_t index,
                                                       const ReferenceBox& box);

// A coordinate snapped to device pixels at `scale_factor`, halves going toward zero.
float snap_to_device(float coordinate, float scale_factor);

using zoda::inspector::InspectorElementId;
using zoda::layout_engine::LayoutId;

class NativePath : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = std::optional<zoda::scene::Path<zoda::Pixels>>;

  // `stroke_width` as recorded; it and the first "dash_array" operation's numbers are taken times
  // the pixel scale now.
  NativePath(bool fill, spec::BackgroundSpec background, std::vector<spec::SpecOp> operations,
             zoda::style::StyleRefinement style, float stroke_width);
  NativePath(NativePath&&) noexcept = default;
  NativePath& operator=(NativePath&&) noexcept = default;

  std::pair<LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*, const InspectorElementId*,
                                                         zoda::Window& window, zoda::App& app);
  PrepaintState prepaint(const zoda::GlobalElementId*, const InspectorElementId*, zoda::Bounds<zoda::Pixels> bounds,
                         RequestLayoutState&, zoda::Window& window, zoda::App& app);
  void paint(const zoda::GlobalElementId*, const InspectorElementId*, zoda::Bounds<zoda::Pixels> bounds,
             RequestLayoutState&, PrepaintState& path, zoda::Window& window, zoda::App& app);

  // The outline over `bounds` with device snapping at `scale_factor`, not yet tessellated; none
  // when a drawing command cannot be read.
  std::optional<zoda::PathBuilder> outline(zoda::Bounds<zoda::Pixels> bounds, float scale_factor) const;
  // The background with its opacity applied; none when a colour does not resolve.
  std::optional<zoda::Background> background() const;

  const std::vector<zoda::Pixels>& dash_array() const { return dash_array_; }
  zoda::Pixels stroke_width() const { return stroke_width_; }

 private:
  bool fill_;
  spec::BackgroundSpec background_;
  std::vector<spec::SpecOp> operations_;
  zoda::style::StyleRefinement style_;
  zoda::Pixels stroke_width_;
  std::vector<zoda::Pixels> dash_array_;
};

}  // namespace rizi_vivuz::path
