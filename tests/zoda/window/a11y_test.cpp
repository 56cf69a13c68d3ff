/*
 * Plays a frame against the accessibility tree builder and checks what it leaves behind.
 * begin_frame opens a window node with id 0, a successful push opens a node under the current one,
 * and pop closes the innermost open node and adds it to the finished list. A test therefore pops
 * once per successful push and once more for the window node before it looks up the results. The
 * last test checks device rectangles and action flags without a builder.
 */
#include "zoda/window/a11y.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "zoda_test/expect_fatal.h"

namespace {

using zoda::A11y;
using zoda::A11yNodeBuilder;
using zoda::A11ySubtreeBuilder;
using zoda::Bounds;
using zoda::Pixels;
using zoda::px;
using zoda::accessibility::Node;
using zoda::accessibility::NodeId;
using zoda::accessibility::Rect;
using zoda::accessibility::Role;

Bounds<Pixels> bounds(float x, float y, float w, float h) { return Bounds<Pixels>{{px(x), px(y)}, {px(w), px(h)}}; }

// Linear search by id over the closed nodes; a node that is still open is not found and gives
// null. The pointer refers to the builder's own entry, so use it before the next begin_frame or
// take_finished_nodes empties the list.
const Node* finished(const A11yNodeBuilder& builder, NodeId id) {
  for (const auto& [node_id, node] : builder.finished_nodes()) {
    if (node_id == id) return &node;
  }
  return nullptr;
}

TEST(A11yNodeBuilder, AFrameStartsWithTheWindowNodeAndForgetsTheLastFrame) {
  A11y a11y;
  a11y.title = "Mirvo";
  a11y.begin_frame();
  A11yNodeBuilder& builder = a11y.builder();
  ASSERT_TRUE(builder.push_element(7, Node(Role::Button), bounds(1, 2, 3, 4)));
  builder.pop();
  builder.pop();  // the root
  const Node* root = finished(builder, 0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->role, Role::Window);
  EXPECT_EQ(root->label, "Mirvo");
  EXPECT_EQ(root->children, (std::vector<NodeId>{7}));

  // The title is read anew by begin_frame: cleared here, it must leave the second window node
  // without a label. The builder reference from the first frame stays in use.
  a11y.title.reset();
  a11y.begin_frame();
  EXPECT_EQ(builder.open_count(), 1u);
  EXPECT_EQ(builder.current_id(), 0u);
  EXPECT_TRUE(builder.finished_nodes().empty());
  EXPECT_FALSE(builder.node_bounds(7));
  EXPECT_FALSE(builder.was_opened(7));
  ASSERT_TRUE(builder.push(7, Node(Role::Button)));  // usable again in a new frame
  builder.pop();
  builder.pop();
  EXPECT_FALSE(finished(builder, 0)->label);
}

TEST(A11yNodeBuilder, NodesNestAndSyntheticChildrenComeAfterRealOnes) {
  A11y a11y;
  a11y.begin_frame();
  A11yNodeBuilder& builder = a11y.builder();
  ASSERT_TRUE(builder.push_element(1, Node(Role::List), bounds(0, 0, 100, 100)));
  ASSERT_TRUE(builder.push_element(2, Node(Role::ListItem), bounds(0, 0, 100, 20)));
  builder.pop();
  // Made while node 1 is open and after its real child 2 has closed, so node 3 lands behind 2 in
  // the children of 1.
  A11ySubtreeBuilder synthetic(builder, 1);
  EXPECT_EQ(synthetic.parent_id(), 1u);
  ASSERT_TRUE(synthetic.push(3, Node(Role::ListItem)));
  synthetic.pop();
  builder.pop();
  builder.pop();

  EXPECT_EQ(finished(builder, 0)->children, (std::vector<NodeId>{1}));
  EXPECT_EQ(finished(builder, 1)->children, (std::vector<NodeId>{2, 3}));
  // Closing order: innermost first, the root last.
  std::vector<NodeId> order;
  for (const auto& entry : builder.finished_nodes()) order.push_back(entry.first);
  EXPECT_EQ(order, (std::vector<NodeId>{2, 3, 1, 0}));
  EXPECT_FALSE(builder.node_bounds(3));  // a synthetic node has no element to click
  auto taken = builder.take_finished_nodes();
  EXPECT_EQ(taken.size(), 4u);
  EXPECT_TRUE(builder.finished_nodes().empty());
}

// Two elements with one id path: the first keeps its node and its bounds; the second gets no
// node, leaves the bounds alone, and its children attach to the nearest open node.
TEST(A11yNodeBuilder, ADuplicateNodeIdIsRefusedAndLeavesTheFirstElementsBounds) {
  A11y a11y;
  a11y.begin_frame();
  A11yNodeBuilder& builder = a11y.builder();
  ASSERT_TRUE(builder.push_element(5, Node(Role::Button), bounds(10, 10, 50, 20)));
  builder.pop();
  ASSERT_TRUE(builder.push_element(6, Node(Role::Group), bounds(0, 100, 300, 300)));
  // A refused push opens nothing and so gets no pop of its own. The three pops below close 8, 6
  // and the window node; one more would hit an empty stack.
  EXPECT_FALSE(builder.push_element(5, Node(Role::Link), bounds(200, 200, 10, 10)));
  EXPECT_EQ(builder.current_id(), 6u);
  ASSERT_TRUE(builder.push_element(8, Node(Role::Label), bounds(200, 200, 10, 5)));
  builder.pop();
  builder.pop();
  builder.pop();

  EXPECT_EQ(builder.node_bounds(5), bounds(10, 10, 50, 20));
  EXPECT_EQ(finished(builder, 5)->role, Role::Button);
  EXPECT_EQ(finished(builder, 6)->children, (std::vector<NodeId>{8}));
  EXPECT_EQ(finished(builder, 0)->children, (std::vector<NodeId>{5, 6}));
  // Ids 5, 6 and 8: the window node has no entry of its own.
  EXPECT_EQ(builder.all_node_bounds().size(), 3u);
}

TEST(A11yNodeBuilder, PoppingWithNothingOpenIsFatal) {
  // Without begin_frame not even the window node is open, so the first pop already fails.
  A11yNodeBuilder builder;
  EXPECT_FATAL(builder.pop(), "a11y: pop without an open node");
}

TEST(A11yNode, DeviceRectanglesAndActionFlags) {
  // The result holds two corners, not an origin and a size: x1 is (10 + 100) * 2 = 220 and y1 is
  // (20 + 50) * 2 = 140.
  EXPECT_EQ(Rect::from_bounds(bounds(10, 20, 100, 50), 2), (Rect{20, 40, 220, 140}));
  Rect zero_width = Rect::from_bounds(bounds(10.3f, 0, 0, 5), 1.5f);
  EXPECT_EQ(zero_width.x0, zero_width.x1);
  // Products in 32-bit floats, widened afterwards.
  EXPECT_EQ(Rect::from_bounds(bounds(0.1f, 0, 0, 0), 3).x0, static_cast<double>(0.1f * 3.0f));

  Node node(Role::Button);
  EXPECT_FALSE(node.supports_action(zoda::accessibility::A11yAction::Click));
  node.add_action(zoda::accessibility::A11yAction::Click);
  node.add_action(zoda::accessibility::A11yAction::ShowContextMenu);
  EXPECT_TRUE(node.supports_action(zoda::accessibility::A11yAction::Click));
  EXPECT_TRUE(node.supports_action(zoda::accessibility::A11yAction::ShowContextMenu));
  EXPECT_FALSE(node.supports_action(zoda::accessibility::A11yAction::Focus));
}

}  // namespace
