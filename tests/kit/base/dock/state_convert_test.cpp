// Between pane trees and saved states, against panels that dump exactly the state they were
// built from: the worked layout loaded and saved again, what each kind of record builds, and
// what each kind of node saves.
#include "kit/base/dock/state_convert.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "kit/base/dock/layout/pane_tree.h"
#include "tests/kit/base/dock/fake_panels.h"
#include "tests/kit/base/dock/tree_shapes.h"
#include "tests/kit/base/dock/worked_example.h"

namespace kit_dock_state_convert_test {
namespace {

using dedo_rive::dock::DockAreaState;
using dedo_rive::dock::PaneNode;
using dedo_rive::dock::PaneTree;
using dedo_rive::dock::PanelId;
using dedo_rive::dock::PanelInfo;
using dedo_rive::dock::PanelState;
using dedo_rive::dock::layout::Axis;
using dedo_rive::dock::state::parse_dock_area_state;
using dedo_rive::dock::state::read_panel_state;
using dedo_rive::dock::state::to_json;
using dedo_rive::dock::state_convert::build_node;
using dedo_rive::dock::state_convert::node_to_state;
using dock_fake::FakePanels;
using dock_fake::load_and_save;
using dock_shapes::H;
using dock_shapes::shape;
using dock_shapes::T;
using dock_shapes::V;

// Takes each case through the JSON reader, so a case is written as the text of a saved record. A
// record the reader refuses is reported with the reader's own message and replaced by a default
// PanelState, and since the check is an EXPECT the caller's loop still goes on to its other cases.
PanelState panel_state(std::string_view json) {
  auto parsed = support::json::parse(json);
  EXPECT_TRUE(parsed) << json;
  auto state = read_panel_state(*parsed);
  EXPECT_TRUE(state) << state.error().to_string();
  return state ? *state : PanelState();
}

// Flattens what the fake was asked to build into names, in the order it lists them. A test can
// then see which records reached the builder and, just as important, which were passed over.
std::vector<std::string> names(const FakePanels& panels) {
  std::vector<std::string> out;
  for (const PanelState& s : panels.built()) out.push_back(s.panel_name);
  return out;
}

TEST(DockStateConvert, TheWorkedLayoutLoadsAndSavesTheSameText) {
  auto state = parse_dock_area_state(dock_example::kSpaced);
  ASSERT_TRUE(state);
  FakePanels panels;
  std::vector<PaneTree> trees;
  // One FakePanels serves both trees, so the ids run on from one to the next: the centre takes
  // 1000 to 1002 and the dock's panel gets 1003.
  DockAreaState saved = load_and_save(*state, panels, &trees);
  std::vector<std::string> shapes;
  for (const PaneTree& tree : trees) shapes.push_back(shape(tree.root));
  // In these shapes h is a split with axis 0 and v one with any other axis, t(ids;active) is a tab
  // group, and the part after a colon is the child's size, with _ where none is fixed. The second
  // child's saved size of 0 therefore shows as _ here and must come back as 0.0 in the text below.
  EXPECT_EQ(shapes, (std::vector<std::string>{"h(t(1000,1001;1):640.0,t(1002;0):_)", "t(1003;0)"}));
  EXPECT_EQ(names(panels), (std::vector<std::string>{"editor", "editor", "preview", "files"}));
  EXPECT_EQ(to_json(saved), dock_example::kCompact);
}

TEST(DockStateConvert, PanelsNobodyRebuildsWriteBackExactlyWhatTheyWereBuiltFrom) {
  // Payload keys out of order and repeated, a leaf with children of its own, a split among a
  // group's tabs: each panel's state comes back unchanged.
  const std::string text =
      R"({"version":null,"center":{"panel_name":"StackPanel","children":[{"panel_name":"TabPanel","children":[)"
      R"({"panel_name":"notes","children":[{"panel_name":"inner","children":[],"info":{"panel":1}}],)"
      R"("info":{"panel":{"z":1,"a":{"y":[2,{"k":null}],"b":3.25},"z":2}}},)"
      R"({"panel_name":"StackPanel","children":[{"panel_name":"TabPanel","children":[],"info":{"tabs":)"
      R"({"active_index":0}}}],"info":{"stack":{"sizes":[0.0],"axis":1}}}],"info":{"tabs":{"active_index":1}}},)"
      R"({"panel_name":"TabPanel","children":[{"panel_name":"term","children":[],"info":{"panel":"\u0001"}}],)"
      R"("info":{"tabs":{"active_index":0}}}],"info":{"stack":{"sizes":[0.0,123.5],"axis":1}}}})";
  // The text above has to be in the writer's own form already (no spaces, fields in its order,
  // floats such as 0.0 with a point), because it is compared character by character after the
  // round trip.
  auto state = parse_dock_area_state(text);
  ASSERT_TRUE(state) << state.error().to_string();
  FakePanels panels;
  EXPECT_EQ(to_json(load_and_save(*state, panels)), text);
  // Three requests for five panel-like records: "inner" is a child of a leaf and is not read, and
  // the split among the tabs goes to the builder whole, as one panel named "StackPanel", so the
  // group inside it is not built separately.
  EXPECT_EQ(names(panels), (std::vector<std::string>{"notes", "StackPanel", "term"}));
}

TEST(DockStateConvert, WhatEachRecordBuilds) {
  struct Case {
    const char* name;
    const char* state;
    // The expected shape() text; ids follow build order from 1000, so it also shows which request
    // ended up in which tab.
    const char* built;
    std::vector<std::string> asked;  // the names the builder was asked to build, in order
  };
  // Whether a "TabPanel" record has its children read depends on its info: with tabs they are,
  // with a panel payload the record becomes an empty group and its child x is not asked for. In
  // the flattening case a, the nested b and c, then d become tabs 1000 to 1003, and the inner
  // groups' own active indexes are dropped in favour of the outer 9.
  const Case cases[] = {
      {"sizes 0, -5 and 300: only the positive one is fixed",
       R"({"panel_name":"StackPanel","children":[{"panel_name":"a","children":[],"info":{"panel":null}},)"
       R"({"panel_name":"b","children":[],"info":{"panel":null}},{"panel_name":"c","children":[],"info":{"panel":null}}],)"
       R"("info":{"stack":{"sizes":[0.0,-5.0,300.0],"axis":0}}})",
       "h(t(1000;0):_,t(1001;0):_,t(1002;0):300.0)", {"a", "b", "c"}},
      {"no sizes: none fixed; axis 1 stacks",
       R"({"panel_name":"StackPanel","children":[{"panel_name":"a","children":[],"info":{"panel":null}},)"
       R"({"panel_name":"b","children":[],"info":{"panel":null}}],"info":{"stack":{"sizes":[],"axis":1}}})",
       "v(t(1000;0):_,t(1001;0):_)", {"a", "b"}},
      {"surplus sizes are ignored; any axis but 0 stacks",
       R"({"panel_name":"StackPanel","children":[{"panel_name":"a","children":[],"info":{"panel":null}}],)"
       R"("info":{"stack":{"sizes":[10,20,30],"axis":7}}})",
       "v(t(1000;0):10.0)", {"a"}},
      {"nested groups flatten into one, in document order; the active index as stored",
       R"({"panel_name":"TabPanel","children":[{"panel_name":"a","children":[],"info":{"panel":null}},)"
       R"({"panel_name":"TabPanel","children":[{"panel_name":"b","children":[],"info":{"panel":null}},)"
       R"({"panel_name":"TabPanel","children":[{"panel_name":"c","children":[],"info":{"panel":null}}],)"
       R"("info":{"tabs":{"active_index":0}}}],"info":{"tabs":{"active_index":0}}},)"
       R"({"panel_name":"d","children":[],"info":{"panel":null}}],"info":{"tabs":{"active_index":9}}})",
       "t(1000,1001,1002,1003;9)", {"a", "b", "c", "d"}},
      {"an empty \"TabPanel\" panel among tabs adds nothing; a split among them is one panel",
       R"({"panel_name":"TabPanel","children":[{"panel_name":"TabPanel","children":[],"info":{"panel":null}},)"
       R"({"panel_name":"StackPanel","children":[{"panel_name":"x","children":[],"info":{"panel":null}}],)"
       R"("info":{"stack":{"sizes":[],"axis":0}}}],"info":{"tabs":{"active_index":0}}})",
       "t(1000;0)", {"StackPanel"}},
      {"a \"TabPanel\" leaf is an empty group",
       R"({"panel_name":"TabPanel","children":[{"panel_name":"x","children":[],"info":{"panel":null}}],"info":{"panel":{"a":1}}})",
       "t(;0)", {}},
      {"a bare panel is wrapped in a group; its children are not read",
       R"({"panel_name":"leaf","children":[{"panel_name":"x","children":[],"info":{"panel":null}}],"info":{"panel":null}})",
       "t(1000;0)", {"leaf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new source for each case restarts the ids at 1000 and empties the list of requests; with a
    // shared one the expected shapes would depend on the order of the cases.
    FakePanels panels;
    // build_node is called directly, without the tidying that PaneTree::from_state adds. That is
    // why an active index of 9 stays on a group of four tabs here, while the next test sees 4
    // clamped to 0 on a group of one.
    PaneNode node = build_node(panel_state(c.state), panels);
    EXPECT_EQ(shape(node), c.built);
    EXPECT_EQ(names(panels), c.asked);
  }
}

TEST(DockStateConvert, TreesFromStates) {
  struct Case {
    const char* name;
    const char* state;
    // Passed to from_state as its second argument: true for a dock's tree, whose root may be a
    // lone group, false for the centre, whose root is a split in each case below.
    bool dock;
    const char* tree;
  };
  // The same record is loaded both ways. The empty group goes together with its size 60, leaving
  // one child of size 50: the centre keeps the split around it, while a dock puts the child in the
  // split's place, and the 50 goes with the split.
  const char* group_and_empty_leaf =
      R"({"panel_name":"StackPanel","children":[{"panel_name":"a","children":[],"info":{"panel":null}},)"
      R"({"panel_name":"TabPanel","children":[],"info":{"panel":null}}],"info":{"stack":{"sizes":[50,60],"axis":0}}})";
  const char* bare = R"({"panel_name":"a","children":[],"info":{"panel":null}})";
  // Removing empty groups stops at a dock's root, which gives t(;0). As the centre the same group
  // is first put into a split, so it is no longer the root and is removed, which leaves h().
  const char* empty_leaf = R"({"panel_name":"TabPanel","children":[],"info":{"panel":null}})";
  const Case cases[] = {
      {"an empty group leaf in a split goes (centre)", group_and_empty_leaf, false, "h(t(1000;0):50.0)"},
      {"an empty group leaf in a split goes, and the dock root collapses", group_and_empty_leaf, true, "t(1000;0)"},
      {"a bare panel as the centre: a group in a split", bare, false, "h(t(1000;0):_)"},
      {"a bare panel as a dock: its group is the root", bare, true, "t(1000;0)"},
      {"an empty group leaf as a dock root stays", empty_leaf, true, "t(;0)"},
      {"an empty group leaf as the centre goes, the root split stays", empty_leaf, false, "h()"},
      {"an active index past the end is clamped",
       R"({"panel_name":"TabPanel","children":[{"panel_name":"a","children":[],"info":{"panel":null}}],"info":{"tabs":{"active_index":4}}})",
       true, "t(1000;0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePanels panels;
    PaneTree tree = PaneTree::from_state(panel_state(c.state), c.dock, panels);
    EXPECT_EQ(shape(tree.root), c.tree);
    // The choice made at load time stays in the tree as a flag, so it has to match the argument
    // and not the shape the tree happens to have.
    EXPECT_EQ(tree.allow_root_collapse, c.dock);
  }
}

TEST(DockStateConvert, WhatEachNodeSaves) {
  // A fresh centre.
  FakePanels panels;
  // The argument false asks for a centre tree, so even with nothing in it the root is saved as a
  // split, not as a tab group.
  EXPECT_EQ(to_json(node_to_state(PaneTree::empty(false).root, panels)),
            R"({"panel_name":"StackPanel","children":[],"info":{"stack":{"sizes":[],"axis":0}}})");

  // Stacked splits save axis 1, sizes without a value 0.0; panels are asked for their dumps in
  // tab order, and a panel the source does not know saves the default state.
  PanelId a = panels.build(PanelState("a"), PanelInfo{});
  // Built after a but placed before it in the group below, so the saved order can tell tab order
  // from build order.
  PanelId b = panels.build(PanelState("b"), PanelInfo{});
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Three children cover the three kinds of size: fixed (80 and 2.5), absent, and not finite
  // inside the nested split. Id 5 was not handed out by this source, so it stands for a panel the
  // source does not know.
  PaneNode node = V({{T({static_cast<uint64_t>(b), static_cast<uint64_t>(a)}, 1), 80},
                     {T({5}), std::nullopt},
                     {H({{T({}), kNaN}, {T({}), kInf}}), 2.5f}});
  // The outer sizes 80, none and 2.5f become [80.0,0.0,2.5], and the inner NaN and infinity become
  // [0.0,0.0]. The conversion has to replace them, since the JSON writer would turn a float that
  // is not finite into null, and the reader refuses null in sizes.
  EXPECT_EQ(to_json(node_to_state(node, panels)),
            R"({"panel_name":"StackPanel","children":[{"panel_name":"TabPanel","children":[)"
            R"({"panel_name":"b","children":[],"info":{"panel":null}},{"panel_name":"a","children":[],"info":{"panel":null}}],)"
            R"("info":{"tabs":{"active_index":1}}},{"panel_name":"TabPanel","children":[{"panel_name":"","children":[],)"
            R"("info":{"panel":null}}],"info":{"tabs":{"active_index":0}}},{"panel_name":"StackPanel","children":[)"
            R"({"panel_name":"TabPanel","children":[],"info":{"tabs":{"active_index":0}}},{"panel_name":"TabPanel",)"
            R"("children":[],"info":{"tabs":{"active_index":0}}}],"info":{"stack":{"sizes":[0.0,0.0],"axis":0}}}],)"
            R"("info":{"stack":{"sizes":[80.0,0.0,2.5],"axis":1}}})");
}

}  // namespace
}  // namespace kit_dock_state_convert_test
