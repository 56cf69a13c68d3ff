// `Scrollable`: the scroll area an element gets when it asks to scroll with a scrollbar of its
// own. It wraps the element, keeps one scroll position per scroll-area id from frame to frame
// (a new id starts at the origin; two areas of one id share a position), and lays the kit's
// overlay scrollbar over it. A component rendered once per frame. UI thread only.
#pragma once

#include <optional>
#include <utility>

#include "kit/base/theme/scrollbar_theme.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/window/frame/element_id.h"

namespace rizi_vivuz::scroll {

enum class Axes : uint8_t { Vertical, Horizontal, Both };

class Scrollable {
 public:
  // `mode` unset: the theme's scrollbar mode.
  Scrollable(zoda::element::Stateful<zoda::Div> element, zoda::ElementId id, Axes axes,
             std::optional<dedo_rive::theme::ScrollbarMode> mode)
      : element_(std::move(element)), id_(std::move(id)), axes_(axes), mode_(mode) {}
  Scrollable(Scrollable&&) noexcept = default;
  Scrollable& operator=(Scrollable&&) noexcept = default;

  // The root under the area's id: the viewport ("area") holding the element ("content") over
  // the kept scroll position, then the scrollbar layer ("scrollbar"), a plain box while the
  // inspector picks.
  zoda::AnyElement render(zoda::Window& window, zoda::App& app) &&;

 private:
  zoda::element::Stateful<zoda::Div> element_;
  zoda::ElementId id_;
  Axes axes_;
  std::optional<dedo_rive::theme::ScrollbarMode> mode_;
};

}  // namespace rizi_vivuz::scroll
