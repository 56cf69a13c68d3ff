/*
 * Makes group and split nodes, each under an id from one process-wide counter, and inspects them
 * through their variant, where a node that is not a group is taken to be a split.
 */
#include "kit/base/dock/layout/node.h"

#include <utility>

namespace dedo_rive::dock::layout {

std::atomic<uint64_t> NEXT_NODE_ID{0};

// Relaxed order suffices: the increment is atomic, so concurrent callers still get distinct ids.
NodeId next_node_id() { return NodeId{NEXT_NODE_ID.fetch_add(1, std::memory_order_relaxed)}; }

PaneNode PaneNode::tabs(std::vector<PanelId> panels, size_t active_ix) {
  return PaneNode{next_node_id(), Tabs{std::move(panels), active_ix}};
}

PaneNode PaneNode::split(Axis axis, std::vector<PaneNode> children, std::vector<std::optional<float>> sizes) {
  return PaneNode{next_node_id(), Split{std::move(children), std::move(sizes), axis}};
}

bool PaneNode::is_empty() const {
  if (const Tabs* t = as_tabs()) return t->panels.empty();
  return as_split()->children.empty();
}

void PaneNode::walk(zoda::FnRef<void(const PaneNode&)> visit) const {
  visit(*this);
  if (const Split* s = as_split())
    for (const PaneNode& child : s->children) child.walk(visit);
}

}  // namespace dedo_rive::dock::layout
