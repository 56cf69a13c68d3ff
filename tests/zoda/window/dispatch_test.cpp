/*
 * Drives a dispatch tree through pushes, pops, declarations and listener registrations, then reads
 * back parents, paths, stacks, id lookups and listener lists. Declarations and listeners go to the
 * node on top of the node stack, so the order of calls decides the expected indices. Listeners
 * here are no-ops: their identity and their reference counts are what gets checked. Hand-built
 * trees cover single operations, truncation and fatal preconditions. The last test moves a range
 * out of an older tree and compares the result with building the same nodes afresh, over random
 * trees from fixed seeds.
 */
#include "zoda/window/input/dispatch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zoda/keymap/action.h"
#include "zoda/app/app.h"
#include "zoda/keymap/keymap.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"
#include "zoda_test/expect_fatal.h"

namespace {

using zoda::DispatchTree;
using zoda::EntityId;
using zoda::FocusId;
using zoda::KeyContext;
using zoda::window::DispatchNodeIndex;
using zoda::window::DispatchRange;
using zoda::window::dispatch::ActionListener;
using zoda::window::dispatch::KeyListener;
using zoda::window::dispatch::ModifiersChangedListener;

// Two separate action types, so that a listener for one can be told from a key binding for the
// other.
ZODA_UNIT_ACTION(Save, "test::Save");
ZODA_UNIT_ACTION(Close, "test::Close");

// Each tree gets a fresh keymap of its own, so bindings added through one tree's keymap() do not
// show up in another tree.
DispatchTree new_tree() { return DispatchTree(zoda::make_rc<zoda::RefCell<zoda::Keymap>>()); }

// The callback is empty because the tests never call it. They tell listeners apart with ptr_eq and
// follow ownership with strong_count.
KeyListener key_listener() {
  return KeyListener::make([](zoda::AnyRef, zoda::DispatchPhase, zoda::Window&, zoda::App&) {});
}
ActionListener action_listener() {
  return ActionListener::make([](const zoda::Action&, zoda::DispatchPhase, zoda::Window&, zoda::App&) {});
}
ModifiersChangedListener modifiers_listener() {
  return ModifiersChangedListener::make([](const zoda::ModifiersChangedEvent&, zoda::Window&, zoda::App&) {});
}

KeyContext context(const char* text) { return KeyContext::try_from(text); }

// Gives one name per context, outermost first. It reads just the first entry's key, which is
// enough for the one-word contexts used here; front() needs a context with at least one entry.
std::vector<std::string> context_names(const DispatchTree& tree) {
  std::vector<std::string> names;
  for (const KeyContext& c : tree.context_stack()) names.push_back(c.entries().front().key);
  return names;
}

// Copies the path into a vector so that it can be compared with a literal list, root first and
// `at` last.
std::vector<DispatchNodeIndex> path_of(const DispatchTree& tree, DispatchNodeIndex at) {
  auto path = tree.dispatch_path(at);
  return {path.begin(), path.end()};
}

// Ids written by hand: the tree stores, compares and looks them up without a live focus handle or
// entity behind them. Focus and view ids may share the same words, as kFocusA and kViewA do,
// because they are looked up separately.
constexpr FocusId kFocusA{1, 1};
constexpr FocusId kFocusB{2, 1};
constexpr FocusId kFocusC{3, 1};
constexpr EntityId kViewA{1, 1};
constexpr EntityId kViewB{2, 1};

// Indices follow push order, so a parent comes before its children and a subtree fills one
// unbroken run: b's subtree is 3 to 5. That is what lets a DispatchRange of two indices describe
// whole subtrees.
TEST(DispatchTree, NodesArePushedInPreOrderAndPathsRunFromTheRoot) {
  DispatchTree tree = new_tree();
  DispatchNodeIndex root = tree.push_node();
  DispatchNodeIndex a = tree.push_node();
  DispatchNodeIndex a1 = tree.push_node();
  tree.pop_node();
  tree.pop_node();
  DispatchNodeIndex b = tree.push_node();
  DispatchNodeIndex b1 = tree.push_node();
  DispatchNodeIndex b1x = tree.push_node();
  tree.pop_node();
  tree.pop_node();
  tree.pop_node();
  tree.pop_node();
  // The four pops above emptied the stack, so this node gets no parent. One tree may hold several
  // roots.
  DispatchNodeIndex second_root = tree.push_node();
  tree.pop_node();

  EXPECT_EQ((std::vector<DispatchNodeIndex>{0, 1, 2, 3, 4, 5, 6}),
            (std::vector<DispatchNodeIndex>{root, a, a1, b, b1, b1x, second_root}));
  EXPECT_EQ(tree.node(a1).parent, a);
  EXPECT_EQ(tree.node(b).parent, root);
  EXPECT_FALSE(tree.node(second_root).parent);
  EXPECT_EQ(path_of(tree, root), (std::vector<DispatchNodeIndex>{root}));
  EXPECT_EQ(path_of(tree, b1x), (std::vector<DispatchNodeIndex>{root, b, b1, b1x}));
  EXPECT_EQ(path_of(tree, second_root), (std::vector<DispatchNodeIndex>{second_root}));
  EXPECT_TRUE(tree.node_stack().empty());
}

TEST(DispatchTree, StacksFollowTheNodesThatDeclareContextsAndViews) {
  DispatchTree tree = new_tree();
  tree.push_node();
  tree.set_key_context(context("Workspace"));
  tree.set_view_id(kViewA);
  DispatchNodeIndex inner = tree.push_node();
  // The same view as the innermost one: the node stays without a view id.
  tree.set_view_id(kViewA);
  EXPECT_FALSE(tree.node(inner).view_id);
  // Since the inner node recorded no view, the lookup still names the outer node that declared it
  // first.
  EXPECT_EQ(tree.view_node_id(kViewA), 0u);
  tree.set_key_context(context("Pane"));
  tree.set_key_context(context("Editor"));  // replaces the node's context, pushes again
  ASSERT_NE(tree.key_context(inner), nullptr);
  EXPECT_EQ(*tree.key_context(inner), context("Editor"));
  // Two nodes give three entries: replacing a context changes what the node holds but adds to the
  // stack.
  EXPECT_EQ(context_names(tree), (std::vector<std::string>{"Workspace", "Pane", "Editor"}));

  tree.pop_node();  // one context off per node; the view belongs to the parent
  EXPECT_EQ(context_names(tree), (std::vector<std::string>{"Workspace", "Pane"}));
  EXPECT_EQ(tree.view_stack(), (std::vector<EntityId>{kViewA}));
  tree.push_node();
  // Differs from the innermost view, kViewA, so this time the node records the id and the view
  // stack grows.
  tree.set_view_id(kViewB);
  EXPECT_EQ(tree.view_stack(), (std::vector<EntityId>{kViewA, kViewB}));
  tree.pop_node();
  tree.pop_node();
  EXPECT_TRUE(tree.view_stack().empty());
  EXPECT_TRUE(tree.node_stack().empty());

  // Clearing must forget the id lookups along with the nodes, or kViewA would go on naming node 0
  // of an empty tree.
  tree.clear();
  EXPECT_EQ(tree.len(), 0u);
  EXPECT_FALSE(tree.view_node_id(kViewA));
}

// Nodes are created in a first pass and activated again by index in a second. set_active_node must
// leave the stacks holding exactly the chain from the root to the given node, whatever was active
// before.
TEST(DispatchTree, PaintReactivatesNodesAndRebuildsAChainWhoseParentIsNotOnTheStack) {
  DispatchTree tree = new_tree();
  DispatchNodeIndex root = tree.push_node();
  tree.set_view_id(kViewA);
  DispatchNodeIndex a = tree.push_node();
  DispatchNodeIndex a1 = tree.push_node();
  tree.set_view_id(kViewB);
  tree.pop_node();
  tree.pop_node();
  DispatchNodeIndex b = tree.push_node();
  tree.pop_node();
  tree.pop_node();

  // Paint in prepaint order: each node goes on its parent, contexts set as paint declares them.
  tree.set_active_node(root);
  tree.set_key_context(context("Workspace"));
  tree.set_active_node(a);
  tree.set_key_context(context("Pane"));
  tree.set_active_node(a1);
  EXPECT_EQ(tree.node_stack(), (std::vector<DispatchNodeIndex>{root, a, a1}));
  // Nobody declares views in this second pass: they were recorded on the nodes in the first one,
  // and activating a node puts its recorded view back on the stack.
  EXPECT_EQ(tree.view_stack(), (std::vector<EntityId>{kViewA, kViewB}));
  tree.set_active_node(b);  // a1 and a are popped
  EXPECT_EQ(tree.node_stack(), (std::vector<DispatchNodeIndex>{root, b}));
  EXPECT_EQ(context_names(tree), (std::vector<std::string>{"Workspace"}));
  EXPECT_EQ(tree.view_stack(), (std::vector<EntityId>{kViewA}));

  // Out of order (a deferred draw): the stack runs empty, so the chain is rebuilt root first.
  tree.set_active_node(a1);
  EXPECT_EQ(tree.node_stack(), (std::vector<DispatchNodeIndex>{root, a, a1}));
  // Both contexts come back without being declared again, because root and a kept them from their
  // earlier activation.
  EXPECT_EQ(context_names(tree), (std::vector<std::string>{"Workspace", "Pane"}));
  EXPECT_EQ(tree.view_stack(), (std::vector<EntityId>{kViewA, kViewB}));

  // From an empty stack too.
  while (!tree.node_stack().empty()) tree.pop_node();
  tree.set_active_node(b);
  EXPECT_EQ(tree.node_stack(), (std::vector<DispatchNodeIndex>{root, b}));
  EXPECT_EQ(tree.view_stack(), (std::vector<EntityId>{kViewA}));
  // The stack holds root and b here. Activating root must leave it there once, not add a second
  // entry above b.
  tree.set_active_node(root);
  EXPECT_EQ(tree.node_stack(), (std::vector<DispatchNodeIndex>{root}));
}

TEST(DispatchTree, ListenersGoToTheActiveNodeInCallOrder) {
  DispatchTree tree = new_tree();
  tree.push_node();
  DispatchNodeIndex child = tree.push_node();
  KeyListener k1 = key_listener(), k2 = key_listener();
  ActionListener save = action_listener();
  ModifiersChangedListener mods = modifiers_listener();
  tree.on_key_event(k1);
  tree.on_key_event(k2);
  tree.on_action(zoda::type_id<Save>(), save);
  tree.on_modifiers_changed(mods);
  // The list is returned by value and holds its own references to the listeners, which matters
  // wherever strong_count is checked.
  std::vector<KeyListener> keys = tree.key_listeners(child);
  ASSERT_EQ(keys.size(), 2u);
  // Identity is compared, since the two callbacks are alike and only ptr_eq can show that call
  // order was kept.
  EXPECT_TRUE(ptr_eq(keys[0], k1));
  EXPECT_TRUE(ptr_eq(keys[1], k2));
  std::vector<zoda::window::DispatchActionListener> actions = tree.action_listeners(child);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].action_type, zoda::type_id<Save>());
  EXPECT_EQ(tree.modifier_listeners(child).size(), 1u);
  // Node 0 is an open ancestor, yet gets nothing: a listener belongs to the top node alone.
  EXPECT_TRUE(tree.key_listeners(0).empty());
}

TEST(DispatchTree, FocusPathsAndContainment) {
  DispatchTree tree = new_tree();
  tree.push_node();  // 0, no focus id
  tree.push_node();  // 1
  tree.set_focus_id(kFocusA);
  tree.push_node();  // 2, no focus id
  tree.push_node();  // 3
  tree.set_focus_id(kFocusB);
  tree.pop_node();
  tree.pop_node();
  tree.pop_node();
  tree.push_node();  // 4, a sibling of 1
  tree.set_focus_id(kFocusC);

  // Node 3 declares B, and its chain is 0, 1, 2, 3. Nodes 0 and 2 have no focus id and are left
  // out, which gives A, B. An id that no node declares gives an empty path instead of a failure.
  auto path = tree.focus_path(kFocusB);
  EXPECT_EQ((std::vector<FocusId>(path.begin(), path.end())), (std::vector<FocusId>{kFocusA, kFocusB}));
  EXPECT_TRUE(tree.focus_path(FocusId{9, 1}).empty());

  EXPECT_TRUE(tree.focus_contains(kFocusA, kFocusB));
  EXPECT_FALSE(tree.focus_contains(kFocusB, kFocusA));
  // C sits on node 4, a sibling of node 1, so it is not on the way from the root to B.
  EXPECT_FALSE(tree.focus_contains(kFocusC, kFocusB));
  EXPECT_TRUE(tree.focus_contains(FocusId{9, 1}, FocusId{9, 1}));  // equal ids, in the tree or not
  // With two different ids, one unknown id on either side is enough to make the answer false.
  EXPECT_FALSE(tree.focus_contains(FocusId{9, 1}, kFocusB));
  EXPECT_FALSE(tree.focus_contains(kFocusA, FocusId{9, 1}));
}

TEST(DispatchTree, AnActionIsAvailableOnlyWhereAListenerOnThePathTakesItsType) {
  DispatchTree tree = new_tree();
  // Close gets a binding and no listener, Save a listener and no binding. The checks below thus
  // show that availability depends on the listeners and not on the keymap.
  tree.keymap()->borrow_mut()->add_bindings({zoda::keymap::KeyBinding::make("ctrl-w", Close{})});
  tree.push_node();
  tree.on_action(zoda::type_id<Save>(), action_listener());
  // A child of the listening node: its path is 0, 1 and so includes the Save listener. The node
  // pushed as `outside` is a second root, whose path holds only itself.
  DispatchNodeIndex inside = tree.push_node();
  tree.pop_node();
  tree.pop_node();
  DispatchNodeIndex outside = tree.push_node();

  EXPECT_TRUE(tree.is_action_available(Save{}, inside));
  EXPECT_FALSE(tree.is_action_available(Save{}, outside));
  EXPECT_FALSE(tree.is_action_available(Close{}, inside));  // bound, but nobody listens
}

// The focused id is passed although nothing in the range can hold it, so contains_focus must come
// out false.
TEST(DispatchTree, ReusingAnEmptyRangeChangesNothing) {
  DispatchTree previous = new_tree();
  previous.push_node();
  previous.pop_node();
  DispatchTree tree = new_tree();
  tree.push_node();
  tree.set_key_context(context("Workspace"));
  // A range whose start lies past its end counts as empty, just like 0 to 0. The new range is then
  // empty too and sits at the tree's current length, 1 to 1.
  for (DispatchRange range : {DispatchRange{0, 0}, DispatchRange{1, 0}}) {
    zoda::window::ReusedDispatchRange reused = tree.reuse_subtree(range, previous, kFocusA);
    EXPECT_EQ(reused.new_range, (DispatchRange{1, 1}));
    EXPECT_FALSE(reused.contains_focus);
    EXPECT_EQ(tree.len(), 1u);
    EXPECT_EQ(tree.node_stack(), (std::vector<DispatchNodeIndex>{0}));
    EXPECT_EQ(context_names(tree), (std::vector<std::string>{"Workspace"}));
  }
}

// Indices shift by a fixed amount: the range starts at 1 and the new tree has three nodes, so old
// 1, 2 and 3 become 3, 4 and 5. A parent inside the range shifts along with its child, while a
// parent outside it is replaced by the active node.
TEST(DispatchTree, ReusedSiblingSubtreesHangOnTheActiveNodeAndTakeTheirListenersAlong) {
  DispatchTree previous = new_tree();
  previous.push_node();  // 0: outside the range
  previous.push_node();  // 1: first subtree
  previous.set_focus_id(kFocusA);
  KeyListener moved = key_listener();
  previous.on_key_event(moved);
  previous.push_node();  // 2: child of 1
  previous.pop_node();
  previous.pop_node();
  previous.push_node();  // 3: second subtree, parent 0 lies outside the range
  previous.set_view_id(kViewB);
  previous.pop_node();
  previous.pop_node();

  DispatchTree tree = new_tree();
  tree.push_node();
  tree.push_node();
  DispatchNodeIndex anchor = tree.push_node();
  zoda::window::ReusedDispatchRange reused = tree.reuse_subtree(DispatchRange{1, 4}, previous, kFocusA);
  EXPECT_EQ(reused.old_range, (DispatchRange{1, 4}));
  EXPECT_EQ(reused.new_range, (DispatchRange{3, 6}));
  // Old node 1 declares kFocusA, the id passed as focused.
  EXPECT_TRUE(reused.contains_focus);
  EXPECT_EQ(tree.node(3).parent, anchor);
  EXPECT_EQ(tree.node(4).parent, 3u);
  EXPECT_EQ(tree.node(5).parent, anchor);
  EXPECT_EQ(tree.focusable_node_id(kFocusA), 3u);
  EXPECT_EQ(tree.view_node_id(kViewB), 5u);
  // Reuse adds nodes but opens none, so the three nodes pushed by hand are still the whole stack,
  // and view B is recorded on node 5 without staying on the view stack.
  EXPECT_EQ(tree.node_stack(), (std::vector<DispatchNodeIndex>{0, 1, 2}));
  EXPECT_TRUE(tree.view_stack().empty());

  std::vector<KeyListener> keys = tree.key_listeners(3);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(ptr_eq(keys[0], moved));
  EXPECT_EQ(moved.strong_count(), 3u);  // moved, not copied: `moved`, the tree's and `keys`
  EXPECT_TRUE(previous.key_listeners(1).empty());

  // Only the listeners have left `previous`; its nodes and focus ids can still be read, so ranges
  // of it can be reused again. Old node 2 declares no focus id. Old node 1 does declare kFocusA,
  // but the next call passes no focused id to match it with.
  EXPECT_FALSE(tree.reuse_subtree(DispatchRange{2, 3}, previous, kFocusA).contains_focus);
  EXPECT_FALSE(tree.reuse_subtree(DispatchRange{1, 2}, previous, std::nullopt).contains_focus);
}

// A failed drawing step is rolled back: ids declared only by dropped nodes go, ids that a
// surviving node declared first stay routed to it.
// A focus id is found among the newer declarations by a scan until lookups grow frequent, then
// through the index: both answer alike, the latest declaration of an id winning.
TEST(DispatchTree, FocusLookupsAnswerAlikeBeforeAndAfterIndexing) {
  DispatchTree tree = new_tree();
  tree.push_node();  // 0
  tree.set_focus_id(kFocusA);
  tree.push_node();  // 1
  tree.set_focus_id(kFocusB);
  tree.pop_node();
  tree.push_node();  // 2: A again
  tree.set_focus_id(kFocusA);
  tree.pop_node();
  tree.pop_node();
  // Twelve rounds of three lookups with no declaration in between. Every round must give the same
  // answers, whichever way they are found.
  for (int lookup = 0; lookup < 12; ++lookup) {
    SCOPED_TRACE(lookup);
    // Nodes 0 and 2 both declare A, and the later one wins.
    EXPECT_EQ(tree.focusable_node_id(kFocusA), 2u);
    EXPECT_EQ(tree.focusable_node_id(kFocusB), 1u);
    EXPECT_FALSE(tree.focusable_node_id(kFocusC));
  }
  // Declared after the index was built: found again by a scan, over the indexed ones.
  tree.push_node();  // 3
  tree.set_focus_id(kFocusB);
  tree.set_focus_id(kFocusC);  // B's declaration still names node 3
  EXPECT_EQ(tree.focusable_node_id(kFocusB), 3u);
  EXPECT_EQ(tree.focusable_node_id(kFocusC), 3u);
  // Node 3 was pushed on an empty stack and is a root, so A cannot be an ancestor of C.
  EXPECT_FALSE(tree.focus_contains(kFocusA, kFocusC));
  tree.pop_node();
  // Keeps nodes 0 to 2. B falls back from node 3 to its earlier declaration on node 1, and C,
  // declared only on node 3, is gone. The node is popped first because truncation leaves the
  // stacks alone.
  tree.truncate(3);
  EXPECT_EQ(tree.focusable_node_id(kFocusB), 1u);
  EXPECT_FALSE(tree.focusable_node_id(kFocusC));
  tree.clear();
  EXPECT_FALSE(tree.focusable_node_id(kFocusA));
}

TEST(DispatchTree, TruncationKeepsTheIndexEntriesOfSurvivingDeclarations) {
  DispatchTree tree = new_tree();
  tree.push_node();  // 0
  tree.set_focus_id(kFocusA);
  tree.set_view_id(kViewA);
  tree.push_node();  // 1
  tree.set_focus_id(kFocusC);
  tree.pop_node();
  tree.pop_node();
  // The length serves as the mark to return to: 2 here, so the step's nodes are 2 and 3.
  size_t before_step = tree.len();
  tree.push_node();  // 2: the step redeclares A and the view and adds B
  tree.set_focus_id(kFocusA);
  // The view stack is empty at this point, so the repeated view is recorded on node 2 instead of
  // being swallowed as equal to the innermost one.
  tree.set_view_id(kViewA);
  tree.push_node();  // 3
  tree.set_focus_id(kFocusB);
  tree.set_focus_id(kFocusC);  // B's entry still names node 3, which now declares C
  // Looks A up before truncating, so that the rollback also has to undo an answer that was already
  // given.
  ASSERT_EQ(tree.focusable_node_id(kFocusA), 2u);

  tree.truncate(before_step);
  EXPECT_EQ(tree.len(), 2u);
  // A, C and the view all return to the nodes that declared them before the step.
  EXPECT_EQ(tree.focusable_node_id(kFocusA), 0u);
  EXPECT_EQ(tree.focusable_node_id(kFocusC), 1u);
  EXPECT_EQ(tree.view_node_id(kViewA), 0u);
  EXPECT_FALSE(tree.focusable_node_id(kFocusB));
  // Goes from node 1 up to node 0, so parents and focus ids of the surviving nodes are intact too.
  auto path = tree.focus_path(kFocusC);
  EXPECT_EQ((std::vector<FocusId>(path.begin(), path.end())), (std::vector<FocusId>{kFocusA, kFocusC}));
  EXPECT_EQ(tree.node_stack().size(), 2u);  // the stacks are the caller's to unwind

  // Zero is a valid length and drops every node together with its ids.
  tree.truncate(0);
  EXPECT_FALSE(tree.focusable_node_id(kFocusA));
  EXPECT_FALSE(tree.view_node_id(kViewA));
}

// Listeners live apart from the nodes: a rolled-back node's go at once, and a surviving node's
// list goes on growing in call order, also when it was added to between later nodes.
TEST(DispatchTree, TruncationReleasesTheDroppedListenersAndKeepsTheSurvivorsLists) {
  DispatchTree tree = new_tree();
  DispatchNodeIndex root = tree.push_node();
  KeyListener first = key_listener(), dropped = key_listener(), last = key_listener();
  ActionListener dropped_action = action_listener();
  tree.on_key_event(first);
  tree.push_node();
  tree.set_key_context(context("Dropped"));
  tree.on_key_event(dropped);
  tree.on_action(zoda::type_id<Save>(), dropped_action);
  tree.set_active_node(root);  // the root again, between the dropped node's listeners
  tree.on_key_event(last);
  // One reference is held by the local variable and one by the tree. Once the node is dropped,
  // just the local one may remain, so a rolled-back step keeps no callback alive.
  EXPECT_EQ(dropped.strong_count(), 2u);

  tree.truncate(1);
  EXPECT_EQ(dropped.strong_count(), 1u);
  EXPECT_EQ(dropped_action.strong_count(), 1u);
  KeyListener after = key_listener();
  // The root is still on the node stack after the truncation, so the new listener joins its list
  // behind `first` and `last`.
  tree.on_key_event(after);
  std::vector<KeyListener> keys = tree.key_listeners(root);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_TRUE(ptr_eq(keys[0], first));
  EXPECT_TRUE(ptr_eq(keys[1], last));
  EXPECT_TRUE(ptr_eq(keys[2], after));

  tree.set_key_context(context("Root"));
  tree.set_key_context(context("Replaced"));
  ASSERT_NE(tree.key_context(root), nullptr);
  EXPECT_EQ(*tree.key_context(root), context("Replaced"));
  // `keys` holds references of its own. Without emptying it, `first` would still count two owners
  // after the tree is cleared.
  keys.clear();
  tree.clear();
  EXPECT_EQ(first.strong_count(), 1u);
}

// The calls up to push_node all need an active node, and the stack is empty. The later ones give
// an index or a range past the end, which stops with a message and is not clamped.
TEST(DispatchTree, BrokenPreconditionsAreFatal) {
  DispatchTree tree = new_tree();
  const char* none = "called `Option::unwrap()` on a `None` value";
  EXPECT_FATAL(tree.pop_node(), none);
  EXPECT_FATAL(tree.set_key_context(context("Editor")), none);
  EXPECT_FATAL(tree.set_focus_id(kFocusA), none);
  EXPECT_FATAL(tree.set_view_id(kViewA), none);
  EXPECT_FATAL(tree.on_key_event(key_listener()), none);
  EXPECT_FATAL(tree.on_action(zoda::type_id<Save>(), action_listener()), none);
  EXPECT_FATAL(tree.on_modifiers_changed(modifiers_listener()), none);
  tree.push_node();
  EXPECT_FATAL(tree.set_active_node(1), "index out of bounds: the len is 1 but the index is 1");
  EXPECT_FATAL((void)tree.dispatch_path(3), "index out of bounds: the len is 1 but the index is 3");
  // The new length may not exceed the current one: asking for 2 nodes when there is 1 is an error,
  // not a no-op.
  EXPECT_FATAL(tree.truncate(2), "range start index 2 out of range for slice of length 1");
  DispatchTree previous = new_tree();
  // The range is checked against the tree it is taken from, here an empty one.
  EXPECT_FATAL((void)tree.reuse_subtree(DispatchRange{0, 1}, previous, std::nullopt),
               "range end index 1 out of range for slice of length 0");
}

// ---- reuse against rebuilding, over random trees

struct NodeSpec {
  // Nesting level, 0 for a root. In a pre-order list the depths alone fix the shape: 0, 1, 2, 1 is
  // a root with two children, the first of which has a child.
  size_t depth = 0;
  std::optional<std::string> context;
  std::optional<FocusId> focus;
  std::optional<EntityId> view;
  // The handles are kept here so that several trees can be given the very same listeners and then
  // be compared by identity.
  std::vector<KeyListener> keys;
  std::vector<zoda::window::DispatchActionListener> actions;
  std::vector<ModifiersChangedListener> modifiers;
};

std::vector<NodeSpec> random_forest(std::mt19937& rng, size_t count) {
  std::vector<NodeSpec> nodes;
  const char* names[] = {"Workspace", "Pane", "Editor"};
  for (size_t i = 0; i < count; ++i) {
    NodeSpec n;
    // A node lies at most one level below the one before it, so each list is a valid pre-order
    // walk and starts with a root.
    size_t max_depth = nodes.empty() ? 0 : nodes.back().depth + 1;
    n.depth = std::uniform_int_distribution<size_t>(0, max_depth)(rng);
    if (rng() % 3 == 0) n.context = names[rng() % 3];
    // Ids come from a small set, 1 to 6 for focus and 1 to 3 for views, so that they often repeat
    // within a tree and the rule that the latest declaration wins gets exercised.
    if (rng() % 3 == 0) n.focus = FocusId{static_cast<uint32_t>(1 + rng() % 6), 1};
    if (rng() % 4 == 0) n.view = EntityId{static_cast<uint32_t>(1 + rng() % 3), 1};
    for (size_t k = rng() % 3; k > 0; --k) n.keys.push_back(key_listener());
    if (rng() % 2) n.actions.push_back({rng() % 2 ? zoda::type_id<Save>() : zoda::type_id<Close>(), action_listener()});
    if (rng() % 4 == 0) n.modifiers.push_back(modifiers_listener());
    nodes.push_back(std::move(n));
  }
  return nodes;
}

// Pushes the nodes (depths relative to `base`) the way prepaint and paint would, and leaves the
// stack as deep as it was plus `base`.
void build(DispatchTree& tree, const std::vector<NodeSpec>& nodes, size_t base_stack) {
  // The first node's depth counts as level zero, so a piece cut from the middle of a list can be
  // hung on whatever node is active. No later node may be shallower than the first.
  size_t base_depth = nodes.empty() ? 0 : nodes.front().depth;
  for (const NodeSpec& n : nodes) {
    while (tree.node_stack().size() > base_stack + (n.depth - base_depth)) tree.pop_node();
    // The loop above has popped down to this node's parent. With a base stack of 2 and depths 3,
    // 4, 4, the pushes happen at stack sizes 2, 3 and 3, the last after one pop.
    tree.push_node();
    if (n.context) tree.set_key_context(context(n.context->c_str()));
    if (n.focus) tree.set_focus_id(*n.focus);
    if (n.view) tree.set_view_id(*n.view);
    for (const KeyListener& l : n.keys) tree.on_key_event(l);
    for (const auto& l : n.actions) tree.on_action(l.action_type, l.listener);
    for (const ModifiersChangedListener& l : n.modifiers) tree.on_modifiers_changed(l);
  }
  while (tree.node_stack().size() > base_stack) tree.pop_node();
}

// Order counts as well as identity: the same listeners in another order are not the same list.
template <class L>
bool same_listeners(const std::vector<L>& a, const std::vector<L>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!ptr_eq(a[i], b[i])) return false;
  }
  return true;
}

void expect_same_trees(const DispatchTree& a, const DispatchTree& b) {
  // A failed ASSERT returns from this helper only, so the calling test goes on and has to look for
  // failures itself. Equal lengths come first because the loop indexes both trees.
  ASSERT_EQ(a.len(), b.len());
  for (DispatchNodeIndex i = 0; i < a.len(); ++i) {
    const zoda::window::DispatchNode& x = a.node(i);
    const zoda::window::DispatchNode& y = b.node(i);
    EXPECT_EQ(x.parent, y.parent) << "node " << i;
    // Must stop on a mismatch, because the context of both trees is dereferenced next.
    ASSERT_EQ(a.key_context(i) != nullptr, b.key_context(i) != nullptr) << "node " << i;
    if (a.key_context(i)) {
      EXPECT_EQ(*a.key_context(i), *b.key_context(i)) << "node " << i;
    }
    EXPECT_EQ(x.focus_id, y.focus_id) << "node " << i;
    EXPECT_EQ(x.view_id, y.view_id) << "node " << i;
    EXPECT_TRUE(same_listeners(a.key_listeners(i), b.key_listeners(i))) << "node " << i;
    EXPECT_TRUE(same_listeners(a.modifier_listeners(i), b.modifier_listeners(i))) << "node " << i;
    std::vector<zoda::window::DispatchActionListener> xa = a.action_listeners(i), ya = b.action_listeners(i);
    ASSERT_EQ(xa.size(), ya.size()) << "node " << i;
    for (size_t k = 0; k < xa.size(); ++k) {
      EXPECT_EQ(xa[k].action_type, ya[k].action_type);
      EXPECT_TRUE(ptr_eq(xa[k].listener, ya[k].listener));
    }
  }
  // Covers every id random_forest can draw, so an id that is missing from one tree has to be
  // missing from the other.
  for (uint32_t id = 1; id <= 6; ++id) EXPECT_EQ(a.focusable_node_id(FocusId{id, 1}), b.focusable_node_id(FocusId{id, 1}));
  for (uint32_t id = 1; id <= 3; ++id) EXPECT_EQ(a.view_node_id(EntityId{id, 1}), b.view_node_id(EntityId{id, 1}));
  EXPECT_EQ(a.node_stack(), b.node_stack());
  EXPECT_EQ(a.context_stack(), b.context_stack());
  EXPECT_EQ(a.view_stack(), b.view_stack());
}

TEST(DispatchTree, ReusingASubtreeBuildsWhatRebuildingItWould) {
  // The generator's numbers are fixed by the standard, but uniform_int_distribution is not, so a
  // seed can stand for different trees with another standard library.
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<NodeSpec> old_nodes = random_forest(rng, 1 + rng() % 40);
    std::vector<NodeSpec> prefix = random_forest(rng, rng() % 8);
    std::vector<NodeSpec> suffix = random_forest(rng, rng() % 4);

    // The cached range: one node's subtree, or several consecutive sibling subtrees.
    size_t start = rng() % old_nodes.size();
    size_t depth = old_nodes[start].depth;
    size_t end = start + 1;
    // Stops at a shallower node or after one to three sibling subtrees. For depths 0, 1, 2, 1, 1,
    // 0 with start 1 and two siblings, node 3 opens the second subtree and node 4 ends the loop,
    // giving the range 1 to 4.
    for (size_t siblings = 1 + rng() % 3; end < old_nodes.size(); ++end) {
      if (old_nodes[end].depth < depth) break;
      if (old_nodes[end].depth == depth && --siblings == 0) break;
    }
    std::vector<NodeSpec> cached(old_nodes.begin() + static_cast<std::ptrdiff_t>(start),
                                 old_nodes.begin() + static_cast<std::ptrdiff_t>(end));
    std::optional<FocusId> focused;
    if (rng() % 2) focused = FocusId{static_cast<uint32_t>(1 + rng() % 6), 1};
    bool holds_focus = false;
    // The test on `focused` is needed: two empty optionals compare equal, so a node without a
    // focus id would otherwise count as a match.
    for (const NodeSpec& n : cached) holds_focus |= focused && n.focus == focused;

    DispatchTree previous = new_tree();
    build(previous, old_nodes, 0);
    // Rebuilding declares what the cached nodes recorded: a view id that an ancestor's equal
    // view had swallowed stays absent.
    for (size_t i = start; i < end; ++i) cached[i - start].view = previous.node(i).view_id;

    // Both trees get the same prefix and keep its innermost nodes open, so the range lands on
    // an active node with contexts and views on the stacks.
    DispatchTree reused = new_tree();
    DispatchTree rebuilt = new_tree();
    // With 0 the stacks are empty and the range's top nodes have to become roots. With 1 there is
    // an active node with a context, and with 2 an active view as well.
    size_t open = rng() % 3;
    for (DispatchTree* tree : {&reused, &rebuilt}) {
      build(*tree, prefix, 0);
      for (size_t i = 0; i < open; ++i) {
        tree->push_node();
        if (i == 0) tree->set_key_context(context("Pane"));
        // This id is also one that random_forest draws, so the range may begin with the view that
        // is already active. Reuse must then leave that node without a view id, as set_view_id
        // does.
        if (i == 1) tree->set_view_id(EntityId{1, 1});
      }
    }

    size_t len_before = reused.len();
    zoda::window::ReusedDispatchRange result = reused.reuse_subtree(DispatchRange{start, end}, previous, focused);
    // `cached` holds its own references to the listeners, so this works although reuse_subtree has
    // just moved them out of `previous`.
    build(rebuilt, cached, rebuilt.node_stack().size());
    EXPECT_EQ(result.new_range, (DispatchRange{len_before, rebuilt.len()}));
    EXPECT_EQ(result.contains_focus, holds_focus);
    expect_same_trees(reused, rebuilt);
    for (size_t i = start; i < end; ++i) {
      EXPECT_TRUE(previous.key_listeners(i).empty());
      EXPECT_TRUE(previous.action_listeners(i).empty());
      EXPECT_TRUE(previous.modifier_listeners(i).empty());
    }

    // More nodes are added to both trees, to show that stacks, lookups and listener lists still
    // work alike after a reuse.
    for (DispatchTree* tree : {&reused, &rebuilt}) build(*tree, suffix, tree->node_stack().size());
    expect_same_trees(reused, rebuilt);
    // Ends at the first failing seed, so the output is about one pair of trees.
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
