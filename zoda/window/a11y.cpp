#include "zoda/window/a11y.h"

#include <algorithm>
#include <iterator>

#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/base/error.h"
#include "zoda/window/window.h"

namespace zoda::window::a11y {

void A11yNodeBuilder::begin_frame(Node root) {
  // The finished list leaves with each frame's update: room for as many nodes as the last frame
  // opened (and its root) is made at once, not by doubling as they close.
  const size_t last_frame_nodes = seen_.size() + 1;
  node_bounds_.clear();
  nodes_.clear();
  nodes_.reserve(last_frame_nodes);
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

bool A11yNodeBuilder::is_open(NodeId id) const {
  return std::find(id_stack_.begin(), id_stack_.end(), id) != id_stack_.end();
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

namespace {
constexpr std::string_view A11Y_TARGET = "zoda::window::a11y";
}

A11y::A11y() = default;
A11y::~A11y() = default;

void A11y::begin_frame() {
  focusable_.clear();
  action_handlers_.clear();
  accessibility::Node root(accessibility::Role::Window);
  root.label = title;
  builder_.begin_frame(std::move(root));
  focus_.reset();
  active_descendant_.reset();
}

void A11y::set_focusable(NodeId id, FocusId focus) { focusable_.insert_or_assign(id, focus); }

std::optional<FocusId> A11y::focusable(NodeId id) const {
  auto found = focusable_.find(id);
  if (found == focusable_.end()) return std::nullopt;
  return found->second;
}

void A11y::set_focus(NodeId id) {
  if (!focusable_.contains(id))
    MIRVO_WARN(A11Y_TARGET,
               "a11y: set_focus called for a node that was not registered with set_focusable (#{})", id);
  if (!builder_.was_opened(id)) {
    if (std::optional<FocusId> focus = focusable(id)) note_focus_without_node(*focus, "it has an id but no role");
    return;
  }
  last_focus_without_node_.reset();
  if (focus_) MIRVO_WARN(A11Y_TARGET, "a11y: set_focus called more than once in a single frame; using last-wins (#{})", id);
  focus_ = id;
}

void A11y::note_focus_without_node(FocusId focus, std::string_view reason) {
  if (last_focus_without_node_ == focus) return;
  last_focus_without_node_ = focus;
  MIRVO_INFO(A11Y_TARGET,
             "a11y: focused element ({}) has no accessibility node ({}); assistive technology will announce the "
             "whole window instead. Give it both an `.id(...)` and a `.role(...)` to expose it.",
             focus.debug_string(), reason);
}

void A11y::set_active_descendant(NodeId id) {
  if (focus_ == id) {
    MIRVO_WARN(A11Y_TARGET, "a11y: set_active_descendant called on the focused node (#{})", id);
    return;
  }
  // The caller must lie inside the focused node, which is still open around it.
  if (!builder_.was_opened(id) || !focus_ || !builder_.is_open(*focus_)) return;
  if (active_descendant_)
    MIRVO_WARN(A11Y_TARGET, "a11y: multiple nodes claimed the active descendant this frame; using last-wins (#{})", id);
  active_descendant_ = id;
}

accessibility::TreeUpdate A11y::end_frame() {
  if (size_t open = builder_.open_count(); open != 1) {
    MIRVO_ERROR(A11Y_TARGET,
                "a11y: Stack imbalance at end of frame: expected 1 (root), got {}. Some elements may have pushed "
                "without popping.",
                open);
  }
  while (builder_.open_count() > 0) builder_.pop();

  accessibility::TreeUpdate update;
  update.focus = focus_.value_or(accessibility::ROOT_NODE_ID);
  if (active_descendant_) {
    if (builder_.was_opened(*active_descendant_)) {
      update.focus = *active_descendant_;
    } else {
      MIRVO_WARN(A11Y_TARGET, "active_descendant set to #{}, which is not in the tree", *active_descendant_);
    }
  }
  update.nodes = builder_.take_finished_nodes();
  // Every node opened this frame has been closed into the list, and only those: the tree holds
  // exactly the ids the builder saw.
  auto present = [&](NodeId id) { return builder_.was_opened(id); };
  if (!present(update.focus)) {
    MIRVO_ERROR(A11Y_TARGET,
                "a11y: Focused node #{} is not in the tree ({} nodes). Falling back to root. This is a bug in the "
                "a11y tree builder.",
                update.focus, update.nodes.size());
    update.focus = accessibility::ROOT_NODE_ID;
  }
  for (auto& [id, node] : update.nodes) {
    size_t missing = static_cast<size_t>(
        std::count_if(node.children.begin(), node.children.end(), [&](NodeId child) { return !present(child); }));
    if (missing == 0) continue;
    MIRVO_ERROR(A11Y_TARGET,
                "a11y: Node #{} references {} children not present in the tree. Stripping invalid child references.",
                id, missing);
    std::erase_if(node.children, [&](NodeId child) { return !present(child); });
  }
  return update;
}

void A11y::on_action(NodeId id, accessibility::A11yAction action, A11yActionHandler handler) {
  action_handlers_[id].emplace_back(action, std::move(handler));
}

A11yActionHandlers A11y::take_action_handlers(NodeId id) {
  auto found = action_handlers_.find(id);
  if (found == action_handlers_.end()) return {};
  return std::exchange(found->second, {});
}

void A11y::put_back_action_handlers(NodeId id, A11yActionHandlers handlers) {
  if (handlers.empty()) return;
  A11yActionHandlers& slot = action_handlers_[id];
  // Handlers a running one registered stay after the ones that ran.
  std::move(slot.begin(), slot.end(), std::back_inserter(handlers));
  slot = std::move(handlers);
}

}  // namespace zoda::window::a11y
