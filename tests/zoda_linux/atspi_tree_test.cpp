// What the AT-SPI bridge tells clients as a window's tree changes from frame to frame, and how
// roles and properties read in the protocol.
#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "zoda_linux/a11y/roles.h"
#include "zoda_linux/a11y/tree.h"

namespace zoda_linux_atspi_tree_test {

using zoda::accessibility::Node;
using zoda::accessibility::NodeId;
using zoda::accessibility::Role;
using zoda::accessibility::Toggled;
using zoda::accessibility::TreeUpdate;
using zoda_linux::a11y::roles::State;
using zoda_linux::a11y::tree::TreeEvent;
using zoda_linux::a11y::tree::WindowTree;
using Kind = TreeEvent::Kind;

// Only ids are stored here. The child nodes themselves are listed under their own ids in the
// update that carries this node.
Node with_children(Role role, std::vector<NodeId> children) {
  Node node(role);
  node.children = std::move(children);
  return node;
}

// Id 0 is the window in these updates, so leaving out the focus puts it on the window.
TreeUpdate update(std::vector<std::pair<NodeId, Node>> nodes, NodeId focus = 0) {
  TreeUpdate u;
  u.nodes = std::move(nodes);
  u.focus = focus;
  return u;
}

// In an expected state event the second field is the node and the last two are the state and its
// new value. In a child event the fields are the parent, the child and the child's index.
TEST(AtspiWindowTree, ChangesBetweenUpdatesBecomeEventsInOrder) {
  WindowTree tree;
  Node box(Role::CheckBox);
  box.toggled = Toggled::False;
  // The first tree is announced by its focus alone: no ChildAdded is expected for the button or
  // the box, though both are new.
  std::vector<TreeEvent> first =
      tree.apply(update({{1, Node(Role::Button)}, {2, box}, {0, with_children(Role::Window, {1, 2})}}));
  EXPECT_EQ(first, (std::vector<TreeEvent>{{Kind::StateChanged, 0, 0, 0, State::Focused, true}, {Kind::Focus, 0}}));
  EXPECT_EQ(tree.parent(2), NodeId{0});
  // The window's children are {1, 2}, so node 2 is at index 1. The window has no parent and
  // answers -1.
  EXPECT_EQ(tree.index_in_parent(2), 1);
  EXPECT_EQ(tree.index_in_parent(0), -1);

  // The button goes, a list comes, the box is checked and takes the focus.
  box.toggled = Toggled::True;
  // Node 1 is left out of both the node list and the window's children, which is what removes it.
  // Node 2 is sent again because its toggled value changed.
  std::vector<TreeEvent> second =
      tree.apply(update({{2, box}, {3, Node(Role::List)}, {0, with_children(Role::Window, {2, 3})}}, 2));
  // The whole sequence is compared, so order counts: a node's own states, then removals, then
  // additions, then the old focus lost, the new one gained and the Focus event. The removed index
  // is from the old list (1 was at 0 in {1, 2}) and the added one from the new list (3 is at 1 in
  // {2, 3}). Node 2 moves from index 1 to 0 without an event.
  EXPECT_EQ(second, (std::vector<TreeEvent>{
                        {Kind::StateChanged, 2, 0, 0, State::Checked, true},
                        {Kind::ChildRemoved, 0, 1, 0},
                        {Kind::ChildAdded, 0, 3, 1},
                        {Kind::StateChanged, 0, 0, 0, State::Focused, false},
                        {Kind::StateChanged, 2, 0, 0, State::Focused, true},
                        {Kind::Focus, 2},
                    }));
  EXPECT_EQ(tree.node(1), nullptr);
  EXPECT_EQ(tree.focus(), 2u);
  // The same tree again says nothing; a focus on a node that is not there is the window's.
  EXPECT_TRUE(tree.apply(update({{2, box}, {3, Node(Role::List)}, {0, with_children(Role::Window, {2, 3})}}, 2)).empty());
  // This update also drops both children, so other events may come first. The last one alone is
  // checked: id 99 is not in the tree, and the focus falls back to 0.
  EXPECT_EQ(tree.apply(update({{0, Node(Role::Window)}}, 99)).back(), (TreeEvent{Kind::Focus, 0}));
}

TEST(AtspiRoles, RolesAndStatesReadAsTheProtocolNumbersThem) {
  struct Case {
    Role role;
    uint32_t number;
    const char* name;
    // A row that leaves this out expects an empty xml_role. It is filled in where several roles
    // share one protocol role, as RadioGroup and RowGroup share 39, "panel".
    const char* xml_role = "";
  } cases[] = {{Role::Button, 43, "push button"},
               {Role::CheckBox, 7, "check box"},
               {Role::List, 31, "list"},
               {Role::ListItem, 32, "list item"},
               {Role::Label, 29, "label"},
               {Role::Link, 88, "link"},
               {Role::Image, 27, "image"},
               {Role::Window, 23, "frame"},
               {Role::Alert, 2, "alert"},
               {Role::RadioGroup, 39, "panel", "radiogroup"},
               {Role::Navigation, 110, "landmark", "navigation"},
               {Role::Region, 110, "landmark", "region"},
               {Role::RowGroup, 39, "panel", "rowgroup"},
               {Role::ColumnHeader, 10, "column header"},
               {Role::SpinButton, 52, "spin button"},
               {Role::MenuItemCheckBox, 8, "check menu item"},
               {Role::MenuItemRadio, 45, "radio menu item"},
               {Role::ListGrid, 55, "table", "grid"},
               {Role::Banner, 110, "landmark", "banner"},
               {Role::DocChapter, 110, "landmark", "doc-chapter"},
               {Role::PasswordInput, 40, "password text"},
               {Role::Meter, 103, "level bar"},
               {Role::Unknown, 67, "unknown"}};
  for (const Case& c : cases) {
    EXPECT_EQ(zoda_linux::a11y::roles::atspi_role(c.role), c.number) << c.name;
    // Needs no message of its own, since a mismatch prints the name anyway.
    EXPECT_EQ(zoda_linux::a11y::roles::atspi_role_name(c.role), c.name);
    EXPECT_EQ(zoda_linux::a11y::roles::xml_role(c.role), c.xml_role) << c.name;
  }
  // Every role reads as one of the protocol's; only the two without a counterpart read as unknown.
  for (size_t i = 0; i < zoda::accessibility::ROLE_COUNT; ++i) {
    const Role role = static_cast<Role>(i);
    const std::string_view name = zoda_linux::a11y::roles::atspi_role_name(role);
    EXPECT_GT(zoda_linux::a11y::roles::atspi_role(role), 0u) << zoda::accessibility::role_name(role);
    EXPECT_FALSE(name.empty()) << zoda::accessibility::role_name(role);
    // Comparing two bools checks both directions: another role that reads as unknown fails, and so
    // does Unknown or Caret reading as anything else.
    EXPECT_EQ(name == "unknown", role == Role::Unknown || role == Role::Caret) << zoda::accessibility::role_name(role);
  }

  Node box(Role::CheckBox);
  box.toggled = Toggled::Mixed;
  box.add_action(zoda::accessibility::A11yAction::Focus);
  // The second argument says whether the node has the focus: true here gives Focused, and the
  // calls below pass false.
  auto states = zoda_linux::a11y::roles::node_states(box, true);
  for (State on : {State::Enabled, State::Sensitive, State::Visible, State::Showing, State::Focusable, State::Focused,
                   State::Checkable, State::Indeterminate})
    EXPECT_TRUE(states.has(on)) << zoda_linux::a11y::roles::state_name(on);
  // Mixed shows as Indeterminate alone; a client must not hear that the box is checked as well.
  EXPECT_FALSE(states.has(State::Checked));
  // A menu's check and radio items are checkable as their own kinds are.
  for (Role role : {Role::MenuItemCheckBox, Role::MenuItemRadio})
    EXPECT_TRUE(zoda_linux::a11y::roles::node_states(Node(role), false).has(State::Checkable));

  // A disabled node stays visible and focusable but is neither enabled nor sensitive.
  Node spin(Role::SpinButton);
  spin.disabled = true;
  // The same action as on the box above, so Focusable is expected here even though the node is
  // disabled.
  spin.add_action(zoda::accessibility::A11yAction::Focus);
  states = zoda_linux::a11y::roles::node_states(spin, false);
  EXPECT_FALSE(states.has(State::Enabled));
  EXPECT_FALSE(states.has(State::Sensitive));
  EXPECT_TRUE(states.has(State::Visible));
  EXPECT_TRUE(states.has(State::Focusable));
}

}  // namespace zoda_linux_atspi_tree_test
