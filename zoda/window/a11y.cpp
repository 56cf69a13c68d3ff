#include "zoda/window/a11y.h"

#include "zoda/base/error.h"

namespace zoda::window::a11y {

void A11yNodeBuilder::begin_frame(Node root) {
  node_bounds_.clear();
  nodes_.clear();
  id_stack_.clear();
  node_stack_.clear();
  seen_.clear();
  id_stack_.push_back(accessibility::ROOT_NODE_ID);
  node_stack_.push_back(std::move(root));
}

bool A11yNodeBuilder::push(NodeId id, Node node) {
  if (!seen_.insert(id).second) return false;
  if (!node_stack_.empty()) node_stack_.back().children.push_back(id);
  id_stack_.push_back(id);
  node_stack_.push_back(std::move(node));
  return true;
}

bool A11yNodeBuilder::push_element(NodeId id, Node node, const Bounds<Pixels>& bounds) {
  if (!push(id, std::move(node))) return false;
  node_bounds_.insert_or_assign(id, bounds);
  return true;
}

void A11yNodeBuilder::pop() {
  if (id_stack_.empty()) fatal("a11y: pop without an open node");
  nodes_.emplace_back(id_stack_.back(), std::move(node_stack_.back()));
  id_stack_.pop_back();
  node_stack_.pop_back();
}

std::optional<NodeId> A11yNodeBuilder::current_id() const {
  if (id_stack_.empty()) return std::nullopt;
  return id_stack_.back();
}

std::optional<Bounds<Pixels>> A11yNodeBuilder::node_bounds(NodeId id) const {
  auto found = node_bounds_.find(id);
  if (found == node_bounds_.end()) return std::nullopt;
  return found->second;
}

void A11y::begin_frame() {
  accessibility::Node root(accessibility::Role::Window);
  root.label = title;
  builder_.begin_frame(std::move(root));
}

}  // namespace zoda::window::a11y
