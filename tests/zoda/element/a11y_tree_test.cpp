// The window's accessibility tree as a frame builds it: focus and active descendant from the
// elements, the checks at the end of the frame with their log lines, and the action requests of
// assistive clients.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "div_fixture.h"
#include "log_capture.h"
#include "zoda/accessibility/tree.h"
#include "zoda/window/a11y.h"

namespace zoda_a11y_tree_test {

using namespace zoda_div_test;  // NOLINT: the fixture's vocabulary
using zoda::FocusHandle;
using zoda::accessibility::A11yAction;
using zoda::accessibility::ActionRequest;
using zoda::accessibility::Node;
using zoda::accessibility::NodeId;
using zoda::accessibility::Role;
using zoda::accessibility::TreeUpdate;
using zoda_element_test::LogCapture;


// Matches a fragment, so a test can check part of a line without knowing the ids printed in the
// rest of it.
bool has_line(const LogCapture& log, std::string_view text) {
  for (const std::string& line : log.lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}
// Counts lines, not occurrences: each line adds 0 or 1 however often the text stands in it.
size_t lines_with(const LogCapture& log, std::string_view text) {
  size_t n = 0;
  for (const std::string& line : log.lines) n += line.find(text) != std::string::npos;
  return n;
}

// Adds an assistive client to the div fixture. The helpers read the newest update the platform
// window has received, so a change in the elements shows up here after another frame has been
// drawn.
struct A11yTreeFixture : DivFixture {
  // An assistive client starts listening; the next frame builds the tree.
  void activate() {
    (void)t.platform_window(*handle).simulate_a11y_activation();
    // Activation has to be processed before the draw, otherwise the frame would be built as if
    // nobody were listening.
    t.run_until_parked();
    draw();
  }
  // Returns null while no update has been sent. The pointer aims into the window's own list, so
  // fetch it again after a draw instead of keeping it.
  const TreeUpdate* last_update() {
    auto& updates = t.platform_window(*handle).a11y_updates();
    return updates.empty() ? nullptr : &updates.back().downcast<TreeUpdate>();
  }
  // The id of the node with that label in the last update (0 when none has it).
  NodeId node_of(const char* label) {
    // The search goes by label, so labels within a test have to differ. Zero is also the id of the
    // root, which is why tests check for a nonzero id before they use the result.
    const TreeUpdate* update = last_update();
    if (!update) return 0;
    for (const auto& [id, node] : update->nodes)
      if (node.label == label) return id;
    return 0;
  }
  // Looks in the newest update; null means either that nothing was sent or that the id is absent
  // from it.
  const Node* node(NodeId id) {
    const TreeUpdate* update = last_update();
    if (!update) return nullptr;
    for (const auto& [n, node] : update->nodes)
      if (n == id) return &node;
    return nullptr;
  }
  void request(A11yAction action, NodeId target, std::optional<std::string> data = std::nullopt) {
    // The request is boxed as the platform would deliver it, then pending work is run so that its
    // effects can be checked on return. No frame is drawn here.
    t.platform_window(*handle).simulate_a11y_action(zoda::Box::make<ActionRequest>(ActionRequest{action, target, data}));
    t.run_until_parked();
  }
};

TEST_F(A11yTreeFixture, NothingIsBuiltUntilAClientListensAndNoneOnceItLeaves) {
  open([](Window&, App&) {
    return zoda::element::into_any(placed(div().id("ok").role(Role::Button).aria_label("OK"), 10, 20, 100, 40));
  });
  // A frame drawn before activation sends nothing, so building the tree costs nothing until a
  // client asks for it.
  EXPECT_EQ(last_update(), nullptr);
  activate();
  ASSERT_NE(last_update(), nullptr);
  ASSERT_NE(node_of("OK"), 0u);
  const Node* button = node(node_of("OK"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->role, Role::Button);
  EXPECT_EQ(button->label, "OK");
  // Node 0 is the root of the window; the button hangs directly below it, and with nothing focused
  // the root holds the focus.
  EXPECT_EQ(node(0)->children, (std::vector<NodeId>{node_of("OK")}));
  EXPECT_EQ(last_update()->focus, 0u);

  // The count is taken before the client leaves, so an equal count after another drawn frame shows
  // that the frame sent no update.
  size_t sent = t.platform_window(*handle).a11y_updates().size();
  t.platform_window(*handle).simulate_a11y_deactivation();
  t.run_until_parked();
  refresh();
  EXPECT_EQ(t.platform_window(*handle).a11y_updates().size(), sent);
}

TEST(A11ySwitchedOff, AWindowOfAnApplicationWithoutAccessibilityOffersNoTree) {
  zoda_test::TestApp t;
  // This has to be set before the window opens, because the window is then created without
  // accessibility handlers.
  t.update([](App& app) { app.set_accessibility_disabled(true); });
  auto window = t.open_window<Preview>(
      [](Window&, App& app) { return app.new_entity<Preview>([](zoda::Context<Preview>&) { return Preview{}; }); });
  EXPECT_FALSE(t.platform_window(window).has_a11y_handlers()) << "no handlers, so no tasks wait on them";
  EXPECT_FALSE(static_cast<bool>(t.platform_window(window).simulate_a11y_activation()));
  t.update([](App& app) { app.set_accessibility_disabled(false); });
}

TEST_F(A11yTreeFixture, FocusFollowsTheFocusedElementAndItsActiveDescendant) {
  FocusHandle list = make_focus_handle();
  // Captured by reference, so flipping it later changes what the next rebuild of the elements
  // produces.
  bool outside_claims = false;
  open([list, &outside_claims](Window&, App&) {
    // The id doubles as the label, which lets node_of() find each item by the same name.
    auto item = [](const char* id, float y, bool active) {
      return placed(div().id(id).role(Role::ListItem).aria_label(id).a11y_active_descendant(active), 0, y, 100, 20);
    };
    return zoda::element::into_any(
        placed(div(), 0, 0, 400, 300)
            .child(placed(div().id("list").role(Role::List).track_focus(list), 0, 0, 100, 60)
                       .child(item("one", 0, false))
                       .child(item("two", 20, true)))
            .child(item("outside", 100, outside_claims)));
  });
  activate();
  EXPECT_EQ(last_update()->focus, 0u) << "nothing focused: the root";
  ASSERT_NE(node_of("two"), 0u);
  focus(list);
  // Keyboard focus stays on the list, but the tree names the active item inside it, since that is
  // what a client should announce.
  EXPECT_EQ(last_update()->focus, node_of("two"));

  // An item outside the focused list cannot claim the active descendant, and says nothing.
  LogCapture log("zoda::window::a11y=trace");
  outside_claims = true;
  refresh();
  EXPECT_EQ(last_update()->focus, node_of("two"));
  // The front() in the message is evaluated when the check fails, which means the list has an
  // entry; on success it is not touched.
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(A11yTreeFixture, AFocusedElementWithoutANodeIsNotedOncePerFocusId) {
  // One element has an id but no role, the other no id. Both can take the focus, yet neither gets
  // a node, and the log gives a different reason for each.
  FocusHandle no_role = make_focus_handle(), no_id = make_focus_handle();
  open([no_role, no_id](Window&, App&) {
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300)
                                       .child(placed(div().id("plain").track_focus(no_role), 0, 0, 50, 50))
                                       .child(placed(div().track_focus(no_id), 100, 0, 50, 50)));
  });
  activate();
  LogCapture log;
  focus(no_role);
  refresh();
  EXPECT_EQ(last_update()->focus, 0u);
  // Two frames were drawn with this focus but there is one line: the note is not repeated while
  // the same focus id stays.
  EXPECT_EQ(lines_with(log, "has no accessibility node (it has an id but no role)"), 1u);
  focus(no_id);
  refresh();
  EXPECT_EQ(lines_with(log, "has no accessibility node (it has no element id)"), 1u);
  focus(no_role);
  // The window remembers the last id it noted, not a set of them. Going from the first to the
  // second and back therefore logs the first again, making two lines.
  EXPECT_EQ(lines_with(log, "(it has an id but no role)"), 2u) << "again after another id was noted";
  ASSERT_TRUE(has_line(log, "a11y: focused element (FocusId("));
  EXPECT_TRUE(has_line(log, "); assistive technology will announce the whole window instead. Give it both an "
                            "`.id(...)` and a `.role(...)` to expose it."));
}

// Each case builds the same small tree, node 5 under the root and node 7 under node 5, directly on
// an A11y without a window. One field at a time departs from the balanced case, and the log must
// match exactly.
TEST(A11yEndOfFrame, DanglingChildrenAreStrippedAndOpenNodesClosed) {
  struct Case {
    const char* name;
    bool pop_node;
    std::vector<NodeId> children;
    std::vector<std::string> lines;
  } cases[] = {
      {"balanced", true, {}, {}},
      {"a child that is not in the tree",
       true,
       {99},
       {"zoda::window::a11y: a11y: Node #5 references 1 children not present in the tree. Stripping invalid child "
        "references."}},
      {"pushed without popping",
       false,
       {},
       {"zoda::window::a11y: a11y: Stack imbalance at end of frame: expected 1 (root), got 2. Some elements may have "
        "pushed without popping."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zoda::A11y a11y;
    a11y.begin_frame();
    LogCapture log;
    Node parent(Role::List);
    // Children set before the push stay in the list and node 7 is added behind them, so the second
    // case holds {99, 7} until the end of the frame strips 99.
    parent.children = c.children;
    ASSERT_TRUE(a11y.builder().push(5, std::move(parent)));
    ASSERT_TRUE(a11y.builder().push(7, Node(Role::ListItem)));
    a11y.builder().pop();
    // Without this pop the stack still holds the root and node 5 at the end, which is the
    // "expected 1 (root), got 2" of the message.
    if (c.pop_node) a11y.builder().pop();
    // Ending the frame closes whatever is still open, so even the unbalanced case delivers all
    // three nodes.
    TreeUpdate update = a11y.end_frame();
    EXPECT_EQ(log.lines, c.lines);
    ASSERT_EQ(update.nodes.size(), 3u);
    EXPECT_EQ(update.nodes.back().first, 0u) << "the root closes last";
    for (const auto& [id, node] : update.nodes) {
      if (id == 5) {
        EXPECT_EQ(node.children, (std::vector<NodeId>{7})) << "kept in order, the dangling one gone";
      }
    }
  }
}

// Goes through the warnings one by one. They are advisory: after each of them the frame carries
// on, and the last claim decides the result.
TEST(A11yEndOfFrame, FocusLandsOnANodeOfTheTree) {
  zoda::A11y a11y;
  a11y.begin_frame();
  LogCapture log;
  ASSERT_TRUE(a11y.builder().push(5, Node(Role::List)));
  // Node 5 was pushed but not registered as focusable, so this is noted, yet the focus is still
  // recorded; the second call below finds it already set.
  a11y.set_focus(5);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"zoda::window::a11y: a11y: set_focus called for a node that was not "
                                                 "registered with set_focusable (#5)"}));
  a11y.set_focus(5);
  EXPECT_TRUE(has_line(log, "a11y: set_focus called more than once in a single frame; using last-wins (#5)"));
  // Pointing the active descendant at the node that already has the focus says nothing new and is
  // noted as such.
  a11y.set_active_descendant(5);
  EXPECT_TRUE(has_line(log, "a11y: set_active_descendant called on the focused node (#5)"));
  // Pushed while node 5 is still open, which makes node 6 its child and so a true descendant of
  // the focused node.
  ASSERT_TRUE(a11y.builder().push(6, Node(Role::ListItem)));
  a11y.set_active_descendant(6);
  a11y.set_active_descendant(6);
  EXPECT_TRUE(has_line(log, "a11y: multiple nodes claimed the active descendant this frame; using last-wins (#6)"));
  a11y.builder().pop();
  a11y.builder().pop();
  // The active descendant wins over the focused node: focus was set to 5, and the update reports
  // 6.
  EXPECT_EQ(a11y.end_frame().focus, 6u);
}

TEST_F(A11yTreeFixture, ActionRequestsRunHandlersOrActLikeTheUser) {
  // Declared before the window opens because the handlers keep a reference to it.
  std::vector<std::string> seen;
  FocusHandle box = make_focus_handle();
  open([&seen, box](Window&, App&) {
    // Makes a handler that notes its name, plus "=" and the data if the request carried some:
    // "value" with "7" becomes "value=7".
    auto record = [&seen](const char* what) {
      return [&seen, what](std::optional<std::string> data, Window&, App&) {
        seen.push_back(std::string(what) + (data ? "=" + *data : ""));
      };
    };
    return zoda::element::into_any(
        placed(div(), 0, 0, 400, 300)
            .child(placed(div().id("press").role(Role::Button).aria_label("press"), 10, 20, 100, 40)
                       .on_mouse_down(MouseButton::Left,
                                      [&seen](const zoda::MouseDownEvent& e, Window&, App&) {
                                        seen.push_back("down " + std::to_string(int(e.position.x.value)) + "," +
                                                       std::to_string(int(e.position.y.value)) + " x" +
                                                       std::to_string(e.click_count));
                                      })
                       .on_mouse_up(MouseButton::Left,
                                    [&seen](const zoda::MouseUpEvent& e, Window&, App&) {
                                      seen.push_back("up x" + std::to_string(e.click_count));
                                    }))
            .child(placed(div().id("slider").role(Role::Slider).aria_label("slider"), 200, 20, 100, 40)
                       .on_a11y_action(A11yAction::Increment, record("first"))
                       .on_a11y_action(A11yAction::SetValue, record("value"))
                       .on_a11y_action(A11yAction::Increment, record("second")))
            .child(placed(div().id("box").role(Role::CheckBox).aria_label("box").track_focus(box), 10, 100, 20, 20)));
  });
  activate();
  // Nobody declares these actions on the nodes by hand: Increment follows from the registered
  // handler and Focus from the tracked focus handle.
  EXPECT_TRUE(node(node_of("slider"))->supports_action(A11yAction::Increment));
  EXPECT_TRUE(node(node_of("box"))->supports_action(A11yAction::Focus));

  // The button has no handler for Click, so the request turns into a mouse press and release at
  // the centre of its bounds: x is 10 + 100 / 2 = 60 and y is 20 + 40 / 2 = 40.
  request(A11yAction::Click, node_of("press"));
  EXPECT_EQ(seen, (std::vector<std::string>{"down 60,40 x1", "up x1"})) << "at the centre, one click";
  seen.clear();
  // Both Increment handlers run, in the order they were added, and the SetValue handler registered
  // between them stays out of it.
  request(A11yAction::Increment, node_of("slider"));
  request(A11yAction::SetValue, node_of("slider"), "7");
  request(A11yAction::Increment, node_of("slider"));  // still there between frames
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "value=7", "first", "second"}));

  // The box has no handler for Focus or Blur either; these act on the window's focus directly.
  request(A11yAction::Focus, node_of("box"));
  EXPECT_EQ(focused(), box.id());
  request(A11yAction::Blur, node_of("box"));
  EXPECT_EQ(focused(), std::nullopt);

  LogCapture log;
  seen.clear();
  // An action on a known node that nothing can carry out is logged. The two requests after it are
  // dropped in silence, so exactly one line is expected.
  request(A11yAction::ScrollDown, node_of("press"));
  request(A11yAction::Click, 12345);  // no bounds: nothing
  request(A11yAction::Focus, node_of("press"));  // not focusable: nothing
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(log.lines, (std::vector<std::string>{"zoda::window: Unhandled a11y action: scroll_down on #" +
                                                 std::to_string(node_of("press"))}));
}

}  // namespace zoda_a11y_tree_test
