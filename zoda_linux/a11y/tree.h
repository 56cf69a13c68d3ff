// One window's accessibility tree as the bridge exports it: the nodes of the last update with
// their parents, and what changed from one update to the next, in the order assistive clients
// are told.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "zoda/accessibility/tree.h"
#include "zoda_linux/a11y/roles.h"

namespace zoda_linux::a11y::tree {

using zoda::accessibility::Node;
using zoda::accessibility::NodeId;

struct TreeEvent {
  enum class Kind : uint8_t { ChildAdded, ChildRemoved, StateChanged, Focus };
  Kind kind = Kind::StateChanged;
  NodeId node = 0;   // the parent for the children events
  NodeId child = 0;  // the child added or removed
  int32_t index = 0;
  roles::State state = roles::State::Focused;
  bool on = false;
  friend bool operator==(const TreeEvent&, const TreeEvent&) = default;
};

class WindowTree {
 public:
  // Takes the update's nodes as the whole tree and answers what changed: children removed and
  // added, states flipped, the focus moved.
  std::vector<TreeEvent> apply(zoda::accessibility::TreeUpdate update);

  const Node* node(NodeId id) const;
  std::optional<NodeId> parent(NodeId id) const;
  int32_t index_in_parent(NodeId id) const;  // -1 for the root
  NodeId focus() const { return focus_; }
  size_t size() const { return nodes_.size(); }

 private:
  std::unordered_map<NodeId, Node> nodes_;
  std::unordered_map<NodeId, NodeId> parents_;
  NodeId focus_ = zoda::accessibility::ROOT_NODE_ID;
};

}  // namespace zoda_linux::a11y::tree
