#include "kit/base/dock/state_convert.h"

#include <cmath>
#include <utility>

#include "kit/base/dock/layout/pane_tree.h"

namespace dedo_rive::dock::state_convert {

using layout::Axis;
using layout::Split;
using layout::Tabs;

PanelState node_to_state(const PaneNode& node, const PanelSource& source) {
  if (const Tabs* group = node.as_tabs()) {
    PanelState out(state::kTabPanelName);
    out.children.reserve(group->panels.size());
    for (PanelId panel : group->panels) out.children.push_back(source.dump(panel));
    out.info.variant = PanelInfo::Tabs{group->active_ix};
    return out;
  }
  const Split& split = *node.as_split();
  PanelState out(state::kStackPanelName);
  out.children.reserve(split.children.size());
  for (const PaneNode& child : split.children) out.children.push_back(node_to_state(child, source));
  PanelInfo::Stack stack;
  stack.sizes.reserve(split.sizes.size());
  // A size that is not a finite number has no saved form (it would be written as null, which no
  // reader takes back): it is saved as no size.
  for (const std::optional<float>& size : split.sizes)
    stack.sizes.push_back(size && std::isfinite(*size) ? *size : 0.0f);
  stack.axis = split.axis == Axis::Horizontal ? 0 : 1;  // saved inverted
  out.info.variant = std::move(stack);
  return out;
}

PaneNode build_node(const PanelState& state, PanelBuilder& builder) {
  if (const PanelInfo::Stack* stack = state.info.stack()) {
    std::vector<PaneNode> children;
    std::vector<std::optional<float>> sizes;
    children.reserve(state.children.size());
    sizes.reserve(state.children.size());
    for (size_t i = 0; i < state.children.size(); ++i) {
      children.push_back(build_node(state.children[i], builder));
      // Only a positive length is a fixed size; zero (the saved "none"), negative and
      // non-finite values leave the child flexible.
      std::optional<float> size;
      if (i < stack->sizes.size() && stack->sizes[i] > 0 && std::isfinite(stack->sizes[i])) size = stack->sizes[i];
      sizes.push_back(size);
    }
    return PaneNode::split(stack->axis == 0 ? Axis::Horizontal : Axis::Vertical, std::move(children),
                           std::move(sizes));
  }
  if (const PanelInfo::Tabs* tabs = state.info.tabs()) {
    std::vector<PanelId> panels = collect_tab_panels(state.children, builder);
    // Kept as stored; normalisation brings it into range.
    auto active = static_cast<size_t>(tabs->active_index);
    return PaneNode::tabs(std::move(panels), active);
  }
  if (state.panel_name == state::kTabPanelName) return PaneNode::tabs({});
  // A bare panel always lives in a group of its own.
  return PaneNode::tabs({builder.build(state, state.info)});
}

namespace {

void collect_panels_into(std::span<const PanelState> children, PanelBuilder& builder, std::vector<PanelId>& out) {
  for (const PanelState& child : children) {
    if (child.info.tabs())
      collect_panels_into(child.children, builder, out);
    else if (!(child.info.panel() && child.panel_name == state::kTabPanelName))
      out.push_back(builder.build(child, child.info));
  }
}

}  // namespace

std::vector<PanelId> collect_tab_panels(std::span<const PanelState> children, PanelBuilder& builder) {
  std::vector<PanelId> out;
  out.reserve(children.size());
  collect_panels_into(children, builder, out);
  return out;
}

}  // namespace dedo_rive::dock::state_convert

namespace dedo_rive::dock::layout {

PaneTree PaneTree::from_state(const state::PanelState& root, bool allow_root_collapse,
                              state_convert::PanelBuilder& builder) {
  PaneTree tree{state_convert::build_node(root, builder), allow_root_collapse};
  // The centre's root is always a split.
  if (!allow_root_collapse && tree.root.as_tabs()) {
    std::vector<PaneNode> only;
    only.push_back(std::move(tree.root));
    tree.root = PaneNode::split(Axis::Horizontal, std::move(only), {std::nullopt});
  }
  tree.normalize_reporting();
  return tree;
}

}  // namespace dedo_rive::dock::layout
