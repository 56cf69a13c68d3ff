// Pane trees written and read back as short texts for tables of cases:
//   t(1,2;1)                    a group of panels 1 and 2, the second active
//   h(t(1;0):300.0,t(2;0):_)    a side-by-side split, the first child 300 px, the second free
//   v(...)                      a split of stacked children
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kit/base/dock/layout/pane_tree.h"
#include "support/json.h"

namespace dock_shapes {

using dedo_rive::dock::layout::Axis;
using dedo_rive::dock::layout::NodeId;
using dedo_rive::dock::layout::PaneNode;
using dedo_rive::dock::layout::PaneTree;
using dedo_rive::dock::layout::PanelId;

struct Slot {
  PaneNode node;
  std::optional<float> size;
};

inline PaneNode T(std::vector<uint64_t> panels, size_t active = 0) {
  std::vector<PanelId> ids;
  for (uint64_t p : panels) ids.push_back(PanelId{p});
  return PaneNode::tabs(std::move(ids), active);
}

inline PaneNode split_of(Axis axis, std::vector<Slot> slots) {
  std::vector<PaneNode> children;
  std::vector<std::optional<float>> sizes;
  for (Slot& s : slots) {
    children.push_back(std::move(s.node));
    sizes.push_back(s.size);
  }
  return PaneNode::split(axis, std::move(children), std::move(sizes));
}
inline PaneNode H(std::vector<Slot> slots) { return split_of(Axis::Horizontal, std::move(slots)); }
inline PaneNode V(std::vector<Slot> slots) { return split_of(Axis::Vertical, std::move(slots)); }

inline std::string shape(const PaneNode& node) {
  if (const auto* group = node.as_tabs()) {
    std::string out = "t(";
    for (size_t i = 0; i < group->panels.size(); ++i) {
      if (i) out += ',';
      out += std::to_string(static_cast<uint64_t>(group->panels[i]));
    }
    return out + ";" + std::to_string(group->active_ix) + ")";
  }
  const auto& split = *node.as_split();
  std::string out = split.axis == Axis::Horizontal ? "h(" : "v(";
  for (size_t i = 0; i < split.children.size(); ++i) {
    if (i) out += ',';
    out += shape(split.children[i]) + ":";
    out += i < split.sizes.size() && split.sizes[i] ? support::json::format_f32(*split.sizes[i]) : "_";
  }
  return out + ")";
}

// The id of the group holding `panel`, or of the node at `path`.
inline NodeId group_of(const PaneTree& tree, uint64_t panel) {
  NodeId found{~uint64_t{0}};
  tree.root.walk([&](const PaneNode& n) {
    if (const auto* g = n.as_tabs())
      for (PanelId p : g->panels)
        if (p == PanelId{panel}) found = n.id;
  });
  return found;
}
inline NodeId node_at(const PaneTree& tree, std::vector<size_t> path) {
  const PaneNode* node = &tree.root;
  for (size_t i : path) node = &node->as_split()->children.at(i);
  return node->id;
}

}  // namespace dock_shapes
