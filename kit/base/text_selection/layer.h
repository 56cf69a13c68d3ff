// `TextSelectionLayer`: the element that joins a window's read-only text selection to the window.
// The root view places exactly one as the first child of its root element, before the content:
// its capture-phase listeners then see every pointer event before any content element, and its
// bubble-phase listeners see it after them (a text input that took the press has marked it by
// then). It owns the window's selection state from frame to frame, resets the paint order, and
// schedules the end-of-frame finish.
#pragma once

#include <optional>
#include <utility>

#include "kit/base/text_selection/window_state.h"
#include "zoda/element/drawable.h"
#include "zoda/element/identity.h"

namespace dedo_rive::text_selection {

inline constexpr const char* kTextSelectionLayerId = "window-text-selection";

class TextSelectionLayer : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::Entity<WindowSelectionState>;

  std::optional<zoda::ElementId> id() const { return zoda::ElementId(kTextSelectionLayerId); }

  std::pair<zoda::layout_engine::LayoutId, RequestLayoutState> request_layout(
      const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Window& window, App& app);
  PrepaintState prepaint(const zoda::GlobalElementId* id, const zoda::inspector::InspectorElementId*,
                         Bounds<Pixels> bounds, RequestLayoutState&, Window& window, App& app);
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
             RequestLayoutState&, PrepaintState& state, Window& window, App& app);
};

}  // namespace dedo_rive::text_selection

namespace dedo_rive {
using text_selection::TextSelectionLayer;
}
