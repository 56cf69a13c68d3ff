// Selects and comboboxes in a headless window: every action in every state (what the owner is
// told, where the keyboard goes and whether an outer handler still hears the action), the owner
// following the open requests, content that stops an action itself, selects without a trigger
// handle or without callbacks, Tab order, and what assistive technology is told and may press.
#include "kit/base/select/select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../init/kit_window.h"
#include "kit/base/actions.h"
#include "kit/base/init.h"
#include "kit/base/select/combobox.h"
#include "zoda/accessibility/node.h"
#include "zoda/accessibility/tree.h"
#include "zoda/elements/div_element.h"
#include "zoda/keymap/context.h"
#include "zoda/platform/keystroke.h"

namespace kit_select_test {
namespace {

using dedo_rive::Combobox;
using dedo_rive::Select;
using zoda::App;
using zoda::Window;
using zoda::accessibility::A11yAction;
using zoda::accessibility::ActionRequest;
using zoda::accessibility::Node;
using zoda::accessibility::NodeId;
using zoda::accessibility::Role;
using zoda::accessibility::TreeUpdate;
using Lines = std::vector<std::string>;
namespace actions = dedo_rive::actions;

// A page whose outer box logs every kit action that reaches it. Inside: a focusable field, and a
// select (or combobox) holding a list box that tracks the content handle. The owner logs each
// callback with where the keyboard was when it ran; with `follow` it also takes the open wishes.
struct SelectPage : kit_init_test::LoggingKitWindow {
  // The state the owner would hold. build() reads these fields on each render, so a change made by
  // a test takes effect with the next rerender().
  bool combobox = false;
  bool open_state = false;
  bool disabled = false;
  bool follow = false;
  bool with_trigger = true;
  bool with_callbacks = true;
  // The list handles Down itself and stops it.
  bool list_takes_down = false;
  // A tab stop outside the select, used as a starting point for Tab and for keys that must not
  // reach the select.
  zoda::FocusHandle field = t.update([](App& app) { return app.focus_handle().tab_stop(true); });
  zoda::FocusHandle trigger = make_focus_handle();
  zoda::FocusHandle list = make_focus_handle();

  void SetUp() override {
    t.update([](App& app) { dedo_rive::init(app); });
  }

  // Turns the focused id into a name for the log. An unexpected holder comes out as "elsewhere"
  // and fails the comparison with a readable text instead of passing unseen.
  std::string where(const Window& window) const {
    std::optional<zoda::FocusId> id = window.focused_id();
    if (!id) return "nowhere";
    if (*id == field.id()) return "field";
    if (*id == trigger.id()) return "trigger";
    if (*id == list.id()) return "list";
    return "elsewhere";
  }

  // One instantiation per action type, since handlers are registered by type. The handler keeps a
  // pointer to the fixture's log, which outlives the elements rebuilt on each render.
  template <class A>
  static void log_outer(zoda::Interactivity& outer, Lines* out) {
    outer.on_action<A>([out](const A&, Window&, App&) { out->push_back("outer " + std::string(A::action_name)); });
  }

  template <class C>
  C configured(C root) {
    // The root gets its open and disabled state from the owner on every build. A request to open
    // is therefore just a request: nothing changes until the owner's field does.
    root = std::move(root).open(open_state).disabled(disabled);
    // Skipped entirely when a test wants no trigger, so the select is built without a handle for
    // its root.
    if (with_trigger) root = std::move(root).focus_handle(trigger);
    root = std::move(root).content_focus_handle(list);
    if (with_callbacks) {
      root = std::move(root)
                 .on_open_change([this](bool open, Window& window, App&) {
                   // The position is taken while the callback runs. "open true @trigger", followed
                   // by a check that the list is focused, proves that the owner is told before the
                   // keyboard moves.
                   log.push_back("open " + std::string(open ? "true" : "false") + " @" + where(window));
                   // Without `follow` the wish is logged and dropped, which keeps a table row in
                   // the state it was set up with.
                   if (follow) open_state = open;
                 })
                 .on_dismiss([this](Window& window, App&) { log.push_back("dismiss @" + where(window)); })
                 .on_confirm([this](Window& window, App&) { log.push_back("confirm @" + where(window)); });
    }
    zoda::element::Stateful<zoda::Div> box = zoda::div().id("list").track_focus(list);
    box.style().size.height = zoda::px(40);
    if (list_takes_down) {
      // The handler sits on the list box, inside the select, so it gets the action before the
      // select and the outer box do.
      box.interactivity().on_action<actions::SelectDown>(
          [out = &log](const actions::SelectDown&, Window&, App&) { out->push_back("list down"); });
    }
    return std::move(root).child(std::move(box));
  }

  zoda::AnyElement build() {
    zoda::element::Stateful<zoda::Div> outer = zoda::div().id("outer");
    outer.size_full();
    log_outer<actions::SelectUp>(outer.interactivity(), &log);
    log_outer<actions::SelectDown>(outer.interactivity(), &log);
    log_outer<actions::Confirm>(outer.interactivity(), &log);
    log_outer<actions::Cancel>(outer.interactivity(), &log);
    zoda::element::Stateful<zoda::Div> field_box = zoda::div().id("field").track_focus(field);
    // The field comes before the select in the tree. Tab steps that start at the field can
    // therefore be expected to meet the trigger next, if it is a stop.
    field_box.style().size.height = zoda::px(20);
    outer.children_list().emplace_back(zoda::element::into_any_element(std::move(field_box)));
    if (combobox) {
      outer.children_list().emplace_back(zoda::element::into_any_element(configured(Combobox("city"))));
    } else {
      outer.children_list().emplace_back(
          zoda::element::into_any_element(configured(Select("fruit").accessibility_label("Fruit"))));
    }
    return zoda::element::into_any_element(std::move(outer));
  }

  void show() {
    // The closure runs build() for each render, so the element tree always reflects the current
    // fields.
    open([this](Window&, App&) { return build(); });
  }
  std::string focused() {
    std::string name;
    in_update([&](Window& window, App&) { name = where(window); });
    return name;
  }
  // Whether the focused element's key contexts include `name`.
  bool in_context(std::string_view name) {
    bool found = false;
    in_update([&](Window& window, App&) {
      for (const zoda::KeyContext& context : window.context_stack()) found = found || context.contains(name);
    });
    return found;
  }
  // A name other than "trigger" or "list" puts the keyboard on the field, so a misspelt name does
  // not fail here.
  void focus_on(const std::string& name) { focus(name == "trigger" ? trigger : name == "list" ? list : field); }

  // ---- accessibility
  void listen() {
    (void)t.platform_window(*handle).simulate_a11y_activation();
    // The activation has to be handled before the new render; the tree produced by that render is
    // what combo_node() reads.
    t.run_until_parked();
    rerender();
  }
  // Searches the latest update alone and returns copies of the id and the node. Callers must
  // rerender after changing a field, or they read the previous state. The result is empty when no
  // update was sent or none of its nodes is a combo box.
  std::optional<std::pair<NodeId, Node>> combo_node() {
    const std::vector<zoda::Box>& updates = t.platform_window(*handle).a11y_updates();
    if (updates.empty()) return std::nullopt;
    for (const auto& [id, node] : updates.back().downcast<TreeUpdate>().nodes)
      if (node.role == Role::ComboBox) return std::pair{id, node};
    return std::nullopt;
  }
  // Sends the click straight to the node by id, with no pointer or focus involved, and returns
  // what was logged once all work has settled.
  Lines press_node(NodeId id) {
    t.platform_window(*handle).simulate_a11y_action(
        zoda::Box::make<ActionRequest>(ActionRequest{A11yAction::Click, id, std::nullopt}));
    t.run_until_parked();
    return drain();
  }
};

TEST_F(SelectPage, EveryActionInEveryStateTellsTheOwnerMovesTheKeyboardAndPropagatesAsTheTableSays) {
  struct Case {
    bool disabled;
    bool open;
    const char* key;
    // Where the keyboard is before the key, and after it.
    const char* from;
    Lines log;
    const char* to;
  };
  // The expected lines are in the order of the calls: the select's own callback first, then the
  // outer handler if the action travels on. Escape on an open select has no outer line because it
  // stops there, and this holds for a disabled select too, so it can still be dismissed.
  const Case cases[] = {
      // Enabled and closed: the arrows and both Enters ask to open, then move the keyboard into the list.
      {false, false, "up", "trigger", {"open true @trigger", "outer ui::SelectUp"}, "list"},
      {false, false, "down", "trigger", {"open true @trigger", "outer ui::SelectDown"}, "list"},
      {false, false, "enter", "trigger", {"open true @trigger", "outer ui::Confirm"}, "list"},
      {false, false, "ctrl-enter", "trigger", {"open true @trigger", "outer ui::Confirm"}, "list"},
      {false, false, "escape", "trigger", {"outer ui::Cancel"}, "trigger"},
      // Enabled and open: the arrows move the keyboard in, Enter confirms without closing, Escape
      // dismisses and goes no further.
      {false, true, "up", "trigger", {"outer ui::SelectUp"}, "list"},
      {false, true, "down", "trigger", {"outer ui::SelectDown"}, "list"},
      {false, true, "enter", "trigger", {"confirm @trigger", "outer ui::Confirm"}, "list"},
      {false, true, "ctrl-enter", "trigger", {"confirm @trigger", "outer ui::Confirm"}, "list"},
      {false, true, "escape", "list", {"dismiss @list", "open false @list"}, "trigger"},
      {false, true, "escape", "trigger", {"dismiss @trigger", "open false @trigger"}, "trigger"},
      // Disabled: only the list can hold the keyboard; everything but Escape on an open select passes.
      {true, false, "up", "list", {"outer ui::SelectUp"}, "list"},
      {true, false, "down", "list", {"outer ui::SelectDown"}, "list"},
      {true, false, "enter", "list", {"outer ui::Confirm"}, "list"},
      {true, false, "ctrl-enter", "list", {"outer ui::Confirm"}, "list"},
      {true, false, "escape", "list", {"outer ui::Cancel"}, "list"},
      {true, true, "up", "list", {"outer ui::SelectUp"}, "list"},
      {true, true, "down", "list", {"outer ui::SelectDown"}, "list"},
      {true, true, "enter", "list", {"outer ui::Confirm"}, "list"},
      {true, true, "ctrl-enter", "list", {"outer ui::Confirm"}, "list"},
      {true, true, "escape", "list", {"dismiss @list", "open false @list"}, "trigger"},
  };
  // One window serves all rows. This works because each row sets all three fields, renders and
  // places the keyboard anew.
  show();
  for (bool as_combobox : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(as_combobox ? "combobox " : "select ") + (c.disabled ? "disabled " : "enabled ") +
                   (c.open ? "open " : "closed ") + c.key + " from " + c.from);
      combobox = as_combobox;
      disabled = c.disabled;
      open_state = c.open;
      rerender();
      focus_on(c.from);
      // An assertion rather than an expectation: if the keyboard did not get to its starting
      // place, the log and the final focus of this row would say nothing about the key.
      ASSERT_EQ(focused(), c.from);
      // Each kind carries its own key context and not the other's, so bindings can be given to one
      // without touching the other.
      EXPECT_TRUE(in_context(as_combobox ? "Combobox" : "Select"));
      EXPECT_FALSE(in_context(as_combobox ? "Select" : "Combobox"));
      // Drops whatever rendering and focusing may have logged, leaving the lines of this key press
      // alone.
      log.clear();
      EXPECT_EQ(key(c.key), c.log);
      EXPECT_EQ(focused(), c.to);
    }
  }
}

TEST_F(SelectPage, TheOwnerFollowingTheRequestsOpensFromTheKeyboardAndEscapeGivesTheKeyboardBack) {
  // From here on the callback writes open_state, so the select really is open at the second key.
  // That is why the second Down has no "open true" line.
  follow = true;
  show();
  focus(trigger);
  EXPECT_EQ(key("down"), (Lines{"open true @trigger", "outer ui::SelectDown"}));
  EXPECT_TRUE(open_state);
  EXPECT_EQ(focused(), "list");
  // Open now: Down in the list only re-focuses it and travels on.
  EXPECT_EQ(key("down"), Lines{"outer ui::SelectDown"});
  // The keyboard is in the list by now, so the callback reports @list where the table's rows,
  // starting on the trigger, report @trigger.
  EXPECT_EQ(key("enter"), (Lines{"confirm @list", "outer ui::Confirm"}));
  EXPECT_TRUE(open_state) << "a confirmation does not close the select";
  EXPECT_EQ(key("escape"), (Lines{"dismiss @list", "open false @list"}));
  EXPECT_FALSE(open_state);
  EXPECT_EQ(focused(), "trigger");
  EXPECT_EQ(key("escape"), Lines{"outer ui::Cancel"}) << "a closed select lets Escape through";
}

TEST_F(SelectPage, ContentThatHandlesAnActionItselfKeepsItFromTheSelectAndFromWhatIsAbove) {
  // Only Down is taken by the list. Up and Escape show that the select still gets the actions its
  // content leaves alone.
  list_takes_down = true;
  open_state = true;
  show();
  focus(list);
  EXPECT_EQ(key("down"), Lines{"list down"});
  EXPECT_EQ(key("up"), Lines{"outer ui::SelectUp"});
  EXPECT_EQ(key("escape"), (Lines{"dismiss @list", "open false @list"}));
}

TEST_F(SelectPage, WithoutCallbacksArrowsAndEnterStillMoveTheKeyboardIntoTheList) {
  with_callbacks = false;
  show();
  for (const char* k : {"up", "down", "enter", "ctrl-enter"}) {
    SCOPED_TRACE(k);
    // Each key moved the keyboard into the list, so it is put back for the next. The select stays
    // closed all along, since without callbacks nobody can be asked to open it.
    focus(trigger);
    EXPECT_EQ(key(k).size(), 1u) << "only the outer handler hears it";
    EXPECT_EQ(focused(), "list");
  }
  // The keyboard is still in the list from the last round. Escape must return it to the trigger
  // and stop there, hence the empty log, even with no callback to run.
  open_state = true;
  rerender();
  EXPECT_EQ(key("escape"), Lines{});
  EXPECT_EQ(focused(), "trigger");
}

TEST_F(SelectPage, WithoutATriggerHandleNoKeyReachesTheSelectFromOutsideItsContent) {
  with_trigger = false;
  show();
  focus(field);
  for (const char* k : {"up", "down", "enter", "ctrl-enter", "escape"}) {
    SCOPED_TRACE(k);
    // The outer box encloses the field too and logs these actions. An empty log therefore means
    // that the key did not turn into one of them outside the select.
    EXPECT_EQ(key(k), Lines{});
    EXPECT_EQ(focused(), "field");
  }
  // Tab never lands on the root either.
  for (int i = 0; i < 4; ++i) {
    in_update([](Window& window, App& app) { window.focus_next(app); });
    draw();
    EXPECT_NE(focused(), "trigger");
  }
}

TEST_F(SelectPage, TheTriggerIsATabStopOnlyWhileEnabled) {
  for (bool off : {false, true}) {
    SCOPED_TRACE(off ? "disabled" : "enabled");
    disabled = off;
    // The window is opened in the first round and reused in the second; the rerender then applies
    // the new `disabled`.
    if (!handle) show();
    rerender();
    focus(field);
    std::vector<std::string> visited;
    // Focus may wrap round, so the names are collected and searched instead of expecting the
    // trigger at a fixed step.
    for (int i = 0; i < 3; ++i) {
      in_update([](Window& window, App& app) { window.focus_next(app); });
      draw();
      visited.push_back(focused());
    }
    // Both sides are booleans: the trigger was found exactly when the select is enabled. Enabled
    // expects it among the stops, disabled expects it nowhere.
    EXPECT_EQ(std::find(visited.begin(), visited.end(), "trigger") != visited.end(), !off);
  }
}

TEST_F(SelectPage, AssistiveTechnologyReadsAComboBoxAndItsPressOpensOrDismisses) {
  struct Case {
    bool combobox;
    bool disabled;
    bool open;
    Lines pressed;
  };
  const Case cases[] = {
      {false, false, false, {"open true @nowhere"}},
      {false, false, true, {"dismiss @nowhere", "open false @nowhere"}},
      {false, true, false, {}},
      {false, true, true, {}},
      {true, false, false, {"open true @nowhere"}},
      {true, false, true, {"dismiss @nowhere", "open false @nowhere"}},
  };
  show();
  listen();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.combobox ? "combobox " : "select ") + (c.disabled ? "disabled " : "enabled ") +
                 (c.open ? "open" : "closed"));
    combobox = c.combobox;
    disabled = c.disabled;
    open_state = c.open;
    // Each row starts with nothing focused, so the callbacks log @nowhere. This also shows that a
    // press by assistive technology works without the keyboard being on the select.
    in_update([](Window& window, App&) { window.blur(); });
    rerender();
    // Fetched again for every row, because a select and a combobox are different elements and the
    // id of the previous row may no longer exist.
    std::optional<std::pair<NodeId, Node>> found = combo_node();
    ASSERT_TRUE(found);
    const Node& node = found->second;
    EXPECT_EQ(node.expanded, std::optional<bool>(c.open));
    // A combobox is named by the text field inside it, never by a label of its own.
    EXPECT_EQ(node.label, c.combobox ? std::nullopt : std::optional<std::string>("Fruit"));
    EXPECT_EQ(node.supports_action(A11yAction::Click), !c.disabled);
    // Pressed even where the node offers no click. A disabled select must ignore the request
    // itself and may not rely on the client to hold it back.
    EXPECT_EQ(press_node(found->first), c.pressed);
  }
}

TEST_F(SelectPage, AGivenAccessibleValueIsAnnounced) {
  // Builds its own root instead of using build(): no label, callbacks, focus handles or open
  // state. This shows what the node contains when just a value is given.
  open([](Window&, App&) {
    return zoda::element::into_any_element(
        Select("fruit").accessibility_value("Apple").child(zoda::div().id("x")));
  });
  listen();
  std::optional<std::pair<NodeId, Node>> found = combo_node();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second.value, std::optional<std::string>("Apple"));
  EXPECT_EQ(found->second.label, std::nullopt);
  // Closed is reported as false, not left out, even though open() was never called.
  EXPECT_EQ(found->second.expanded, std::optional<bool>(false));
}

}  // namespace
}  // namespace kit_select_test
