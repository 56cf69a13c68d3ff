// `Tooltip`: the kit's tooltip box. It is a plain box that its caller styles and fills like any
// other (colours, padding, radius and text come from the caller, normally from the theme); it
// lays out, takes part in hit tests and accessibility, and paints exactly as that box.
//
//   Tooltip().id("shell-tooltip").bg(theme.surface).px_2().py_1().child(label)
//
// Built while a frame renders and consumed by it. UI thread only.
#pragma once

#include <optional>
#include <source_location>
#include <utility>

#include "zoda/base/geometry.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"

namespace dedo_rive::tooltip {

class Tooltip : public zoda::element::ElementDefaults,
                public zoda::Styled<Tooltip>,
                public zoda::element::InteractiveElement<Tooltip>,
                public zoda::element::ParentElement<Tooltip> {
 public:
  using RequestLayoutState = zoda::Div::RequestLayoutState;
  using PrepaintState = zoda::Div::PrepaintState;

  explicit Tooltip(std::source_location location = std::source_location::current()) : box_(zoda::div(location)) {}
  Tooltip(Tooltip&&) noexcept = default;
  Tooltip& operator=(Tooltip&&) noexcept = default;

  zoda::Interactivity& interactivity() { return box_.interactivity(); }
  zoda::StyleRefinement& style() { return box_.style(); }
  zoda::SmallVec<zoda::AnyElement, 2>& children_list() { return box_.children_list(); }

  // The element protocol is the box's own.
  using zoda::element::InteractiveElement<Tooltip>::id;
  std::optional<zoda::ElementId> id() const { return box_.id(); }
  std::optional<std::source_location> build_location() const { return box_.build_location(); }
  std::optional<zoda::element::drawable::A11yRole> a11y_role() const { return box_.a11y_role(); }
  void write_a11y_info(zoda::element::drawable::A11yNode& node) const { box_.write_a11y_info(node); }
  void a11y_synthetic_children(PrepaintState& state, zoda::element::drawable::A11yChildSink& sink) {
    box_.a11y_synthetic_children(state, sink);
  }
  std::pair<zoda::layout_engine::LayoutId, RequestLayoutState> request_layout(
      const zoda::element::GlobalElementId* global_id, const zoda::inspector::InspectorElementId* inspector_id,
      zoda::Window& window, zoda::App& app) {
    return box_.request_layout(global_id, inspector_id, window, app);
  }
  PrepaintState prepaint(const zoda::element::GlobalElementId* global_id,
                         const zoda::inspector::InspectorElementId* inspector_id, zoda::Bounds<zoda::Pixels> bounds,
                         RequestLayoutState& state, zoda::Window& window, zoda::App& app) {
    return box_.prepaint(global_id, inspector_id, bounds, state, window, app);
  }
  void paint(const zoda::element::GlobalElementId* global_id, const zoda::inspector::InspectorElementId* inspector_id,
             zoda::Bounds<zoda::Pixels> bounds, RequestLayoutState& state, PrepaintState& prepainted,
             zoda::Window& window, zoda::App& app) {
    box_.paint(global_id, inspector_id, bounds, state, prepainted, window, app);
  }

 private:
  zoda::Div box_;
};

}  // namespace dedo_rive::tooltip

namespace dedo_rive {
using tooltip::Tooltip;
}
