// A window's accessibility tree, built alongside prepaint while an assistive client listens.
// The frame opens the root node (the window); every element with an id and a role opens a node
// inside the innermost open one, lets its children open theirs and closes it again. An element
// whose node id was already used this frame gets no node: the first one stays, and the later
// element's children attach to whatever node is open around it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zoda/accessibility/node.h"
#include "zoda/accessibility/tree.h"
#include "zoda/base/callback.h"
#include "zoda/base/geometry.h"
#include "zoda/base/small_vec.h"
#include "zoda/window/input/focus.h"

namespace zoda::window::a11y {

using accessibility::Node;
using accessibility::NodeId;

class A11yNodeBuilder {
 public:
  // Forgets the previous frame (nodes, stacks, used ids, bounds) and opens `root` as node 0.
  void begin_frame(Node root);

  // Opens the node inside the innermost open one and answers true; a node id already used this
  // frame drops the node and answers false, and the caller must not pop.
  [[nodiscard]] bool push(NodeId id, Node node);
  // The same for an element: its layout bounds (logical pixels, window coordinates) are recorded
  // for the node only when the node was opened, so a refused duplicate cannot move the clicks
  // meant for the node that stays.
  [[nodiscard]] bool push_element(NodeId id, Node node, const Bounds<Pixels>& bounds);
  // Closes the innermost open node.
  void pop();

  size_t open_count() const { return id_stack_.size(); }
  std::optional<NodeId> current_id() const;
  bool was_opened(NodeId id) const { return id == accessibility::ROOT_NODE_ID || seen_.contains(id); }
  // Whether the node is open now, around the element being prepainted.
  bool is_open(NodeId id) const;
  // The closed nodes of this frame, in closing order.
  std::span<const std::pair<NodeId, Node>> finished_nodes() const { return nodes_; }
  std::vector<std::pair<NodeId, Node>> take_finished_nodes() { return std::exchange(nodes_, {}); }
  // Where the element of a node lies, in logical pixels.
  std::optional<Bounds<Pixels>> node_bounds(NodeId id) const;
  const std::unordered_map<NodeId, Bounds<Pixels>>& all_node_bounds() const { return node_bounds_; }

 private:
  small_vec::SmallVec<NodeId, 16> id_stack_;
  small_vec::SmallVec<Node, 16> node_stack_;
  std::unordered_set<NodeId> seen_;
  std::vector<std::pair<NodeId, Node>> nodes_;
  std::unordered_map<NodeId, Bounds<Pixels>> node_bounds_;
};

// What an element's synthetic-children callback gets, after its real children and before its
// node closes: the builder and the element's node id, under which it opens nodes of its own.
class A11ySubtreeBuilder {
 public:
  A11ySubtreeBuilder(A11yNodeBuilder& builder, NodeId parent_id) : builder_(builder), parent_id_(parent_id) {}

  NodeId parent_id() const { return parent_id_; }
  [[nodiscard]] bool push(NodeId id, Node node) { return builder_.push(id, std::move(node)); }
  void pop() { builder_.pop(); }

 private:
  A11yNodeBuilder& builder_;
  NodeId parent_id_;
};

// What an element does when an assistive client asks its node for an action: given the
// request's data, if any.
using A11yActionHandler = Callback<void(std::optional<std::string> data, Window&, App&)>;
using A11yActionHandlers = std::vector<std::pair<accessibility::A11yAction, A11yActionHandler>>;

// The window's accessibility state: the tree of the frame being built, which node has focus,
// and what the last built frame's nodes stand for (focus ids, bounds, action handlers), which
// action requests between frames use.
class A11y {
 public:
  A11y();
  ~A11y();  // out of line: the handlers name the window, complete only there
  A11y(const A11y&) = delete;
  A11y& operator=(const A11y&) = delete;

  // Starts a frame's tree: forgets the last frame's maps and focus; the root node has the window
  // role and the title as its label.
  void begin_frame();
  // Closes what is still open, checks the tree and answers the update: the nodes in closing
  // order and the focused node (the active descendant, else the focus, else the root).
  accessibility::TreeUpdate end_frame();

  A11yNodeBuilder& builder() { return builder_; }
  const A11yNodeBuilder& builder() const { return builder_; }

  // The node stands for the element with that focus id.
  void set_focusable(NodeId id, FocusId focus);
  std::optional<FocusId> focusable(NodeId id) const;
  // The focused node this frame; the last call wins.
  void set_focus(NodeId id);
  // The item inside the focused node that assistive technology should follow.
  void set_active_descendant(NodeId id);
  // A focused element that has no node: said once per focus id.
  void note_focus_without_node(FocusId focus, std::string_view reason);
  std::optional<NodeId> focus() const { return focus_; }
  std::optional<NodeId> active_descendant() const { return active_descendant_; }

  void on_action(NodeId id, accessibility::A11yAction action, A11yActionHandler handler);
  // The node's handlers, out of the map while they run; put them back afterwards.
  A11yActionHandlers take_action_handlers(NodeId id);
  void put_back_action_handlers(NodeId id, A11yActionHandlers handlers);

  // The root node's label.
  std::optional<std::string> title;

 private:
  A11yNodeBuilder builder_;
  std::optional<NodeId> focus_;
  std::optional<NodeId> active_descendant_;
  std::unordered_map<NodeId, FocusId> focusable_;
  std::unordered_map<NodeId, A11yActionHandlers> action_handlers_;
  std::optional<FocusId> last_focus_without_node_;
};

}  // namespace zoda::window::a11y

namespace zoda::window {
using a11y::A11y;
using a11y::A11yActionHandler;
using a11y::A11yNodeBuilder;
using a11y::A11ySubtreeBuilder;
}  // namespace zoda::window

namespace zoda {
using window::A11y;
using window::A11yNodeBuilder;
using window::A11ySubtreeBuilder;
}  // namespace zoda
