// The field frame as the accessibility bridge hears of it: the text-input role unless the frame
// is told to keep its box's role or to announce another one.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "../button/control_page.h"
#include "kit/base/input/input_base.h"
#include "zoda/elements/text.h"

namespace kit_controls_test {
namespace {

using dedo_rive::InputBase;
using dedo_rive::RoleOverride;
using zoda::accessibility::Role;

// The label is what labelled("field") searches by, so a case has to build its frame through here
// for its node to be found.
AnyElement framed(InputBase frame) {
  return zoda::element::into_any_element(std::move(frame).aria_label("field").size_full());
}

// One page serves the cases in turn: set() swaps in the case's builder, then the node is looked up
// by its label. An inherited role is the one held by the frame's own interactivity, so a bare box
// has none to announce, while a box preset to ComboBox announces that.
TEST_F(ControlPage, InputBaseAnnouncesTheTextInputRoleUnlessToldOtherwise) {
  struct RoleCase {
    const char* name;
    AnyElement (*build)(Lines&);
    std::optional<Role> role;  // absent: nothing is announced
  };
  const RoleCase cases[] = {
      {"new", [](Lines&) { return framed(InputBase("rizi-vivuz-input", 1)); }, Role::TextInput},
      {"with a child",
       [](Lines&) { return framed(InputBase("rizi-vivuz-input", 2).child(zoda::SharedString("text"))); },
       Role::TextInput},
      {"inherit over a bare box", [](Lines&) { return framed(InputBase("rizi-vivuz-input", 3).role(RoleOverride::inherit())); },
       std::nullopt},
      {"inherit over a combo box",
       [](Lines&) {
         // The frame needs a name here because its box's role has to be set before the frame is
         // moved into role().
         InputBase frame("rizi-vivuz-input", 4);
         frame.interactivity().role = Role::ComboBox;
         return framed(std::move(frame).role(RoleOverride::inherit()));
       },
       Role::ComboBox},
      {"chosen", [](Lines&) { return framed(InputBase("rizi-vivuz-textarea", 5).role(RoleOverride::with(Role::MultilineTextInput))); },
       Role::MultilineTextInput},
  };
  show();
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    set(c.build);
    std::optional<std::pair<NodeId, Node>> found = labelled("field");
    // ASSERT rather than EXPECT: past this point both sides agree on presence, so a found node
    // means *c.role holds a value.
    ASSERT_EQ(found.has_value(), c.role.has_value()) << "an element without a role has no node";
    if (found) EXPECT_EQ(found->second.role, *c.role);
  }
}

}  // namespace
}  // namespace kit_controls_test
