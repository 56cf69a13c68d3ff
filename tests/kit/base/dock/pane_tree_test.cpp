// The pane tree: insertion into a group and beside a node, detaching, the active tab, split
// sizes set and measured, lookups, and normalisation (the worked shapes and each rule), then a
// long run of random edits after which the tree is always canonical.
#include "kit/base/dock/layout/pane_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/kit/base/dock/tree_shapes.h"
#include "zoda/base/error.h"

namespace kit_dock_pane_tree_test {
namespace {

using dedo_rive::dock::DropZone;
using dedo_rive::dock::layout::Axis;
using dedo_rive::dock::layout::InsertTarget;
using dedo_rive::dock::layout::MeasuredSizes;
using dedo_rive::dock::layout::NodeId;
using dedo_rive::dock::layout::PaneNode;
using dedo_rive::dock::layout::PaneTree;
using dedo_rive::dock::layout::PanelId;
using dedo_rive::dock::layout::Split;
using dedo_rive::dock::layout::Tabs;
using dock_shapes::group_of;
using dock_shapes::H;
using dock_shapes::node_at;
using dock_shapes::shape;
using dock_shapes::T;
using dock_shapes::V;

// The tests pass this id, one below the largest 64-bit value, where a lookup or an edit must match
// no node.
constexpr NodeId kMissing{~uint64_t{0} - 1};
// Expected shapes show the inserted panel as 9, so a fixture for an insertion test must not hold a
// panel 9 of its own.
constexpr PanelId kNew{9};

// The second member is allow_root_collapse. With false, a root split that is left with one child,
// or none, stays the root.
PaneTree centre(PaneNode root) { return PaneTree{std::move(root), false}; }
// With collapsing allowed, a root split left with one child gives way to that child, so a dock may
// have a bare tab group as its root.
PaneTree dock(PaneNode root) { return PaneTree{std::move(root), true}; }

// Shapes read t(panels;active index) for a group, and h(...) or v(...) for a split, whose children
// each carry ":size", with "_" for no size. These cases check the tree straight after the
// insertion, with no normalisation in between.
TEST(DockPaneTree, InsertIntoAGroup) {
  struct Case {
    const char* name;
    PaneNode group;
    // Empty means append, which is a different request from index 0.
    std::optional<size_t> index;
    bool activate;
    const char* expected;
  };
  // Without activation the active panel must stay the same, so its index moves when the new tab
  // lands at or before it. In t(1,2,3;1) panel 2 is active; inserting 9 at index 1 pushes panel 2
  // to index 2, giving t(1,9,2,3;2). An insertion after the active tab leaves the index alone. The
  // empty group is the exception: it has no active panel to follow, so the index stays 0 and the
  // new tab becomes the active one.
  const Case cases[] = {
      {"an index past the tab count appends", T({1, 2}, 0), 7, false, "t(1,2,9;0)"},
      {"no index appends; activation makes it active", T({1, 2}, 1), std::nullopt, true, "t(1,2,9;2)"},
      {"at the active tab without activation: the same panel stays active", T({1, 2, 3}, 1), 1, false, "t(1,9,2,3;2)"},
      {"before the active tab without activation", T({1, 2, 3}, 2), 0, false, "t(9,1,2,3;3)"},
      {"after the active tab", T({1, 2, 3}, 0), 2, false, "t(1,2,9,3;0)"},
      {"at the end, exactly the tab count", T({1, 2, 3}, 2), 3, false, "t(1,2,3,9;2)"},
      {"into an empty group without activation the index stays 0", T({}, 0), 0, false, "t(9;0)"},
      {"with activation at a position", T({1, 2, 3}, 0), 1, true, "t(1,9,2,3;1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaneTree tree = dock(c.group);
    // The target id is read from the finished tree, because the group under test is its root.
    EXPECT_TRUE(tree.apply_insert(kNew, InsertTarget::tabs(tree.root.id, c.index, c.activate)));
    EXPECT_EQ(shape(tree.root), c.expected);
  }
}

// A refused insertion returns false and must leave no trace, so the shape is taken first and
// compared after all three attempts. The refusals are a split addressed as a group, and an unknown
// id for each kind of target.
TEST(DockPaneTree, InsertionsThatFindNoPlaceChangeNothing) {
  PaneTree tree = centre(H({{T({1}), 300}, {T({2}), std::nullopt}}));
  const std::string before = shape(tree.root);
  EXPECT_FALSE(tree.apply_insert(kNew, InsertTarget::tabs(tree.root.id)));  // a split is no group
  EXPECT_FALSE(tree.apply_insert(kNew, InsertTarget::tabs(kMissing, 0, true)));
  EXPECT_FALSE(tree.apply_insert(kNew, InsertTarget::split(kMissing, DropZone::Right, 50)));
  EXPECT_EQ(shape(tree.root), before);
}

// Inserting beside a node has two outcomes. If the parent split runs along the zone's axis, the
// new group becomes a sibling. Otherwise the target is wrapped, where it stood, in a new split of
// the zone's axis. Left and Top put the new group before the target, Right and Bottom after it.
TEST(DockPaneTree, InsertBesideANode) {
  struct Case {
    const char* name;
    // A function rather than a stored tree, so that the target can be looked up by id in the very
    // tree that is edited.
    std::function<PaneTree()> make;
    // Resolved after make has run, since node ids are not known when the table is written.
    std::function<NodeId(const PaneTree&)> target;
    DropZone zone;
    std::optional<float> size;
    // The shape straight after the insertion. It may still hold leftovers, such as the empty root
    // split h() wrapped beside the new group.
    const char* inserted;
    // The shape after normalize_reporting. It equals the inserted shape wherever the insertion
    // left nothing to tidy.
    const char* normalised;
  };
  auto root = [](const PaneTree& t) { return t.root.id; };
  auto panel = [](uint64_t p) { return [p](const PaneTree& t) { return group_of(t, p); }; };
  // One slot of 600 and one without a size, so the cases can show both how a known size is shared
  // and that an unknown one stays unknown.
  auto pair = [] { return centre(H({{T({1}), 600}, {T({2}), std::nullopt}})); };
  // Without a given size, a sibling takes half of the target's slot: 600 becomes 300 and 300. With
  // a given size of 120 the target keeps its 600 and only the new entry gets 120. When the target
  // is wrapped, the new split inherits the 600 slot and the target's own entry inside it starts
  // without a size.
  const Case cases[] = {
      {"an empty centre: wrapped, then the empty root goes and the root split stays",
       [] { return PaneTree::empty(false); }, root, DropZone::Right, std::nullopt, "h(h():_,t(9;0):_)", "h(t(9;0):_)"},
      {"a new dock: its first group becomes the root", [] { return PaneTree::empty(true); }, root, DropZone::Right,
       std::nullopt, "h(h():_,t(9;0):_)", "t(9;0)"},
      {"right of a 600 px slot in a side-by-side split: halved", pair, panel(1), DropZone::Right, std::nullopt,
       "h(t(1;0):300.0,t(9;0):300.0,t(2;0):_)", "h(t(1;0):300.0,t(9;0):300.0,t(2;0):_)"},
      {"left puts it before", pair, panel(1), DropZone::Left, std::nullopt, "h(t(9;0):300.0,t(1;0):300.0,t(2;0):_)",
       "h(t(9;0):300.0,t(1;0):300.0,t(2;0):_)"},
      {"beside an empty slot both sizes stay empty", pair, panel(2), DropZone::Right, std::nullopt,
       "h(t(1;0):600.0,t(2;0):_,t(9;0):_)", "h(t(1;0):600.0,t(2;0):_,t(9;0):_)"},
      {"a given size sets only the new entry", pair, panel(1), DropZone::Right, 120,
       "h(t(1;0):600.0,t(9;0):120.0,t(2;0):_)", "h(t(1;0):600.0,t(9;0):120.0,t(2;0):_)"},
      {"below, across the parent's axis: the target is wrapped where it stood", pair, panel(1), DropZone::Bottom,
       std::nullopt, "h(v(t(1;0):_,t(9;0):_):600.0,t(2;0):_)", "h(v(t(1;0):_,t(9;0):_):600.0,t(2;0):_)"},
      {"above with a size: before the target, sized", pair, panel(2), DropZone::Top, 50,
       "h(t(1;0):600.0,v(t(9;0):50.0,t(2;0):_):_)", "h(t(1;0):600.0,v(t(9;0):50.0,t(2;0):_):_)"},
      {"a dock whose root is a group: the root is wrapped", [] { return dock(T({1})); }, root, DropZone::Right,
       std::nullopt, "h(t(1;0):_,t(9;0):_)", "h(t(1;0):_,t(9;0):_)"},
      {"beside a split in a split of the same axis: a sibling", [] {
         // The target is the inner vertical split, not one of its groups. Its parent is horizontal
         // like the Right zone, so the whole split keeps its shape and only its slot is shared:
         // 400 becomes 200 and 200.
         return centre(H({{V({{T({1}), std::nullopt}, {T({2}), std::nullopt}}), 400}, {T({3}), std::nullopt}}));
       },
       [](const PaneTree& t) { return node_at(t, {0}); }, DropZone::Right, std::nullopt,
       "h(v(t(1;0):_,t(2;0):_):200.0,t(9;0):200.0,t(3;0):_)", "h(v(t(1;0):_,t(2;0):_):200.0,t(9;0):200.0,t(3;0):_)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaneTree tree = c.make();
    NodeId target = c.target(tree);
    // An assertion, because the shapes compared below mean nothing if the insertion was refused.
    ASSERT_TRUE(tree.apply_insert(kNew, InsertTarget::split(target, c.zone, c.size)));
    EXPECT_EQ(shape(tree.root), c.inserted);
    // The target keeps its id wherever it now stands.
    EXPECT_TRUE(tree.find_node(target));
    // Normalisation is a separate step that the caller runs after apply_insert, which is why both
    // shapes can be checked.
    tree.normalize_reporting();
    EXPECT_EQ(shape(tree.root), c.normalised);
    // A second pass must report no change, which shows that the first one reached a fixed point.
    EXPECT_FALSE(tree.normalize_reporting());
  }
}

// Detaching only removes the panel and adjusts the active index. Emptied groups, single-child
// splits and an index past the end remain until normalisation, so each case checks both stages.
TEST(DockPaneTree, DetachAndNormalise) {
  struct Case {
    const char* name;
    std::function<PaneTree()> make;
    uint64_t panel;
    const char* detached;  // before normalisation
    const char* normalised;
  };
  // Removing a tab before the active one lowers the index: in t(1,2,3;2) panel 3 is active, and
  // without panel 1 it sits at index 1. Removing the active tab keeps the index, so the next tab
  // moves into it. If there is no next tab the index points past the end, as in t(1,2;2), and
  // normalisation clamps it to 1.
  const Case cases[] = {
      {"the active last tab: the index lies past the end until the clamp", [] { return dock(T({1, 2, 3}, 2)); }, 3,
       "t(1,2;2)", "t(1,2;1)"},
      {"a tab before the active one: the same panel stays active", [] { return dock(T({1, 2, 3}, 2)); }, 1,
       "t(2,3;1)", "t(2,3;1)"},
      {"a tab after the active one", [] { return dock(T({1, 2, 3}, 0)); }, 3, "t(1,2;0)", "t(1,2;0)"},
      {"the active middle tab: the next one becomes active", [] { return dock(T({1, 2, 3}, 1)); }, 2, "t(1,3;1)",
       "t(1,3;1)"},
      {"the only panel of a group in a split: the group and its size go",
       [] { return centre(H({{T({1}), 100}, {T({2}), 200}, {T({3}), 300}})); }, 2,
       "h(t(1;0):100.0,t(;0):200.0,t(3;0):300.0)", "h(t(1;0):100.0,t(3;0):300.0)"},
      {"a split below the root left with one child gives way to it",
       [] { return centre(H({{V({{T({1}), 50}, {T({2}), 70}}), 100}, {T({3}), 300}})); }, 2,
       "h(v(t(1;0):50.0,t(;0):70.0):100.0,t(3;0):300.0)", "h(t(1;0):100.0,t(3;0):300.0)"},
      {"a dock's root left with one child collapses into it",
       [] { return dock(H({{T({1}), 100}, {T({2}), std::nullopt}})); }, 2, "h(t(1;0):100.0,t(;0):_)", "t(1;0)"},
      {"the centre's root keeps its single child",
       [] { return centre(H({{T({1}), 100}, {T({2}), std::nullopt}})); }, 2, "h(t(1;0):100.0,t(;0):_)",
       "h(t(1;0):100.0)"},
      {"the only panel of a dock whose root is its group: an empty group stays as root", [] { return dock(T({1})); },
       1, "t(;0)", "t(;0)"},
      {"a lifted grandchild along the parent's axis is merged in the same pass, scaled to its slot",
       [] {
         // Once panel 1 is gone, the vertical split holds only the inner horizontal one, which is
         // lifted into the 200 slot. It now lies in a split of its own axis and is spliced into
         // it. Its sizes 100 and 300 add up to 400, so they are scaled by 200/400 to 50 and 150.
         return centre(H({{V({{T({1}), std::nullopt}, {H({{T({2}), 100}, {T({3}), 300}}), std::nullopt}}), 200},
                          {T({4}), std::nullopt}}));
       },
       1, "h(v(t(;0):_,h(t(2;0):100.0,t(3;0):300.0):_):200.0,t(4;0):_)", "h(t(2;0):50.0,t(3;0):150.0,t(4;0):_)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaneTree tree = c.make();
    // True means the panel was found. The tree may need normalising from here on.
    ASSERT_TRUE(tree.detach_panel(PanelId{c.panel}));
    EXPECT_EQ(shape(tree.root), c.detached);
    tree.normalize_reporting();
    EXPECT_EQ(shape(tree.root), c.normalised);
    EXPECT_FALSE(tree.normalize_reporting());
  }

  // A panel that is in no group makes detach_panel return false, and the tabs and the active index
  // stay as they were.
  PaneTree tree = dock(T({1, 2}));
  EXPECT_FALSE(tree.detach_panel(PanelId{5}));
  EXPECT_EQ(shape(tree.root), "t(1,2;0)");
}

// Here the trees are built untidy by hand and no edit comes first, so each rule is seen on its
// own, including states such as an active index of 5 in a group of two.
TEST(DockPaneTree, NormalisationRules) {
  struct Case {
    const char* name;
    PaneTree tree;
    const char* expected;
  };
  std::optional<float> none;
  // Splicing scales the inner sizes only if all of them and the slot are known and their sum is
  // not 0; otherwise they move up unchanged. Three levels: 10 and 30 fill their slot of 40
  // exactly, then 10, 30 and 60 add up to 100 in a slot of 50, so they become 5, 15 and 30.
  Case cases[] = {
      {"same axis, 100 and 300 in a 200 px slot: 50 and 150",
       centre(H({{H({{T({1}), 100}, {T({2}), 300}}), 200}, {T({3}), none}})), "h(t(1;0):50.0,t(2;0):150.0,t(3;0):_)"},
      {"an inner size unknown: spliced unchanged", centre(H({{H({{T({1}), 100}, {T({2}), none}}), 200}, {T({3}), none}})),
       "h(t(1;0):100.0,t(2;0):_,t(3;0):_)"},
      {"the slot unknown: spliced unchanged", centre(H({{H({{T({1}), 100}, {T({2}), 300}}), none}, {T({3}), none}})),
       "h(t(1;0):100.0,t(2;0):300.0,t(3;0):_)"},
      {"inner sizes summing to 0: spliced unchanged", centre(H({{H({{T({1}), 0}, {T({2}), 0}}), 200}, {T({3}), none}})),
       "h(t(1;0):0.0,t(2;0):0.0,t(3;0):_)"},
      {"three levels of one axis, scaled twice",
       centre(H({{H({{H({{T({1}), 10}, {T({2}), 30}}), 40}, {T({3}), 60}}), 50}, {T({4}), none}})),
       "h(t(1;0):5.0,t(2;0):15.0,t(3;0):30.0,t(4;0):_)"},
      {"a split of the other axis stays", centre(H({{V({{T({1}), none}, {T({2}), none}}), 200}, {T({3}), none}})),
       "h(v(t(1;0):_,t(2;0):_):200.0,t(3;0):_)"},
      {"empty groups and splits below the root go with their sizes",
       centre(H({{H({}), 10}, {T({1}), 20}, {T({}), 30}, {T({2}), 40}})), "h(t(1;0):20.0,t(2;0):40.0)"},
      {"an active index past the end is clamped", dock(T({1, 2}, 5)), "t(1,2;1)"},
      {"an empty root group clamps to 0", dock(T({}, 3)), "t(;0)"},
      {"an empty root split stays", dock(H({})), "h()"},
      {"a dock root of one split of one group collapses twice", dock(H({{V({{T({1}), 5}}), 7}})), "t(1;0)"},
  };
  // A mutable reference, since normalisation edits the case's own tree in place.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.tree.normalize_reporting();
    EXPECT_EQ(shape(c.tree.root), c.expected);
    EXPECT_FALSE(c.tree.normalize_reporting());
  }

  // Lifting and merging keep the ids of the nodes that stay.
  PaneTree tree = centre(H({{V({{T({1}), none}}), 100}, {T({2}), none}}));
  // Both ids are noted before normalising, to be compared with the nodes found at the same places
  // in the result.
  NodeId root = tree.root.id;
  NodeId lifted = group_of(tree, 1);
  EXPECT_TRUE(tree.normalize_reporting());
  EXPECT_EQ(tree.root.id, root);
  // The vertical split held one group, so the group took its place as the root's first child and
  // brought its own id along.
  EXPECT_EQ(node_at(tree, {0}), lifted);
}

// Both setters normalise before they return, and the result says whether the tree changed at all,
// not whether the node was found. On a tidy tree a refused edit therefore returns false.
TEST(DockPaneTree, SetActiveAndSetSizes) {
  PaneTree tree = centre(H({{T({1, 2, 3}), 100}, {T({4}), std::nullopt}}));
  NodeId group = group_of(tree, 1);
  NodeId split = tree.root.id;

  EXPECT_TRUE(tree.set_active(group, 2));
  EXPECT_FALSE(tree.set_active(group, 2));  // the same index on a normalised tree
  // Stored unchecked, then clamped in the same call: still reported.
  EXPECT_TRUE(tree.set_active(group, 7));
  // Index 7 was clamped to 2, the last of three tabs, which was already the active one.
  EXPECT_EQ(shape(tree.root), "h(t(1,2,3;2):100.0,t(4;0):_)");
  EXPECT_FALSE(tree.set_active(split, 1));  // a split has no active tab
  EXPECT_FALSE(tree.set_active(kMissing, 1));

  EXPECT_TRUE(tree.set_sizes(split, {250, 250}));
  EXPECT_FALSE(tree.set_sizes(split, {250, 250}));  // equal values: only normalisation speaks
  EXPECT_FALSE(tree.set_sizes(split, {1, 2, 3}));    // wrong length: dropped
  EXPECT_FALSE(tree.set_sizes(group, {1}));          // a group has no sizes
  EXPECT_FALSE(tree.set_sizes(kMissing, {1, 2}));
  // Clearing a known size counts as a change, so an empty entry replaces the stored 250.
  EXPECT_TRUE(tree.set_sizes(split, {std::nullopt, 250}));
  EXPECT_EQ(shape(tree.root), "h(t(1,2,3;2):_,t(4;0):250.0)");

  // Both report what their own normalisation changed, even when the edit itself did nothing.
  PaneTree untidy = centre(H({{T({1}), std::nullopt}, {T({}), std::nullopt}}));
  // No node has this id, yet the result is true because the empty group below the root was removed
  // on the way.
  EXPECT_TRUE(untidy.set_active(kMissing, 0));
  EXPECT_EQ(shape(untidy.root), "h(t(1;0):_)");
  // A second untidy tree is needed, as set_active has already tidied the first.
  PaneTree untidy_sizes = centre(H({{T({1}), std::nullopt}, {T({}), std::nullopt}}));
  EXPECT_TRUE(untidy_sizes.set_sizes(kMissing, {}));
}

// Measured lengths arrive in a map from split id to one length per child. Each positive length
// replaces the stored size, even an empty one, provided the list is as long as the split has
// children.
TEST(DockPaneTree, AdoptMeasuredSizes) {
  PaneTree tree = centre(H({{T({1}), 100},
                            {V({{T({2}), 10}, {T({3}), std::nullopt}}), std::nullopt},
                            {T({4}), std::nullopt}}));
  NodeId inner = node_at(tree, {1});
  MeasuredSizes measured;
  // A zero or negative measurement keeps the old entry; lists of another length are ignored.
  measured[tree.root.id] = {150, 0, -3};
  measured[inner] = {40, 60};
  // This id belongs to a group, which has no sizes, so the entry has no effect.
  measured[group_of(tree, 4)] = {1};
  tree.adopt_measured_sizes(measured);
  EXPECT_EQ(shape(tree.root), "h(t(1;0):150.0,v(t(2;0):40.0,t(3;0):60.0):_,t(4;0):_)");

  measured.clear();
  // Two lengths for three children, and below none for two: both lists are dropped whole instead
  // of being applied in part.
  measured[tree.root.id] = {1, 2};
  measured[inner] = {};
  tree.adopt_measured_sizes(measured);
  EXPECT_EQ(shape(tree.root), "h(t(1;0):150.0,v(t(2;0):40.0,t(3;0):60.0):_,t(4;0):_)");
}

TEST(DockPaneTree, LookupsAndWalk) {
  // Twelve levels of alternating splits: deeper than the path's inline room.
  PaneNode node = T({100});
  // Every round puts the tree so far in as the second child of a new split, so panel 100 ends up
  // twelve levels down and each step of its path is index 1.
  for (int level = 0; level < 12; ++level) {
    // The siblings are panels 1 to 12, which keeps panel 100 unique for group_of.
    PaneNode sibling = T({static_cast<uint64_t>(level + 1)});
    // Even levels are vertical and odd ones horizontal, so no split lies directly in one of the
    // same axis.
    node = (level % 2 ? H : V)({{std::move(sibling), std::nullopt}, {std::move(node), std::nullopt}});
  }
  PaneTree tree = centre(std::move(node));
  NodeId deepest = group_of(tree, 100);
  std::optional<dedo_rive::dock::layout::NodePath> path = tree.path_of_node(deepest);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->size(), 12u);
  for (size_t index : *path) EXPECT_EQ(index, 1u);
  ASSERT_TRUE(tree.find_node(deepest));
  EXPECT_EQ(tree.find_node(deepest)->id, deepest);
  // The root's path exists but has no steps, whereas an unknown id gives no path at all.
  EXPECT_TRUE(tree.path_of_node(tree.root.id)->empty());
  EXPECT_FALSE(tree.path_of_node(kMissing));
  EXPECT_EQ(tree.find_node(kMissing), nullptr);

  // Pre-order: a node, then each child subtree in order.
  PaneTree small = centre(H({{V({{T({1}), std::nullopt}, {T({2}), std::nullopt}}), std::nullopt}, {T({3}), std::nullopt}}));
  std::vector<NodeId> order;
  small.root.walk([&](const PaneNode& n) { order.push_back(n.id); });
  EXPECT_EQ(order, (std::vector<NodeId>{small.root.id, node_at(small, {0}), node_at(small, {0, 0}),
                                        node_at(small, {0, 1}), node_at(small, {1})}));
}

// Normalisation relies on one size per child. If that does not hold it stops with a fatal error
// instead of pairing children with the wrong sizes.
TEST(DockPaneTree, BrokenTreesStopWithTheirMessage) {
  PaneTree tree = centre(H({{T({1}), std::nullopt}}));
  // One child now faces an empty size list.
  tree.root.as_split()->sizes.clear();
  // Caught by hand because the message is checked too, not just the type of the exception.
  try {
    tree.normalize_reporting();
    ADD_FAILURE() << "a split with fewer sizes than children was normalised";
  } catch (const zoda::FatalError& e) {
    EXPECT_EQ(e.message, "internal error: a split's sizes do not match its children");
  }
}

// ---- random edits

// The first broken invariant, or nothing.
std::string check_invariants(const PaneTree& tree, const std::set<uint64_t>& panels) {
  // Filled during the walk and compared with the expected set at the end, which finds panels that
  // were lost or that should be gone.
  std::set<uint64_t> seen_panels;
  std::set<NodeId> seen_ids;
  std::string problem;
  // A std::function, so that the lambda can call itself for the children.
  std::function<void(const PaneNode&, bool)> check = [&](const PaneNode& node, bool is_root) {
    // Once something is wrong the remaining nodes are skipped, so a later node does not replace
    // the problem already found.
    if (!problem.empty()) return;
    if (!seen_ids.insert(node.id).second) problem = "a node id twice";
    if (const Tabs* group = node.as_tabs()) {
      if (group->panels.empty() && !is_root) problem = "an empty group below the root";
      // For an empty group the only valid active index is 0, the same value normalisation clamps
      // to.
      size_t last = group->panels.empty() ? 0 : group->panels.size() - 1;
      if (group->active_ix > last) problem = "active_ix out of range";
      for (PanelId p : group->panels)
        if (!seen_panels.insert(static_cast<uint64_t>(p)).second) problem = "a panel twice";
      return;
    }
    const Split& split = *node.as_split();
    if (split.sizes.size() != split.children.size()) problem = "sizes and children differ in length";
    if (!is_root && split.children.size() < 2) problem = "an empty or single-child split below the root";
    for (const PaneNode& child : split.children) {
      if (const Split* inner = child.as_split(); inner && inner->axis == split.axis) problem = "same-axis nesting";
      check(child, false);
    }
  };
  // The root is exempt from the rules against empty groups and short splits; what applies to it
  // instead is checked after the walk.
  check(tree.root, true);
  if (!problem.empty()) return problem;
  if (seen_panels != panels) return "the panels differ from those inserted and not detached";
  const Split* root = tree.root.as_split();
  // Only a count of exactly one is a problem, since a dock's root split may be empty, as a new
  // dock's is.
  if (tree.allow_root_collapse && root && root->children.size() == 1) return "a dock root with one child";
  if (!tree.allow_root_collapse && !root) return "a centre root that is no split";
  return {};
}

// Applies random edits and keeps a plain set of the panels that should be in the tree. After every
// step the tree must satisfy check_invariants against that set, and one more normalisation must
// find nothing to do.
void random_edits(PaneTree tree, uint32_t seed, int steps) {
  std::mt19937 rng(seed);
  // A number from 0 to n - 1, or 0 for n = 0, where the modulo would divide by zero.
  auto below = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
  // One size in five is missing, one is 0 and one is 0 or negative; the others run from 0 to
  // 999.99. Odd sizes must not upset the structure of the tree.
  auto random_size = [&]() -> std::optional<float> {
    switch (rng() % 5) {
      case 0: return std::nullopt;
      case 1: return 0.0f;
      case 2: return -static_cast<float>(rng() % 100);
      default: return static_cast<float>(rng() % 100000) / 100.0f;
    }
  };
  std::set<uint64_t> panels;
  // Counts up and is not reused, so a new panel cannot collide with one that was detached earlier.
  uint64_t next_panel = 1;
  for (int step = 0; step < steps; ++step) {
    // Collected anew in every step, because normalisation may have removed nodes whose ids were
    // seen before.
    std::vector<NodeId> groups, splits, nodes;
    tree.root.walk([&](const PaneNode& n) {
      nodes.push_back(n.id);
      (n.as_tabs() ? groups : splits).push_back(n.id);
    });
    // Inserts dominate while the tree is small, detaches once it holds many panels.
    size_t op = below(6);
    // The two limits cannot undo each other: below 8 panels a detach becomes an insertion, above
    // 40 an insertion becomes a detach.
    if (op == 2 && panels.size() < 8) op = 0;
    if ((op == 0 || op == 1) && panels.size() > 40) op = 2;
    switch (op) {
      case 0:
        // With no group to insert into, or on half of the draws, control falls through to an
        // insertion beside a node, which works for any node including an empty root.
        if (!groups.empty() && rng() % 2) {
          // Up to 11, often past the tab count, so appending by a large index is exercised as
          // well.
          size_t index = below(12);
          bool inserted = tree.apply_insert(
              PanelId{next_panel}, InsertTarget::tabs(groups[below(groups.size())],
                                                      rng() % 3 ? std::optional<size_t>(index) : std::nullopt,
                                                      rng() % 2));
          ASSERT_TRUE(inserted);
          panels.insert(next_panel++);
          tree.normalize_reporting();
          break;
        }
        [[fallthrough]];
      case 1: {
        auto zone = static_cast<DropZone>(below(4));
        // The list holds at least the root, so there is a target to choose even in an empty tree.
        ASSERT_TRUE(tree.apply_insert(PanelId{next_panel}, InsertTarget::split(nodes[below(nodes.size())], zone, random_size())));
        panels.insert(next_panel++);
        tree.normalize_reporting();
        break;
      }
      case 2: {
        if (panels.empty() || rng() % 10 == 0) {
          // Ids are handed out in order, so the one after next_panel has not been used yet and
          // must not be found.
          EXPECT_FALSE(tree.detach_panel(PanelId{next_panel + 1}));
          break;
        }
        auto it = panels.begin();
        // A set has no random access, so the iterator is stepped to the chosen panel.
        std::advance(it, below(panels.size()));
        ASSERT_TRUE(tree.detach_panel(PanelId{*it}));
        panels.erase(it);
        tree.normalize_reporting();
        break;
      }
      case 3:
        // The index may lie past the end and the id may be missing. The result is ignored, since
        // either answer can be right here.
        tree.set_active(groups.empty() ? kMissing : groups[below(groups.size())], below(8));
        break;
      case 4: {
        if (splits.empty()) break;
        NodeId id = splits[below(splits.size())];
        size_t count = tree.find_node(id)->as_split()->children.size();
        // Three lists in four have the right length; the rest have 0 to count + 1 entries, most of
        // which set_sizes must drop.
        std::vector<std::optional<float>> sizes(rng() % 4 ? count : below(count + 2));
        for (auto& s : sizes) s = random_size();
        tree.set_sizes(id, std::move(sizes));
        break;
      }
      default: {
        MeasuredSizes measured;
        for (NodeId id : splits) {
          size_t count = tree.find_node(id)->as_split()->children.size();
          std::vector<float> lengths(rng() % 4 ? count : below(count + 2));
          // From -100 to 899. The cast to int comes before the subtraction, which would wrap
          // around in the generator's unsigned type.
          for (float& l : lengths) l = static_cast<float>(static_cast<int>(rng() % 1000) - 100);
          measured[id] = std::move(lengths);
        }
        tree.adopt_measured_sizes(measured);
        break;
      }
    }
    std::string problem = check_invariants(tree, panels);
    ASSERT_EQ(problem, "") << "after step " << step << " (operation " << op << "): " << shape(tree.root);
    // This also covers the edits that are not followed by an explicit normalisation above: they
    // too must leave the tree in its final form.
    ASSERT_FALSE(tree.normalize_reporting()) << "a second normalisation changed step " << step;
  }
}

TEST(DockPaneTree, RandomEditsKeepTheTreeCanonical) {
  {
    // The label lasts until the end of its block, so failures in the dock run are not reported
    // under this one.
    SCOPED_TRACE("centre");
    random_edits(PaneTree::empty(false), 82, 10000);
  }
  {
    SCOPED_TRACE("dock");
    random_edits(PaneTree::empty(true), 1082, 10000);
  }
}

}  // namespace
}  // namespace kit_dock_pane_tree_test
