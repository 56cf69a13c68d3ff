// The rich text a description names: the kit's Markdown or HTML view styled from the theme, its
// link clicks given to the script or opened under the shell's rule, and the element that pairs
// the view with the policy of the application that described it.
#pragma once

#include <utility>

#include "kit/base/text/text_view.h"
#include "kit/shell/materialize/component.h"
#include "kit/shell/policy/policy.h"
#include "zoda/base/rc.h"

namespace rizi_vivuz::materialize {

// Never fails; the node's state styles, children and other behaviour are not used.
zoda::AnyElement text_view_element(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize

namespace rizi_vivuz::materialize::text_view {

// The kit's text view drawn for one application. Images the document names are loaded only
// under that application's network grants, once per view and policy (document_images.h).
class PolicyTextView : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = dedo_rive::text::text_view::TextView::LayoutState;
  using PrepaintState = dedo_rive::text::text_view::TextView::PrepaintState;

  PolicyTextView(dedo_rive::text::text_view::TextView view, zoda::Rc<policy::Policy> policy)
      : view_(std::move(view)), policy_(std::move(policy)) {}
  PolicyTextView(PolicyTextView&&) noexcept = default;
  PolicyTextView& operator=(PolicyTextView&&) noexcept = default;

  std::optional<zoda::ElementId> id() const { return view_.id(); }
  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId* global,
                                                               const zoda::inspector::InspectorElementId* inspector,
                                                               zoda::Window& window, zoda::App& app);
  PrepaintState prepaint(const zoda::GlobalElementId* global, const zoda::inspector::InspectorElementId* inspector,
                         zoda::Bounds<zoda::Pixels> bounds, RequestLayoutState& layout, zoda::Window& window,
                         zoda::App& app) {
    return view_.prepaint(global, inspector, bounds, layout, window, app);
  }
  void paint(const zoda::GlobalElementId* global, const zoda::inspector::InspectorElementId* inspector,
             zoda::Bounds<zoda::Pixels> bounds, RequestLayoutState& layout, PrepaintState& prepaint,
             zoda::Window& window, zoda::App& app) {
    view_.paint(global, inspector, bounds, layout, prepaint, window, app);
  }

 private:
  dedo_rive::text::text_view::TextView view_;
  zoda::Rc<policy::Policy> policy_;
};

}  // namespace rizi_vivuz::materialize::text_view
