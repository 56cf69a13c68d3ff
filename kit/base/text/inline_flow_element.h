// `InlineFlow`: a paragraph whose inline content is more than formatted text (inline code,
// images beside text, custom objects). It measures its items, asks the layout engine for one
// measured node whose measure callback breaks the lines (caching up to three layouts by wrap
// width in its frame state), and places one child per piece of the chosen layout: an `Inline`
// per text piece, an `InlineObject` per object, an image per image. It paints inline code chips
// beneath their text. Paragraph rendering makes one per such paragraph every frame.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "kit/base/text/inline_flow_state.h"
#include "kit/base/text/link_click.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"

namespace dedo_rive::text::inline_flow_element {

using zoda::Bounds;
using zoda::Pixels;

class InlineFlow : public zoda::element::ElementDefaults {
 public:
  struct LayoutState {
    zoda::TextStyle text_style;
    Pixels rem_size;
    zoda::Rc<zoda::RefCell<InlineFlowFrameState>> frame;
    zoda::Rc<zoda::RefCell<std::shared_ptr<const InlineFlowLayout>>> chosen;
  };
  struct Child {
    zoda::AnyElement element;
    std::optional<std::pair<Bounds<Pixels>, zoda::Hsla>> chip;
  };
  using RequestLayoutState = LayoutState;
  using PrepaintState = std::vector<Child>;

  InlineFlow(zoda::ElementId id, std::vector<InlineFlowItem> items, LinkClickFn on_link_click);

  std::optional<zoda::ElementId> id() const { return id_; }
  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               zoda::Window& window, zoda::App& app);
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                         Bounds<Pixels> bounds, RequestLayoutState& layout, zoda::Window& window, zoda::App& app);
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
             RequestLayoutState& layout, PrepaintState& children, zoda::Window& window, zoda::App& app);

 private:
  zoda::ElementId id_;
  std::vector<InlineFlowItem> items_;
  LinkClickFn on_link_click_;
};

// The frame state kept under a flow's global id (for tests).
struct FlowFrameCell {
  zoda::Rc<zoda::RefCell<InlineFlowFrameState>> cell = zoda::make_rc<zoda::RefCell<InlineFlowFrameState>>();
};

}  // namespace dedo_rive::text::inline_flow_element

namespace dedo_rive::text {
using inline_flow_element::InlineFlow;
}  // namespace dedo_rive::text
