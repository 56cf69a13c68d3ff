// The controls in a headless window: per control and state, what assistive technology is told,
// whether Tab reaches it, whether a click registers and what it reports, and whether a left
// press reaches its ancestors; role overrides, the groups' orientations, and where focus goes
// with a kept, a given or a changed focus handle; Space and Enter on a focused control.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "control_page.h"
#include "kit/base/button/button.h"
#include "kit/base/button/checkbox.h"
#include "kit/base/button/link.h"
#include "kit/base/button/radio.h"
#include "kit/base/button/tabs.h"
#include "kit/base/button/toggle.h"
#include "kit/base/styled.h"
#include "zoda/platform/keystroke.h"

namespace kit_controls_test {
namespace {

using dedo_rive::Axis;
using dedo_rive::Button;
using dedo_rive::Checkbox;
using dedo_rive::CheckedState;
using dedo_rive::Link;
using dedo_rive::Radio;
using dedo_rive::RadioGroup;
using dedo_rive::RoleOverride;
using dedo_rive::Switch;
using dedo_rive::Tab;
using dedo_rive::Tabs;
using dedo_rive::Toggle;
using dedo_rive::ToggleGroup;
using zoda::ClickEvent;
using zoda::FocusHandle;
using zoda::accessibility::A11yAction;
using zoda::accessibility::Orientation;
using zoda::accessibility::Role;
using zoda::accessibility::Toggled;

// The control labelled "control", filling the slot.
template <class C>
AnyElement placed(C control) {
  // The label is how `labelled` finds the control's node in the accessibility tree. Filling the
  // slot puts the control under (60, 35), where `click` presses.
  return zoda::element::into_any_element(std::move(control).accessibility_label("control").size_full());
}
// The returned callback holds the log by reference and `line` as a bare pointer, so both must
// outlive it; the callers pass the page's log and string literals. Lines are appended as callbacks
// run, which lets a test check their order too.
zoda::Callback<void(const ClickEvent&, Window&, App&)> logs(Lines& log, const char* line) {
  return [&log, line](const ClickEvent&, Window&, App&) { log.push_back(line); };
}
// The href the control passes on is part of the logged line, so a wrong or empty one shows up as a
// mismatch.
zoda::Callback<void(const zoda::SharedString&, const ClickEvent&, Window&, App&)> opener(Lines& log) {
  return [&log](const zoda::SharedString& href, const ClickEvent&, Window&, App&) {
    log.push_back("open " + std::string(href.view()));
  };
}

// One control in one state with everything expected of it. `build` is a plain function pointer, so
// the builders can't capture and reach the log through their parameter.
struct Case {
  const char* name;
  AnyElement (*build)(Lines& log);
  Role role;
  // An absent value here and in the other optional fields is itself an expectation: the node must
  // carry no such property. A selected Button, for example, has neither `toggled` nor `selected`.
  std::optional<Toggled> toggled;
  std::optional<bool> selected;
  // Checked in three places: the Focus action on the node, whether Tab lands on the control, and
  // whether a press leaves something focused.
  bool focusable;
  // Whether the node offers the Click action to assistive technology. What a mouse click does is
  // covered by `logged`, so a control with no handler has false here and may still log "ancestor".
  bool clicks;
  // What a click in the slot logs: "ancestor" when the press reached the page.
  Lines logged;
  // These two have defaults so that rows for controls outside a set can leave them out.
  std::optional<size_t> position_in_set = std::nullopt;
  std::optional<size_t> size_of_set = std::nullopt;
};

// Disabled controls fall into two groups: Button, Switch, Toggle, Link and Tab stop the press and
// log nothing, while Checkbox and Radio let it through to the page. An enabled Tab stops the press
// as well and still clicks. Where both lines appear, "ancestor" comes first because the page logs
// on the press and the control acts on the completed click.
const Case kCases[] = {
    {"button", [](Lines& log) { return placed(Button("control").on_click(logs(log, "click"))); }, Role::Button,
     std::nullopt, std::nullopt, true, true, {"ancestor", "click"}},
    {"selected button announces no state",
     [](Lines& log) { return placed(Button("control").selected(true).on_click(logs(log, "click"))); }, Role::Button,
     std::nullopt, std::nullopt, true, true, {"ancestor", "click"}},
    {"button without on_click", [](Lines&) { return placed(Button("control")); }, Role::Button, std::nullopt,
     std::nullopt, true, false, {"ancestor"}},
    {"disabled button swallows",
     [](Lines& log) { return placed(Button("control").disabled(true).on_click(logs(log, "click"))); }, Role::Button,
     std::nullopt, std::nullopt, false, false, {}},
    {"unfocusable button still clicks",
     [](Lines& log) { return placed(Button("control").focusable(false).on_click(logs(log, "click"))); }, Role::Button,
     std::nullopt, std::nullopt, false, true, {"ancestor", "click"}},

    {"unchecked checkbox asks for true", [](Lines& log) { return placed(Checkbox("control").on_change(reporter(log))); },
     Role::CheckBox, Toggled::False, std::nullopt, true, true, {"ancestor", "true"}},
    {"checked checkbox asks for false",
     [](Lines& log) { return placed(Checkbox("control").checked(CheckedState::Checked).on_change(reporter(log))); },
     Role::CheckBox, Toggled::True, std::nullopt, true, true, {"ancestor", "false"}},
    {"indeterminate checkbox is mixed and asks for true",
     [](Lines& log) {
       // The value reported is the state asked for, not the current one: unchecked and
       // indeterminate both ask for true, checked asks for false.
       return placed(Checkbox("control").checked(CheckedState::Indeterminate).on_change(reporter(log)));
     },
     Role::CheckBox, Toggled::Mixed, std::nullopt, true, true, {"ancestor", "true"}},
    {"disabled checkbox lets presses through",
     [](Lines& log) {
       // Disabling stops the report but not the announcement, so the node still says
       // Toggled::True.
       return placed(Checkbox("control").checked(CheckedState::Checked).disabled(true).on_change(reporter(log)));
     },
     Role::CheckBox, Toggled::True, std::nullopt, false, false, {"ancestor"}},
    {"checkbox without on_change", [](Lines&) { return placed(Checkbox("control")); }, Role::CheckBox, Toggled::False,
     std::nullopt, true, false, {"ancestor"}},

    {"switch off", [](Lines& log) { return placed(Switch("control").on_change(reporter(log))); }, Role::Switch,
     Toggled::False, std::nullopt, true, true, {"ancestor", "true"}},
    {"switch on", [](Lines& log) { return placed(Switch("control").checked(true).on_change(reporter(log))); },
     Role::Switch, Toggled::True, std::nullopt, true, true, {"ancestor", "false"}},
    {"disabled switch swallows",
     [](Lines& log) { return placed(Switch("control").disabled(true).on_change(reporter(log))); }, Role::Switch,
     Toggled::False, std::nullopt, false, false, {}},

    {"toggle up", [](Lines& log) { return placed(Toggle("control").on_change(reporter(log))); }, Role::Button,
     Toggled::False, std::nullopt, true, true, {"ancestor", "true"}},
    {"toggle pressed", [](Lines& log) { return placed(Toggle("control").pressed(true).on_change(reporter(log))); },
     Role::Button, Toggled::True, std::nullopt, true, true, {"ancestor", "false"}},
    {"disabled toggle swallows",
     [](Lines& log) { return placed(Toggle("control").pressed(true).disabled(true).on_change(reporter(log))); },
     Role::Button, Toggled::True, std::nullopt, false, false, {}},

    {"unchecked radio asks for true",
     [](Lines& log) { return placed(Radio("control").position_in_set(2).size_of_set(3).on_change(reporter(log))); },
     Role::RadioButton, Toggled::False, false, true, true, {"ancestor", "true"}, 2, 3},
    {"checked radio does nothing", [](Lines& log) { return placed(Radio("control").checked(true).on_change(reporter(log))); },
     Role::RadioButton, Toggled::True, true, true, false, {"ancestor"}},
    {"disabled radio lets presses through",
     [](Lines& log) { return placed(Radio("control").disabled(true).on_change(reporter(log))); }, Role::RadioButton,
     Toggled::False, false, false, false, {"ancestor"}},

    {"link with href only", [](Lines&) { return placed(Link("control").href("https://example.org")); }, Role::Link,
     std::nullopt, std::nullopt, true, false, {"ancestor"}},
    {"link opener without href", [](Lines& log) { return placed(Link("control").open_with(opener(log))); }, Role::Link,
     std::nullopt, std::nullopt, true, false, {"ancestor"}},
    {"link opens href",
     [](Lines& log) { return placed(Link("control").href("https://example.org").open_with(opener(log))); }, Role::Link,
     std::nullopt, std::nullopt, true, true, {"ancestor", "open https://example.org"}},
    {"link opener first, then on_activate",
     [](Lines& log) {
       // on_activate is given first and open_with last, yet the opener is expected to log first,
       // so the order of the calls must not decide which runs first.
       return placed(Link("control")
                         .on_activate(logs(log, "activate"))
                         .href("https://example.org")
                         .open_with(opener(log)));
     },
     Role::Link, std::nullopt, std::nullopt, true, true, {"ancestor", "open https://example.org", "activate"}},
    {"link on_activate only", [](Lines& log) { return placed(Link("control").on_activate(logs(log, "activate"))); },
     Role::Link, std::nullopt, std::nullopt, true, true, {"ancestor", "activate"}},
    {"disabled link swallows",
     [](Lines& log) {
       // Everything that could make the link act is supplied, so the empty log shows that
       // disabling silences both callbacks as well as the page's own line.
       return placed(
           Link("control").disabled(true).href("https://example.org").open_with(opener(log)).on_activate(
               logs(log, "activate")));
     },
     Role::Link, std::nullopt, std::nullopt, false, false, {}},

    {"enabled tab swallows and clicks",
     [](Lines& log) { return placed(Tab("control").position_in_set(1).size_of_set(2).on_click(logs(log, "tab"))); },
     Role::Tab, std::nullopt, false, false, true, {"tab"}, 1, 2},
    {"selected tab", [](Lines& log) { return placed(Tab("control").selected(true).on_click(logs(log, "tab"))); },
     Role::Tab, std::nullopt, true, false, true, {"tab"}},
    {"disabled tab swallows without a click",
     [](Lines& log) { return placed(Tab("control").disabled(true).on_click(logs(log, "tab"))); }, Role::Tab,
     std::nullopt, false, false, false, {}},
};

// The cases share one window and one id, so focus and log entries could leak from one case into
// the next. The blurs and the emptying of the log inside `click` keep them apart.
TEST_F(ControlPage, EachControlAnnouncesTakesFocusClicksAndReportsAsItsStateSays) {
  // This has to come first: it opens the window that the other helpers work on and activates the
  // accessibility bridge, with the slot still empty.
  show();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    set(c.build);
    // The click that ended the previous case may have left focus under the same id. Clearing it
    // makes the first Tab step below start from nothing.
    blur();

    // `labelled` walks down from the root, so a node left in `nodes` by an earlier case is not
    // found once no parent lists it. It returns a copy, which stays valid when `tree` later
    // applies updates over the stored nodes.
    std::optional<std::pair<NodeId, Node>> found = labelled("control");
    // A fatal check, because the next line dereferences the optional.
    ASSERT_TRUE(found);
    const auto& [id, node] = *found;
    EXPECT_EQ(node.role, c.role);
    EXPECT_EQ(node.toggled, c.toggled);
    EXPECT_EQ(node.selected, c.selected);
    EXPECT_EQ(node.position_in_set, c.position_in_set);
    EXPECT_EQ(node.size_of_set, c.size_of_set);
    EXPECT_EQ(node.supports_action(A11yAction::Click), c.clicks);
    EXPECT_EQ(node.supports_action(A11yAction::Focus), c.focusable);

    // The slot's control is the sole candidate on the page, so focus either lands on it or stays
    // empty.
    focus_next();
    EXPECT_EQ(focused().has_value(), c.focusable) << "Tab navigation";
    // `a11y_focus` changes when `tree` applies the pending updates, so `tree` is called here for
    // that effect alone, after the focus has moved. Without it the comparison would see the value
    // from before the Tab step.
    if (c.focusable) {
      (void)tree();
      EXPECT_EQ(a11y_focus, id);
    }
    // Drops the focus gained by Tab, so that focus seen after the click can come from the press
    // alone.
    blur();

    // `click` hands over the log and leaves it empty, so the next case starts with no lines.
    EXPECT_EQ(click(), c.logged);
    EXPECT_EQ(focused().has_value(), c.focusable) << "a press focuses only a focusable control";
  }
}

// The override picks between three sources: the control's own role, a role already set on the
// element underneath, and one named by the caller.
TEST_F(ControlPage, RoleOverridesAnnounceTheOwnRoleTheBasesRoleOrTheChosenOne) {
  struct RoleCase {
    const char* name;
    AnyElement (*build)(Lines&);
    std::optional<Role> role;  // absent: nothing is announced
  };
  const RoleCase cases[] = {
      {"button, standard", [](Lines&) { return placed(Button("control").role(RoleOverride::standard())); }, Role::Button},
      {"button, inherit over a bare base", [](Lines&) { return placed(Button("control").role(RoleOverride::inherit())); },
       std::nullopt},
      {"button, inherit over a menu item",
       [](Lines&) {
         // The button needs a name here because its base role is set through `interactivity`
         // before the override is chosen. Inherit must then announce MenuItem and not the button's
         // own role.
         Button button("control");
         button.interactivity().role = Role::MenuItem;
         return placed(std::move(button).role(RoleOverride::inherit()));
       },
       Role::MenuItem},
      {"button, explicit over a menu item",
       [](Lines&) {
         // Base role, own role and chosen role all differ here, so Tab can come from the explicit
         // override alone.
         Button button("control");
         button.interactivity().role = Role::MenuItem;
         return placed(std::move(button).role(RoleOverride::with(Role::Tab)));
       },
       Role::Tab},
      {"checkbox, inherit", [](Lines&) { return placed(Checkbox("control").role(RoleOverride::inherit())); },
       std::nullopt},
      {"checkbox, explicit",
       [](Lines&) { return placed(Checkbox("control").role(RoleOverride::with(Role::MenuItem))); }, Role::MenuItem},
  };
  show();
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    set(c.build);
    std::optional<std::pair<NodeId, Node>> found = labelled("control");
    // Checks both directions, a missing node and an unexpected one. It also makes the dereference
    // of `c.role` below sound, since a found node implies an expected role.
    ASSERT_EQ(found.has_value(), c.role.has_value()) << "an element without a role has no node";
    if (found) EXPECT_EQ(found->second.role, *c.role);
  }
}

TEST_F(ControlPage, GroupsAnnounceTheirRoleAndAxisAndHoldTheirChildren) {
  struct GroupCase {
    const char* name;
    AnyElement (*build)(Lines&);
    Role role;
    std::optional<Orientation> orientation;
  };
  // The rows without an axis call pin the defaults: a radio group is vertical, a toggle group is
  // horizontal, and a tab list announces no orientation.
  const GroupCase cases[] = {
      {"radio group", [](Lines&) { return zoda::element::into_any_element(RadioGroup("group").child(Radio("child"))); },
       Role::RadioGroup, Orientation::Vertical},
      {"horizontal radio group",
       [](Lines&) { return zoda::element::into_any_element(RadioGroup("group").axis(Axis::Horizontal).child(Radio("child"))); },
       Role::RadioGroup, Orientation::Horizontal},
      {"toggle group", [](Lines&) { return zoda::element::into_any_element(ToggleGroup("group").child(Toggle("child"))); },
       Role::Toolbar, Orientation::Horizontal},
      {"vertical toggle group",
       [](Lines&) { return zoda::element::into_any_element(ToggleGroup("group").axis(Axis::Vertical).child(Toggle("child"))); },
       Role::Toolbar, Orientation::Vertical},
      {"tab list", [](Lines&) { return zoda::element::into_any_element(Tabs("group").child(Tab("child"))); }, Role::TabList,
       std::nullopt},
  };
  show();
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    set(c.build);
    // The groups carry no label, so they are looked up by role. That works because the page holds
    // a single group and its child has a different role.
    std::optional<Node> group = with_role(c.role);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->orientation, c.orientation);
    // The one child is the Radio, Toggle or Tab put in above, attached directly to the group's
    // node.
    EXPECT_EQ(group->children.size(), 1u);
    EXPECT_FALSE(group->supports_action(A11yAction::Focus)) << "groups add no focus";
  }
}

// No handle is passed in, so the control has to keep one itself from frame to frame. The id
// decides whether a later frame gets the same handle back.
TEST_F(ControlPage, AControlKeepsFocusUnderItsIdAndLosesItUnderANewOne) {
  show();
  set([](Lines&) { return placed(Button("first")); });
  focus_next();
  std::optional<zoda::FocusId> first = focused();
  ASSERT_TRUE(first);
  // Two frames and not one, so the second has to take the handle over from a frame that had itself
  // taken it over.
  ASSERT_TRUE(redraw());
  ASSERT_TRUE(redraw());
  EXPECT_EQ(focused(), first) << "the same id on later frames keeps its handle";

  set([](Lines&) { return placed(Button("second")); });
  (void)redraw();
  // The slot still holds a Button of the same kind, but the changed id is enough to lose the
  // focus.
  EXPECT_EQ(focused(), std::nullopt) << "the first id's handle is gone with it";
  focus_next();
  EXPECT_TRUE(focused());
  // The second button has to get a handle of its own; reusing the first one's would give an equal
  // id here.
  EXPECT_NE(focused(), first);
}

TEST_F(ControlPage, AGivenHandleIsTheOneTrackedAndFocusingItFocusesTheControl) {
  // Created outside the build callback, so the same handle serves each frame. Creating it inside
  // would give the control a new one whenever the page is drawn.
  FocusHandle given = t.update([](App& app) { return app.focus_handle(); });
  show();
  set([&given](Lines&) { return placed(Checkbox("control").track_focus(given)); });
  // Focus is set on the handle through the window, without touching the control. The draw that
  // follows gives the bridge a frame in which to report it.
  in_window([&](Window& window, App&) { window.focus(given); });
  t.run_until_parked();
  draw();
  // Besides finding the node, this applies the pending updates through `tree`, which `a11y_focus`
  // needs before it is compared below.
  std::optional<std::pair<NodeId, Node>> found = labelled("control");
  ASSERT_TRUE(found);
  EXPECT_EQ(a11y_focus, found->first);

  // The opposite direction: after a blur, Tab has to reach the control and end on the given handle
  // rather than on one the control made.
  blur();
  focus_next();
  EXPECT_EQ(focused(), given.id());

  set([&given](Lines&) { return placed(Checkbox("control").track_focus(given).disabled(true)); });
  // The handle was focused a moment ago, so it is cleared first; the empty result then shows that
  // Tab finds nothing to stop at.
  blur();
  focus_next();
  EXPECT_EQ(focused(), std::nullopt) << "a disabled control tracks no focus, given or kept";
}

TEST_F(ControlPage, TabOrderFollowsTabIndexAndSkipsControlsThatAreNoTabStop) {
  FocusHandle one = t.update([](App& app) { return app.focus_handle(); });
  FocusHandle two = t.update([](App& app) { return app.focus_handle(); });
  FocusHandle three = t.update([](App& app) { return app.focus_handle(); });
  show();
  set([&](Lines&) {
    // The indexes run against the order of the children, so following the layout would visit "one"
    // first and fail. The third control has a handle but opts out as a tab stop.
    return zoda::element::into_any_element(dedo_rive::h_flex()
                                .child(Button("one").track_focus(one).tab_index(2))
                                .child(Switch("two").track_focus(two).tab_index(1))
                                .child(Toggle("three").track_focus(three).tab_stop(false)));
  });
  std::vector<std::optional<zoda::FocusId>> order;
  // Nothing is focused yet, so the first step takes the lowest index. The third step is needed to
  // see the order wrap round instead of reaching "three".
  for (int step = 0; step < 3; ++step) {
    focus_next();
    order.push_back(focused());
  }
  // Index 1 is "two" and index 2 is "one", then the wrap leads back to "two".
  EXPECT_EQ(order, (std::vector<std::optional<zoda::FocusId>>{two.id(), one.id(), two.id()}));
}

TEST_F(ControlPage, AFocusedControlClicksFromTheKeyboardAsAnyElementDoes) {
  show();
  set([](Lines& log) { return placed(Checkbox("control").on_change(reporter(log))); });
  focus_next();
  // "a" is the counterexample: it must add nothing to the two lines logged by space and enter.
  for (const char* key : {"space", "enter", "a"}) {
    // Down and up are sent as a pair, so the test doesn't depend on which of them triggers the
    // click.
    send(zoda::KeyDownEvent{*zoda::Keystroke::parse(key), false, false});
    send(zoda::KeyUpEvent{*zoda::Keystroke::parse(key)});
  }
  // Both lines say "true" because the callback logs the request without changing the checkbox,
  // which is built unchecked on each frame. There is no "ancestor" line, as no mouse press is
  // involved.
  EXPECT_EQ(std::exchange(log, {}), (Lines{"true", "true"}));
}

}  // namespace
}  // namespace kit_controls_test
