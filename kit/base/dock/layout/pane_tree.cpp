// Lookups by node id: the path search and the descent along a path.
#include "kit/base/dock/layout/pane_tree.h"

#include "kit/base/dock/layout/tree_internal.h"
#include "zoda/base/error.h"

namespace dedo_rive::dock::layout {

namespace {

// On success `path` holds the child indexes down to the node; on failure each pushed index has
// been popped, so it is as it was on entry. The second child of the root's first child gives {0,
// 1}.
bool path_search(const PaneNode& node, NodeId id, NodePath& path) {
  if (node.id == id) return true;
  const Split* split = node.as_split();
  if (!split) return false;
  for (size_t i = 0; i < split->children.size(); ++i) {
    path.push_back(i);
    if (path_search(split->children[i], id, path)) return true;
    path.pop_back();
  }
  return false;
}

}  // namespace

PaneTree PaneTree::empty(bool allow_root_collapse) {
  return PaneTree{PaneNode::split(Axis::Horizontal, {}, {}), allow_root_collapse};
}

std::optional<NodePath> PaneTree::path_of_node(NodeId id) const {
  NodePath path;
  if (!path_search(root, id, path)) return std::nullopt;
  return path;
}

// Indexes are not range-checked, so the path must match the tree's present shape.
PaneNode& descend(PaneNode& root, std::span<const size_t> path) {
  PaneNode* node = &root;
  for (size_t index : path) {
    Split* split = node->as_split();
    if (!split) zoda::fatal("internal error: entered unreachable code: path traverses a non-split node");
    node = &split->children[index];
  }
  return *node;
}

void check_sizes(const Split& split) {
  if (split.sizes.size() != split.children.size())
    zoda::fatal("internal error: a split's sizes do not match its children");
}

const PaneNode* PaneTree::find_node(NodeId id) const { return const_cast<PaneTree*>(this)->find_node(id); }

// The pointer leads into the tree's own child vectors: inserting or erasing children can leave it
// dangling, so look the node up again after an edit.
PaneNode* PaneTree::find_node(NodeId id) {
  std::optional<NodePath> path = path_of_node(id);
  if (!path) return nullptr;
  return &descend(root, *path);
}

}  // namespace dedo_rive::dock::layout
