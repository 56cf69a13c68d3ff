/*
 * Holds the last tree of a window and compares each new one with it to produce the events clients
 * hear. An update replaces the whole tree, so nodes it leaves out are gone. Parents are derived
 * from the child lists, and the lookups answer from the latest update.
 */
#include "zoda_linux/a11y/tree.h"

#include <algorithm>

namespace zoda_linux::a11y::tree {

namespace {
// The states whose changes clients hear about; focus moves are told apart.
constexpr roles::State ANNOUNCED_STATES[] = {roles::State::Checked, roles::State::Indeterminate,
                                             roles::State::Selected, roles::State::Expanded};

bool contains(const std::vector<NodeId>& list, NodeId id) { return std::find(list.begin(), list.end(), id) != list.end(); }
}  // namespace

std::vector<TreeEvent> WindowTree::apply(zoda::accessibility::TreeUpdate update) {
  // Events follow the update's order (children before their parents), not the map's.
  std::vector<NodeId> order;
  order.reserve(update.nodes.size());
  std::unordered_map<NodeId, Node> next;
  next.reserve(update.nodes.size());
  for (auto& [id, node] : update.nodes) {
    // A repeated id keeps its first place in the order but its last content.
    if (next.insert_or_assign(id, std::move(node)).second) order.push_back(id);
  }
  std::unordered_map<NodeId, NodeId> next_parents;
  for (const auto& [id, node] : next)
    for (NodeId child : node.children) next_parents.emplace(child, id);

  std::vector<TreeEvent> events;
  for (NodeId id : order) {
    const Node& node = next.at(id);
    auto before = nodes_.find(id);
    // Only the top of a new subtree is announced, by its parent if that was known before.
    if (before == nodes_.end()) continue;  // a new node is told through its parent
    const std::vector<NodeId>& old_children = before->second.children;
    // Removals run backwards so that each index still holds when it is applied: losing the first
    // and third of three children is told as 2, then 0.
    for (size_t i = old_children.size(); i-- > 0;)
      if (!contains(node.children, old_children[i]))
        events.push_back({TreeEvent::Kind::ChildRemoved, id, old_children[i], static_cast<int32_t>(i)});
    for (size_t i = 0; i < node.children.size(); ++i)
      if (!contains(old_children, node.children[i]))
        events.push_back({TreeEvent::Kind::ChildAdded, id, node.children[i], static_cast<int32_t>(i)});
    // Focus is passed as false on both sides because its moves are told separately below.
    roles::StateSet was = roles::node_states(before->second, false);
    roles::StateSet now = roles::node_states(node, false);
    for (roles::State state : ANNOUNCED_STATES)
      if (was.has(state) != now.has(state))
        events.push_back({TreeEvent::Kind::StateChanged, id, 0, 0, state, now.has(state)});
  }
  NodeId focus = next.contains(update.focus) ? update.focus : zoda::accessibility::ROOT_NODE_ID;
  // The first update announces the focus even when it equals the initial value.
  if (focus != focus_ || nodes_.empty()) {
    // A focused node that has vanished gets no loss event.
    if (!nodes_.empty() && next.contains(focus_))
      events.push_back({TreeEvent::Kind::StateChanged, focus_, 0, 0, roles::State::Focused, false});
    events.push_back({TreeEvent::Kind::StateChanged, focus, 0, 0, roles::State::Focused, true});
    events.push_back({TreeEvent::Kind::Focus, focus});
  }
  // Replaced last, since the comparison above reads the old tree.
  nodes_ = std::move(next);
  parents_ = std::move(next_parents);
  focus_ = focus;
  return events;
}

// The pointer holds until the next apply().
const Node* WindowTree::node(NodeId id) const {
  auto found = nodes_.find(id);
  return found == nodes_.end() ? nullptr : &found->second;
}

std::optional<NodeId> WindowTree::parent(NodeId id) const {
  auto found = parents_.find(id);
  if (found == parents_.end()) return std::nullopt;
  return found->second;
}

int32_t WindowTree::index_in_parent(NodeId id) const {
  std::optional<NodeId> up = parent(id);
  // An unknown id also answers -1.
  if (!up) return -1;
  // Never null: both maps come from the same update, and each recorded parent is a node in it.
  const Node* p = node(*up);
  auto at = std::find(p->children.begin(), p->children.end(), id);
  return static_cast<int32_t>(at - p->children.begin());
}

}  // namespace zoda_linux::a11y::tree
