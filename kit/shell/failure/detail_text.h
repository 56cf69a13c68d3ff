// The failure surface's detail: a styled text in the inherited text style that takes part in the
// window's text selection and paints the part of the selection that lies wholly inside it in the
// theme's `primary` colour at 28 % opacity (one rectangle on one line; else the start line to the
// right edge, the block between, and the end line from the left edge).
#pragma once

#include <optional>
#include <utility>

#include "kit/base/text_selection/participant.h"
#include "zoda/base/color.h"
#include "zoda/element/drawable.h"
#include "zoda/elements/text.h"
#include "zoda/window/input/hitbox.h"

namespace rizi_vivuz::failure {

class FailureDetailText : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;

  FailureDetailText(zoda::SharedString text, dedo_rive::TextSelectionHandle selection, zoda::Hsla primary)
      : text_(text), styled_(std::move(text)), selection_(std::move(selection)), primary_(primary) {}

  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               zoda::Window& window, zoda::App& app);
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                         zoda::Bounds<zoda::Pixels> bounds, RequestLayoutState&, zoda::Window& window, zoda::App& app);
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<zoda::Pixels> bounds,
             RequestLayoutState&, PrepaintState&, zoda::Window& window, zoda::App& app);

 private:
  zoda::SharedString text_;
  zoda::element::text::StyledText styled_;
  dedo_rive::TextSelectionHandle selection_;
  zoda::Hsla primary_;
  std::optional<zoda::Hitbox> hitbox_;
};

}  // namespace rizi_vivuz::failure
