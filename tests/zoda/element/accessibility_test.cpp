// The accessibility hook of the phase machine: which elements publish a node, its rectangle, the
// bounds map, duplicates, nesting and synthetic children.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stand_ins.h"
#include "zoda/accessibility/node.h"
#include "zoda/element/family_hooks.h"
#include "zoda_test/element_conformance.h"

namespace zoda_element_a11y_test {

using namespace zoda_element_test;  // NOLINT: the stand-ins' vocabulary
using zoda::AvailableSpace;
using zoda::Point;
using zoda::accessibility::Node;
using zoda::accessibility::NodeId;
using zoda::accessibility::Rect;
using zoda_test::ElementWindow;
using zoda_test::FrameOptions;

// Lets roots take their natural size in both directions, so the sizes in the styles are the ones
// that reach the rectangles.
const zoda::AvailableSize kContent{AvailableSpace::max_content(), AvailableSpace::max_content()};

// The id is derived from the whole path of element ids, so a nested element must be looked up with
// its ancestors' ids in front of its own.
NodeId node_id_of(std::vector<ElementId> path) { return GlobalElementId(path).accessibility_node_id(); }

// The closed nodes of one frame and the bounds map, read before the frame ends.
struct Tree {
  // Copies, so the tests can look at them after the frame is over and its builder has moved on.
  std::vector<std::pair<NodeId, Node>> nodes;
  std::unordered_map<NodeId, Bounds<Pixels>> bounds;
  // The pointer refers into this Tree and is good for as long as the Tree is; null means no closed
  // node has that id.
  const Node* find(NodeId id) const {
    for (const auto& [n, node] : nodes)
      if (n == id) return &node;
    return nullptr;
  }
};

// Draws one element as the root of a single frame and returns what it published. The element comes
// from a callable because it has to be made inside the frame that draws it.
template <class Make>
Tree draw(ElementWindow& w, Make make, bool a11y = true, Point<Pixels> at = {}) {
  Tree tree;
  w.frame(
      [&](Window& window, App& app) {
        AnyElement root = make();
        (void)root.prepaint_as_root(at, kContent, window, app);
        // Both phases must have run before the builder is read, and the read must come before the
        // frame ends, since ending it closes the root as well.
        root.paint(window, app);
        tree.nodes.assign(window.a11y().builder().finished_nodes().begin(),
                          window.a11y().builder().finished_nodes().end());
        tree.bounds = window.a11y().builder().all_node_bounds();
      },
      FrameOptions{.a11y = a11y});
  return tree;
}

TEST(Accessibility, OnlyElementsWithAGlobalIdAndARoleOfTheirOwnPublish) {
  ElementWindow w;
  // A role without an id is not enough: there is no path to derive a node id from.
  Tree no_id = draw(w, [] { return zoda::element::into_any(Box("b", nullptr).with_role(Role::Button)); });
  EXPECT_TRUE(no_id.bounds.empty());
  EXPECT_EQ(no_id.nodes.size(), 0u);  // the root stays open until the frame ends

  // An id with the generic container role publishes nothing either, so plain layout boxes do not
  // fill the tree.
  Tree generic = draw(w, [] {
    return zoda::element::into_any(Box("g", nullptr).id(ElementId("g")).with_role(Role::GenericContainer));
  });
  EXPECT_TRUE(generic.bounds.empty());

  Tree button = draw(w, [] { return zoda::element::into_any(Box("b", nullptr).id(ElementId("b")).with_role(Role::Button)); });
  ASSERT_NE(button.find(node_id_of({ElementId("b")})), nullptr);
  EXPECT_EQ(button.find(node_id_of({ElementId("b")}))->role, Role::Button);
}

TEST(Accessibility, WithTheTreeOffNothingIsHashedWrittenOrBuilt) {
  ElementWindow w;
  // The element has an id, a role and a synthetic callback, everything it would need to publish.
  // An empty result is therefore due to the switch alone.
  bool synthetic_called = false;
  Tree off = draw(
      w,
      [&] {
        Box b("b", nullptr);
        b.own_id = ElementId("b");
        b.role = Role::Button;
        // Records that it was called and pushes nothing; with the tree off, not even the callback
        // may run.
        b.synthetic = [&](zoda::window::A11ySubtreeBuilder&) { synthetic_called = true; };
        return zoda::element::into_any(std::move(b));
      },
      false);
  EXPECT_TRUE(off.nodes.empty());
  EXPECT_TRUE(off.bounds.empty());
  EXPECT_FALSE(synthetic_called);
}

TEST(Accessibility, TheRectangleIsInDevicePixelsAndTheMapInLogicalOnes) {
  // The argument is the scale factor, two device pixels to one logical pixel.
  ElementWindow w(2);
  Tree tree = draw(
      w, [] { return zoda::element::into_any(Box("b", nullptr).id(ElementId("b")).with_role(Role::Button)); }, true,
      {px(10), px(20)});
  const Node* node = tree.find(node_id_of({ElementId("b")}));
  ASSERT_NE(node, nullptr);
  // The rectangle holds two corners, the map an origin and a size. The far corner is (10 + 100, 20
  // + 50) = (110, 70), doubled to (220, 140), while the map keeps the logical values.
  EXPECT_EQ(*node->bounds, (Rect{20, 40, 220, 140}));
  EXPECT_EQ(tree.bounds.at(node_id_of({ElementId("b")})), (Bounds<Pixels>{{px(10), px(20)}, {px(100), px(50)}}));

  Tree zero = draw(w, [] {
    return zoda::element::into_any(
        Box("z", nullptr).id(ElementId("z")).with_role(Role::Button).with_style(sized_style(0, 10)));
  });
  // An element of zero width still gets its node, with both x edges equal, so clients can reach it
  // although it covers no area.
  const Node* flat = zero.find(node_id_of({ElementId("z")}));
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->bounds->x0, flat->bounds->x1);
}

TEST(Accessibility, ADuplicateNodeIdKeepsTheFirstNodeAndItsBounds) {
  ElementWindow w;
  Tree tree = draw(w, [] {
    // Both boxes carry the same id under the same parent, so their paths and node ids are equal.
    // They differ in size and position, which shows whose bounds were kept.
    Box first("first", nullptr);
    first.own_id = ElementId("same");
    first.role = Role::Button;
    first.style = sized_style(10, 10, Point<Pixels>{px(0), px(0)});
    Box second("second", nullptr);
    second.own_id = ElementId("same");
    second.role = Role::Button;
    second.style = sized_style(30, 30, Point<Pixels>{px(50), px(50)});
    // The cast moves nothing by itself: child() adds to this same box, which is handed on further
    // down.
    std::move(second).child(Box("inner", nullptr).id(ElementId("inner")).with_role(Role::Link));
    return zoda::element::into_any(std::move(Box("parent", nullptr).id(ElementId("parent")).with_role(Role::Group)
                                                 .with_style(sized_style(200, 200)))
                                       .child(std::move(first))
                                       .child(std::move(second)));
  });
  NodeId same = node_id_of({ElementId("parent"), ElementId("same")});
  EXPECT_EQ(tree.bounds.at(same), (Bounds<Pixels>{{px(0), px(0)}, {px(10), px(10)}}));  // the first's
  const Node* parent = tree.find(node_id_of({ElementId("parent")}));
  ASSERT_NE(parent, nullptr);
  // The discarded element's child attaches to the nearest open node: the parent.
  NodeId inner = node_id_of({ElementId("parent"), ElementId("same"), ElementId("inner")});
  // The shared id is listed once, and the inner link follows it. The link's own id still runs
  // through "same", because paths follow the elements even where a node was thrown away.
  EXPECT_EQ(parent->children, (std::vector<NodeId>{same, inner}));
}

TEST(Accessibility, NestedRolesNestAndSyntheticChildrenComeLast) {
  ElementWindow w;
  // Chosen by hand: a synthetic node has no element behind it and so no path to derive an id from.
  const NodeId synthetic_id = 0x5157;
  Tree tree = draw(w, [&] {
    Box outer("outer", nullptr);
    outer.own_id = ElementId("outer");
    outer.role = Role::List;
    outer.style = sized_style(200, 200);
    outer.synthetic = [&](zoda::window::A11ySubtreeBuilder& sink) {
      // Pop only after a push that succeeded. A refused push opens nothing, so an unconditional
      // pop would close the enclosing node instead.
      if (sink.push(synthetic_id, Node(Role::ListItem))) sink.pop();
    };
    std::move(outer).child(Box("item", nullptr).id(ElementId("item")).with_role(Role::ListItem));
    return zoda::element::into_any(std::move(outer));
  });
  const Node* outer = tree.find(node_id_of({ElementId("outer")}));
  ASSERT_NE(outer, nullptr);
  // The callback was set before the real child was added, yet its node comes last: the order
  // depends on when the frame runs it, not on the order of setup.
  EXPECT_EQ(outer->children, (std::vector<NodeId>{node_id_of({ElementId("outer"), ElementId("item")}), synthetic_id}));
}

// An inline object: its id asked in every phase, the generic container role of its own, its
// label and the read-only flag.
struct InlineObject : ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  // Not optional, unlike the id() that returns it, so this element has a path in every phase.
  ElementId own;
  zoda::SharedString label;

  std::optional<ElementId> id() const { return own; }
  // The same role that keeps a plain box out of the tree; an inline object is published with it
  // all the same.
  std::optional<Role> a11y_role() const { return zoda::element::family_hooks::inline_object_a11y_role(); }
  void write_a11y_info(Node& node) const { zoda::element::family_hooks::write_inline_object_a11y(node, label); }
  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const InspectorElementId*, Window& w, App& a) {
    return {w.request_layout(sized_style(30, 5), {}, a), {}};
  }
  NoState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window&, App&) {
    return {};
  }
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window&, App&) {}
};

TEST(Accessibility, AnInlineObjectPublishesItsLabelReadOnly) {
  ElementWindow w(2);
  // The empty label matters: it must arrive as a label that is present but empty, not as a missing
  // one.
  for (const char* label : {"caption", ""}) {
    Tree tree = draw(
        w, [&] { return zoda::element::into_any(InlineObject{{}, ElementId("obj"), label}); }, true,
        {px(10), px(20)});
    const Node* node = tree.find(node_id_of({ElementId("obj")}));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role, Role::GenericContainer);
    EXPECT_EQ(node->label, std::optional<std::string>(label));
    EXPECT_TRUE(node->read_only);
    // The object is 30 by 5 at (10, 20), so its far corner is (40, 25), doubled to (80, 50).
    EXPECT_EQ(*node->bounds, (Rect{20, 40, 80, 50}));
  }
}

}  // namespace zoda_element_a11y_test
