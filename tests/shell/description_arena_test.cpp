// The element description: single-use rules and their texts, the running hash, templates copied
// in by graft and filled by slot writes, the node kinds' names and the description dump.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/shell/policy/policy.h"
#include "kit/shell/description/arena.h"
#include "kit/shell/style/table.h"

namespace {

using rizi_vivuz::value::Bridged;
using namespace rizi_vivuz::spec;

// Expected both for ids past the end of the arena and, further down, for slot writes that do not
// fit the node they name.
constexpr std::string_view STALE =
    "this element belongs to a previous render pass; elements are single-use values and must be rebuilt each time "
    "render runs";
// Compared byte for byte with the arena's message, so the dashes in it must match too.
constexpr std::string_view TAKEN =
    "this element was given to a method that takes one — a state style's declarations, or a named slot such as "
    "content — and cannot also be added to the tree";

// Success gives "ok" and never touches the error pointer, so a step that wrongly succeeds fails as
// a readable text mismatch instead of reading an error that is not there.
std::string error_text(const SpecResult& r) { return r ? std::string("ok") : r.error->message(); }

// The index is stored as given, without a lookup in the style table, which lets a dump case
// further down record an index that has no style.
SpecOp style_op(uint16_t index) { return SpecOp{NullaryStyle{index}}; }
SpecOp param_op(std::string_view name, double v) { return SpecOp{ParamStyle{intern(name), {Bridged::number(v)}}}; }

TEST(SpecArena, SingleUseRulesAndTheirTexts) {
  SpecArena a;
  // Ids count up from 0 in push order: parent is 0, child 1, slot 2. That is why 99 further down
  // is past the end.
  NodeId parent = a.push(Component::plain(Kind::Div));
  NodeId child = a.push(Component::plain(Kind::VFlex));
  NodeId slot = a.push(Component::plain(Kind::Div));

  // A fresh node added to itself; once it has a parent the attached check reports first.
  EXPECT_EQ(error_text(a.attach(child, child)), "an element cannot be added to itself");
  ASSERT_TRUE(a.attach(parent, child));
  EXPECT_EQ(error_text(a.attach(child, child)), "element `v_flex` was already added to a parent; elements are single-use values");
  EXPECT_EQ(error_text(a.attach(parent, child)), "element `v_flex` was already added to a parent; elements are single-use values");
  // A node in the tree is frozen: no operations, no children.
  EXPECT_EQ(error_text(a.push_op(child, style_op(1))), "element `v_flex` was already added to a parent; elements are single-use values");
  // The frozen node is the would-be parent this time. `slot` is still free here, so the text has
  // to name `v_flex`, the receiving side.
  EXPECT_EQ(error_text(a.attach(child, slot)), "element `v_flex` was already added to a parent; elements are single-use values");

  // Claimed: still takes operations and children, never a parent, never a second claim.
  ASSERT_TRUE(a.claim(slot));
  EXPECT_TRUE(a.push_op(slot, style_op(2)));
  EXPECT_EQ(error_text(a.attach(parent, slot)), TAKEN);
  EXPECT_EQ(error_text(a.claim(slot)), TAKEN);
  // An attached node refuses a claim with the attached text, not the claimed one: the message
  // tells which of the two uses came first.
  EXPECT_EQ(error_text(a.claim(child)), "element `v_flex` was already added to a parent; elements are single-use values");

  // Ids past the end, for every operation.
  EXPECT_EQ(error_text(a.push_op(99, style_op(1))), STALE);
  // `parent` is a valid id in both calls, so 99 alone causes the refusal, whichever of the two
  // positions it stands in.
  EXPECT_EQ(error_text(a.attach(99, parent)), STALE);
  EXPECT_EQ(error_text(a.attach(parent, 99)), STALE);
  EXPECT_EQ(error_text(a.claim(99)), STALE);

  // A registered component is named by its own name.
  NodeId reg = a.push(Component::registered(RegisteredSpec{"ColorWheel", nullptr, 3}));
  ASSERT_TRUE(a.attach(parent, reg));
  EXPECT_EQ(error_text(a.attach(parent, reg)), "element `ColorWheel` was already added to a parent; elements are single-use values");
}

TEST(SpecArena, ARefusalChangesNothing) {
  SpecArena a;
  NodeId parent = a.push(Component::plain(Kind::HFlex));
  NodeId child = a.push(Component::plain(Kind::Div));
  ASSERT_TRUE(a.attach(parent, child));
  // Taken after the one attach that succeeds, so whatever a refused call folded in would show as a
  // difference.
  uint64_t before = a.hash();
  EXPECT_FALSE(a.attach(parent, child));
  EXPECT_FALSE(a.claim(child));
  EXPECT_FALSE(a.push_op(child, style_op(4)));
  EXPECT_EQ(a.hash(), before);
  // The hash alone would miss a child or an operation that was stored but not folded, so the lists
  // are looked at as well. A size of 1 means the repeated attach appended no second entry.
  EXPECT_EQ(a.node(parent)->children.size(), 1u);
  EXPECT_TRUE(a.node(child)->ops.empty());
}

// An element put inside one it already holds would make the description a loop that every walk
// (the dump, the materializer, the check) follows without end: each way of placing one is
// refused, changes nothing, and the same places without the loop are taken.
TEST(SpecArena, AnElementIsNeverPlacedInsideItself) {
  // One text serves both ways of closing a loop, attaching a child and claiming for a holder.
  constexpr std::string_view INSIDE =
      "this element holds the element it would be put into (as a child, or in a slot such as content); an element "
      "cannot be placed inside itself";
  // Set-up and closing step are split so that the loop below can read the arena's state between
  // them.
  struct Case {
    const char* what;
    // Records the description; answers the step that would close a loop.
    std::function<std::function<SpecResult()>(SpecArena&)> record;
  };
  const Case cases[] = {
      {"a child of its own slot element",
       [](SpecArena& a) {
         NodeId owner = a.push(Component::plain(Kind::Div));
         NodeId content = a.push(Component::plain(Kind::Div));
         // The second argument names the holder. This is the link a loop check can follow upwards
         // from `content` to `owner`.
         EXPECT_TRUE(a.claim(content, owner));
         EXPECT_TRUE(a.push_op(owner, SpecOp{Slot{content, intern("content")}}));
         // Each round pushes a new text node, since a node that already has a parent would be
         // refused.
         for (int i = 0; i < 3; ++i) EXPECT_TRUE(a.attach(content, a.push(Component::Text("x"))));
         // The ids are captured by copy because these locals are gone when the step runs. The
         // arena is captured by reference and lives in the loop below until the step is done.
         return [&a, content, owner] { return a.attach(content, owner); };
       }},
      {"a child three holders down",
       [](SpecArena& a) {
         NodeId top = a.push(Component::plain(Kind::Div));
         NodeId trigger = a.push(Component::plain(Kind::Div));
         NodeId inner = a.push(Component::plain(Kind::Div));
         // The chain mixes both kinds of link: leaf holds top as a child, top holds trigger by
         // claim, trigger holds inner by claim. Putting leaf into inner closes it. No slot
         // operation is recorded, so the holders given to the claims must be enough for the
         // refusal.
         EXPECT_TRUE(a.claim(trigger, top));
         EXPECT_TRUE(a.claim(inner, trigger));
         NodeId leaf = a.push(Component::plain(Kind::Div));
         EXPECT_TRUE(a.attach(leaf, top));
         return [&a, inner, leaf] { return a.attach(inner, leaf); };
       }},
      {"a child of its own state style",
       [](SpecArena& a) {
         NodeId owner = a.push(Component::plain(Kind::Div));
         NodeId hover = a.push(Component::plain(Kind::Div));
         // No state style operation is pushed on `owner`; the holder named here is the sole record
         // that `hover` belongs to it.
         EXPECT_TRUE(a.claim(hover, owner));
         return [&a, hover, owner] { return a.attach(hover, owner); };
       }},
      {"the slot element of what it holds",
       [](SpecArena& a) {
         NodeId outer = a.push(Component::plain(Kind::Div));
         NodeId inner = a.push(Component::plain(Kind::Div));
         EXPECT_TRUE(a.attach(outer, inner));
         // The closing step is a claim this time: outer already has inner as a child, and inner is
         // now named as outer's holder.
         return [&a, outer, inner] { return a.claim(outer, inner); };
       }},
      {"a child of a registered component's argument",
       [](SpecArena& a) {
         NodeId argument = a.push(Component::plain(Kind::Div));
         // Claimed without a holder, because the component that takes it does not exist yet. The
         // `hold` call below adds the link once `wheel` has an id.
         EXPECT_TRUE(a.claim(argument));
         NodeId wheel = a.push(Component::registered(RegisteredSpec{"ColorWheel", nullptr, 3}));
         a.hold(wheel, argument);
         return [&a, argument, wheel] { return a.attach(argument, wheel); };
       }},
      {"a child of a grafted copy's slot element",
       [](SpecArena& a) {
         Template t;
         NodeId root = t.body.push(Component::plain(Kind::Div));
         NodeId content = t.body.push(Component::plain(Kind::Div));
         EXPECT_TRUE(t.body.claim(content, root));
         EXPECT_TRUE(t.body.push_op(root, SpecOp{Slot{content, intern("content")}}));
         t.root = root;
         // Moves the copy off the template's own ids: root 0 becomes 1 and content 1 becomes 2, so
         // `copy + 1` is the copied content. A graft that left the holder link unshifted would
         // miss this loop.
         a.push(Component::plain(Kind::Div));
         NodeId copy = a.graft(t);
         return [&a, copy] { return a.attach(copy + 1, copy); };
       }},
  };
  for (const Case& c : cases) {
    SpecArena a;
    std::function<SpecResult()> closing = c.record(a);
    // What the arena holds before the refused step: it stays so.
    auto state = [&] {
      // The hash comes first, then three numbers for each node, so an arena of two nodes gives 1 +
      // 2 * 3 = 7 entries. The flags are stored as 0 or 1 beside the child counts.
      std::vector<size_t> out{a.hash()};
      for (NodeId id = 0; id < a.node_count(); ++id)
        out.insert(out.end(), {a.node(id)->children.size(), a.is_attached(id), a.is_claimed(id)});
      return out;
    };
    // Must be read before `closing()` runs, or there would be nothing to compare the refusal with.
    const std::vector<size_t> before = state();
    EXPECT_EQ(error_text(closing()), INSIDE) << c.what;
    EXPECT_EQ(state(), before) << c.what;
  }
}

TEST(SpecArena, ChildViewsMountOncePerPass) {
  SpecArena a;
  auto first = a.push_child_view(ChildViewSpec{{}, 7});
  ASSERT_TRUE(first);
  EXPECT_EQ(a.node(*first)->component.name(), "child_view");
  auto second = a.push_child_view(ChildViewSpec{{}, 7});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(),
            "a child view handle can be mounted only once in one snapshot; create a second Entity for a second position");
  // The refused push leaves no node behind: the count is still that of the first mount.
  EXPECT_EQ(a.node_count(), 1u);
  // The reset also forgets which views were mounted, so the same one is accepted again in the next
  // pass.
  a.reset();
  EXPECT_TRUE(a.push_child_view(ChildViewSpec{{}, 7}));
}

// The same recording steps in a fresh arena; `variant` changes one thing.
uint64_t record(int variant) {
  SpecArena a;
  NodeId root = a.push(Component::plain(Kind::Div));
  NodeId x = a.push(Component::Text("x"));
  NodeId y = a.push(Component::Button(variant == 3 ? "other id" : "b"));
  EXPECT_TRUE(a.push_op(root, param_op("w", variant == 1 ? 20 : 10)));
  EXPECT_TRUE(a.push_op(root, style_op(5)));
  EXPECT_TRUE(a.push_op(root, SpecOp{Handler{variant == 4 ? 9u : 1u, intern("on_click")}}));
  // The nodes are pushed in the same order in every variant, so variant 2 differs in the attach
  // order and nothing else.
  EXPECT_TRUE(a.attach(root, variant == 2 ? y : x));
  EXPECT_TRUE(a.attach(root, variant == 2 ? x : y));
  return a.hash();
}

TEST(SpecArena, HashFoldsNamesKindsAndStructureButNotValues) {
  EXPECT_EQ(SpecArena().hash(), 0u);
  SpecArena one_div;
  // A lone div hashes like an empty arena, so a hash of 0 does not mean that nothing was recorded.
  one_div.push(Component::plain(Kind::Div));
  EXPECT_EQ(one_div.hash(), 0u);  // mix(0, 0) is 0

  uint64_t base = record(0);
  EXPECT_NE(base, 0u);
  EXPECT_EQ(record(0), base);  // equal descriptions hash equal in two renders
  EXPECT_EQ(record(1), base);  // a style's argument value
  EXPECT_EQ(record(3), base);  // an element id
  EXPECT_EQ(record(4), base);  // a callback index
  EXPECT_NE(record(2), base);  // the order of two children

  SpecArena a;
  // A div would leave the hash at 0 and the check after the reset would prove nothing; a `v_flex`
  // moves it first.
  a.push(Component::plain(Kind::VFlex));
  ASSERT_NE(a.hash(), 0u);
  a.reset();
  EXPECT_EQ(a.hash(), 0u);
  EXPECT_EQ(a.node_count(), 0u);
  EXPECT_EQ(a.node(0), nullptr);
}

TEST(SpecArena, MixMatchesTheFixedConstants) {
  // mix(K, y) is mix(0, y) with K * 2^23 folded into its first step.
  EXPECT_EQ(spec_mix(0, 0), 0u);
  // The expected value is worked out by hand rather than through the function, so a change to any
  // constant or shift in the mix fails here. The arithmetic is unsigned and wraps at 64 bits.
  uint64_t x = (uint64_t{1} * 0x9e3779b97f4a7c15ull) ^ 0x800000ull;
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  EXPECT_EQ(spec_mix(1, 1), x);
}

TEST(SpecArena, TakeLeavesAFreshArenaAndKeepsTheDescription) {
  SpecArena a;
  NodeId root = a.push(Component::plain(Kind::HFlex));
  a.push_op(root, style_op(3));
  // A counter kept beside the nodes. It is set to a non-zero value so that the check for 0 after
  // the take means something.
  a.lazy_list_items = 40;
  // Read before the take, because afterwards `a` is an empty arena whose hash is 0.
  uint64_t hash = a.hash();
  SpecArena snapshot = a.take();
  EXPECT_EQ(snapshot.node_count(), 1u);
  EXPECT_EQ(snapshot.hash(), hash);
  EXPECT_EQ(a.node_count(), 0u);
  EXPECT_EQ(a.hash(), 0u);
  EXPECT_EQ(a.lazy_list_items, 0u);
}

// A three-node body: root v_flex with a text child from parameter 0 and a button whose width
// is parameter 1 and whose click handler is parameter 2; a claimed hover style on the root.
Template three_node_template() {
  // Ids in the body are root 0, text 1, button 2 and hover 3. The tests that use it spell out
  // these numbers and their shifted forms, so a new or moved push here changes what they must
  // expect.
  Template t;
  NodeId root = t.body.push(Component::plain(Kind::VFlex));
  NodeId text = t.body.push(Component::Text(""));
  NodeId button = t.body.push(Component::Button("b"));
  NodeId hover = t.body.push(Component::plain(Kind::Div));
  EXPECT_TRUE(t.body.claim(hover));
  // Names the hover element by its body id, 3. A graft has to shift this target together with the
  // children lists.
  EXPECT_TRUE(t.body.push_op(root, SpecOp{StateStyle{hover, intern("hover")}}));
  // Operation 0 of the button, with one argument; the handler pushed next is operation 1. The slot
  // targets below find them by these positions.
  EXPECT_TRUE(t.body.push_op(button, param_op("w", 0)));
  // A placeholder index that stays until a handler slot write puts a real one in its place.
  EXPECT_TRUE(t.body.push_op(button, SpecOp{Handler{UNBOUND_CALLBACK, intern("on_click")}}));
  EXPECT_TRUE(t.body.attach(root, text));
  EXPECT_TRUE(t.body.attach(root, button));
  // Recording consumed the root (its definition returned it).
  SpecArena scratch_parent;
  t.root = root;
  // Each target reads: kind, argument index, operation index, node id in the body, parameter
  // number. The node ids are relative, and `write_slot` gets the base of the copy to add to them.
  t.slots = {{SlotTarget::Kind::Text, 0, 0, text, 0},
             {SlotTarget::Kind::Value, 0, 0, button, 1},
             {SlotTarget::Kind::Handler, 0, 1, button, 2}};
  t.parameter_count = 3;
  return t;
}

TEST(SpecArena, GraftShiftsIdsAndSlotWritesFillTheCopy) {
  Template t = three_node_template();
  SpecArena a;
  // Ten filler nodes make the copy start at 10, so an id that was not shifted cannot pass by
  // chance.
  for (int i = 0; i < 10; ++i) a.push(Component::plain(Kind::Div));
  uint64_t before = a.hash();
  NodeId root = a.graft(t);
  EXPECT_EQ(root, 10u + t.root);
  EXPECT_EQ(a.node_count(), 14u);
  // The copy goes into the hash through the body's finished hash, not by folding its nodes one by
  // one again.
  EXPECT_EQ(a.hash(), spec_mix(before, spec_mix(9, t.body.hash())));
  const SpecNode* copy = a.node(root);
  ASSERT_NE(copy, nullptr);
  // Children 1 and 2 of the body become 11 and 12.
  EXPECT_EQ((std::vector<NodeId>(copy->children.begin(), copy->children.end())), (std::vector<NodeId>{11, 12}));
  EXPECT_EQ(std::get<StateStyle>(copy->ops[0].op).target, 13u);
  EXPECT_TRUE(a.is_claimed(13));
  EXPECT_TRUE(a.is_attached(11));
  // The copied root comes out free, so the caller can place it once, as is done further down.
  EXPECT_FALSE(a.is_attached(root));

  // The id the body's node 0 has in this arena, here 10 - 0 = 10. Slot 0 names node 1, so its text
  // lands in node 11.
  NodeId base = root - t.root;
  EXPECT_TRUE(a.write_slot(base, t.slots[0], SlotValue{std::string("hello")}));
  EXPECT_TRUE(a.write_slot(base, t.slots[1], SlotValue{Bridged::number(42)}));
  EXPECT_TRUE(a.write_slot(base, t.slots[2], SlotValue{SlotValue::Handler{77}}));
  EXPECT_EQ(*a.node(11)->component.string_payload(), "hello");
  EXPECT_EQ(std::get<ParamStyle>(a.node(12)->ops[0].op).args[0], Bridged::number(42));
  EXPECT_EQ(std::get<Handler>(a.node(12)->ops[1].op).callback, 77u);
  // Slot writes fold nothing: instances hash the same whatever their arguments.
  uint64_t after_first = a.hash();

  // A second copy is independent; each root is attached once.
  NodeId second = a.graft(t);
  EXPECT_EQ(second, 14u + t.root);
  NodeId parent = a.push(Component::plain(Kind::Div));
  EXPECT_TRUE(a.attach(parent, root));
  EXPECT_TRUE(a.attach(parent, second));
  EXPECT_FALSE(a.attach(parent, root));
  // Node 15 is the second copy's text, 14 + 1. It is still empty although node 11 was given
  // "hello", so the write reached neither the template nor the other copy.
  EXPECT_EQ(*a.node(15)->component.string_payload(), "");  // the body's text, unwritten
  EXPECT_NE(after_first, 0u);
}

TEST(SpecArena, SlotWritesThatDoNotFitAreStale) {
  Template t = three_node_template();
  SpecArena a;
  // The arena was empty, so the base is 0 and the literal node 2 in the cases is the button.
  NodeId base = a.graft(t) - t.root;
  struct Case {
    const char* name;
    SlotTarget target;
    SlotValue value;
  };
  // Each case breaks one thing. The button has operations 0 and 1, and operation 0 has one
  // argument, so operation 9 and argument 3 are both past the end; operation 1 is a handler and
  // cannot take a value, and operation 0 is a style and cannot take a handler.
  const Case cases[] = {
      {"text into a value slot", t.slots[1], SlotValue{std::string("x")}},
      {"value into a handler slot", t.slots[2], SlotValue{Bridged::nil()}},
      {"node past the end", {SlotTarget::Kind::Text, 0, 0, 40, 0}, SlotValue{std::string("x")}},
      {"operation past the node's list", {SlotTarget::Kind::Value, 0, 9, 2, 0}, SlotValue{Bridged::nil()}},
      {"argument past the operation's", {SlotTarget::Kind::Value, 3, 0, 2, 0}, SlotValue{Bridged::nil()}},
      {"value slot on a handler", {SlotTarget::Kind::Value, 0, 1, 2, 0}, SlotValue{Bridged::nil()}},
      {"handler slot on a style", {SlotTarget::Kind::Handler, 0, 0, 2, 0}, SlotValue{SlotValue::Handler{1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(a.write_slot(base, c.target, c.value)), STALE) << c.name;
}

TEST(SpecArena, InstancesWithDifferentArgumentsHashAlike) {
  Template t = three_node_template();
  // Grafts into a new arena each time and writes the text and the width. The handler slot stays
  // unbound in both instances.
  auto instance = [&](double width, const char* text) {
    SpecArena a;
    NodeId base = a.graft(t) - t.root;
    EXPECT_TRUE(a.write_slot(base, t.slots[0], SlotValue{std::string(text)}));
    EXPECT_TRUE(a.write_slot(base, t.slots[1], SlotValue{Bridged::number(width)}));
    return a.hash();
  };
  EXPECT_EQ(instance(1, "a"), instance(2, "bb"));
}

TEST(Component, NamesByTagAndPayload) {
  EXPECT_EQ(Component::plain(Kind::Div).name(), "div");
  EXPECT_EQ(Component::Text("t").name(), "text");
  EXPECT_EQ(Component::TableCell("c", 1).name(), "TableCell");
  EXPECT_EQ(Component::plain(Kind::DockContent).name(), "dock_content");
  EXPECT_EQ(Component::path(PathSpec{true, 0, {}}).name(), "path fill");
  EXPECT_EQ(Component::path(PathSpec{false, 1, {}}).name(), "path stroke");
  EXPECT_EQ(Component::resizable(true, "r").name(), "h_resizable");
  EXPECT_EQ(Component::resizable(false, "r").name(), "v_resizable");
  EXPECT_EQ(Component::virtual_list(VirtualListSpec{"l", nullptr, 0, 0, true}).name(), "h_virtual_list");
  EXPECT_EQ(Component::virtual_list(VirtualListSpec{"l", nullptr, 0, 0, false}).name(), "v_virtual_list");
  EXPECT_EQ(Component::lazy_list(ListSpec{"l", 3, 0, 0, true}).name(), "uniform_list");
  EXPECT_EQ(Component::lazy_list(ListSpec{"l", 3, 0, 0, false}).name(), "list");
  EXPECT_EQ(Component::registered(RegisteredSpec{"Knob", nullptr, 0}).name(), "Knob");
  for (size_t tag = 0; tag < KIND_COUNT; ++tag) {
    auto kind = static_cast<Kind>(tag);
    // These kinds take their name from the payload, as the checks above show, so the tag alone
    // gives an empty name. Another kind of that sort must be listed here, and a plain kind without
    // a name fails the loop.
    bool by_payload = kind == Kind::Registered || kind == Kind::Path || kind == Kind::Resizable ||
                      kind == Kind::VirtualList || kind == Kind::LazyList;
    EXPECT_EQ(kind_name(kind).empty(), by_payload) << tag;
  }
  EXPECT_EQ(kind_name(Kind::DatePicker), "DatePicker");
  // Pins the number itself: adding or removing a kind ahead of this one shifts it and fails here.
  EXPECT_EQ(static_cast<int>(Kind::LazyList), 63);
}

TEST(Component, CopiesShareTheirRecords) {
  SpecArena body;
  body.push(Component::text_view(TextViewSpec{"id", "# doc", {}, TextFormat::Markdown}));
  Template t;
  t.body = std::move(body);
  SpecArena a;
  NodeId copy = a.graft(t);
  // `get_if` gives null when the payload holds another type, which the assertion below catches
  // before either pointer is followed.
  auto* original = std::get_if<std::shared_ptr<const TextViewSpec>>(&t.body.node(0)->component.payload);
  auto* copied = std::get_if<std::shared_ptr<const TextViewSpec>>(&a.node(copy)->component.payload);
  ASSERT_TRUE(original && copied);
  // The same address on both sides: the graft copied the shared pointer, not the record behind it.
  EXPECT_EQ(original->get(), copied->get());
  // Drops the copy's reference. `copied` points into the arena's node and is not used after this;
  // the text is read through the template, whose own reference keeps the record alive.
  a.reset();
  EXPECT_EQ(std::string_view((*original)->text), "# doc");
}

// A reset keeps the storage, the nodes' lists included, so recording the same description again
// grows nothing; what the nodes held is released at the reset.
TEST(SpecArena, ARecordingAfterAResetGrowsNothingAndReleasesWhatTheNodesHeld) {
  // Records 1 + 10 * (1 + 12) = 131 nodes and 10 * 12 * 10 = 1200 style operations, enough for the
  // node storage and many small lists to grow.
  auto record = [](SpecArena& a) {
    NodeId root = a.push(Component::plain(Kind::VFlex));
    for (int row = 0; row < 10; ++row) {
      NodeId r = a.push(Component::plain(Kind::HFlex));
      for (int i = 0; i < 12; ++i) {
        NodeId box = a.push(Component::plain(Kind::Div));
        for (uint16_t style = 0; style < 10; ++style) EXPECT_TRUE(a.push_op(box, SpecOp{NullaryStyle{style}}));
        EXPECT_TRUE(a.attach(r, box));
      }
      EXPECT_TRUE(a.attach(root, r));
    }
  };
  SpecArena a;
  record(a);
  const uint64_t hash = a.hash();
  // Read after the first recording, so growth in that one is allowed and any in the second shows
  // up as a difference.
  const uint64_t growths = a.storage_growths();
  a.reset();
  EXPECT_EQ(a.node_count(), 0u);
  // The storage is still there, but lookups go by the current count, so id 0 is past the end.
  EXPECT_EQ(a.node(0), nullptr);
  record(a);
  EXPECT_EQ(a.storage_growths(), growths);
  EXPECT_EQ(a.hash(), hash);

  auto text = std::make_shared<int>(1);
  // Watches the object without keeping it alive.
  std::weak_ptr<int> watch = text;
  a.reset();
  // The move empties the local pointer, so the node becomes the sole owner and the object's life
  // depends on the arena alone.
  NodeId n = a.push(Component::registered(RegisteredSpec{"Knob", std::move(text), 0}));
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(a.node(n)->component.name(), "Knob");
  a.reset();
  // Setting the count back to 0 would not be enough for this: the reset has to let go of the
  // payload even though it keeps the storage.
  EXPECT_TRUE(watch.expired());
}

}  // namespace

namespace dump {

std::string tree(const SpecArena& a, NodeId root) {
  std::string out;
  // Appends to `out`, starting at depth 0; the expected texts indent by two spaces for each level.
  a.write_tree(root, 0, out);
  return out;
}

SpecOp behavior(std::string_view name, OpArguments args) { return SpecOp{BehaviorCall{intern(name), std::move(args)}}; }

}  // namespace dump

// The dump: payload summaries, every operation form, state styles inline, slots before children,
// nothing for a free slot or an id past the end, and a template's copy like any other subtree.
TEST(SpecArena, WriteTreeShowsEachNodeItsPayloadAndOperations) {
  using dump::behavior;
  using dump::tree;
  // The real index of a known style, looked up by name so that the expected text does not depend
  // on the table's order. The name must exist, since the result is dereferenced unchecked.
  const uint16_t flex = *rizi_vivuz::style::nullary_index("flex");
  // `build` fills the arena and answers the id to dump, which need not be a node that exists.
  struct Case {
    const char* name;
    std::function<NodeId(SpecArena&)> build;
    std::string text;
  };
  const Case cases[] = {
      {"styles in recording order",
       [&](SpecArena& a) {
         NodeId d = a.push(Component::plain(Kind::Div));
         EXPECT_TRUE(a.push_op(d, style_op(flex)));
         // A whole number is printed with its decimal, as `4.0`.
         EXPECT_TRUE(a.push_op(d, param_op("p", 4)));
         return d;
       },
       "div .flex .p[Number(4.0)]\n"},
      {"a handler without its callback index",
       [](SpecArena& a) {
         NodeId b = a.push(Component::Button("save"));
         EXPECT_TRUE(a.push_op(b, SpecOp{Handler{917, intern("on_click")}}));
         return b;
       },
       "Button \"save\" :on_click(fn)\n"},
      {"a slot before the children, one level deeper",
       [](SpecArena& a) {
         NodeId pop = a.push(Component::Popover("p"));
         NodeId content = a.push(Component::plain(Kind::Div));
         NodeId inner = a.push(Component::Text("in"));
         NodeId child = a.push(Component::Text("trigger"));
         EXPECT_TRUE(a.attach(content, inner));
         EXPECT_TRUE(a.claim(content));
         // The slot's label stands at depth 1 and its element at depth 2, while the ordinary child
         // stays at depth 1. Content is not among the children, so it is printed once.
         EXPECT_TRUE(a.push_op(pop, SpecOp{Slot{content, intern("content")}}));
         EXPECT_TRUE(a.attach(pop, child));
         return pop;
       },
       "Popover \"p\"\n  @content\n    div\n      text \"in\"\n  text \"trigger\"\n"},
      {"a state style inline, styles only",
       [](SpecArena& a) {
         NodeId d = a.push(Component::plain(Kind::Div));
         NodeId hover = a.push(Component::plain(Kind::Div));
         EXPECT_TRUE(a.push_op(hover, param_op("opacity", 0.5)));
         // Sits between the two styles on purpose: the inline form must skip it and still print
         // `.opacity` and `.p` in order.
         EXPECT_TRUE(a.push_op(hover, SpecOp{Handler{1, intern("on_click")}}));
         EXPECT_TRUE(a.push_op(hover, param_op("p", 2)));
         EXPECT_TRUE(a.claim(hover));
         EXPECT_TRUE(a.push_op(d, SpecOp{StateStyle{hover, intern("hover")}}));
         return d;
       },
       "div :hover(.opacity[Number(0.5)].p[Number(2.0)])\n"},
      {"motion shorthands, and their malformed forms",
       [](SpecArena& a) {
         NodeId d = a.push(Component::plain(Kind::Div));
         EXPECT_TRUE(a.push_op(d, behavior("spring", {Bridged::string("width"), Bridged::number(250), Bridged::number(1),
                                                       Bridged::number(0.001)})));
         // Both the duration and the delay get `ms`; in the spring above, the duration alone does.
         EXPECT_TRUE(a.push_op(d, behavior("transition", {Bridged::string("opacity"), Bridged::number(200),
                                                           Bridged::number(0), Bridged::string("ease_out")})));
         // A string where the duration belongs makes the whole shorthand print as `?`, not just
         // that argument.
         EXPECT_TRUE(a.push_op(d, behavior("transition", {Bridged::string("opacity"), Bridged::string("fast"),
                                                           Bridged::number(0), Bridged::string("linear")})));
         // One argument instead of four gives the same `?`.
         EXPECT_TRUE(a.push_op(d, behavior("spring", {Bridged::string("width")})));
         // A name without a shorthand prints its arguments in brackets with their types. Quotes
         // and the newline are escaped, which keeps the node on one line.
         EXPECT_TRUE(a.push_op(d, behavior("tooltip", {Bridged::string("say \"hi\"\n"), Bridged::nil(),
                                                        Bridged::boolean(true)})));
         return d;
       },
       "div :spring(width, 250ms, 1, 0.001) :transition(opacity, 200ms, 0ms, ease_out) :transition(?) :spring(?) "
       ":tooltip[Str(\"say \\\"hi\\\"\\n\"), Nil, Bool(true)]\n"},
      {"actions, registered callbacks, an unknown style and a state style past the end",
       [](SpecArena& a) {
         NodeId d = a.push(Component::plain(Kind::VFlex));
         EXPECT_TRUE(a.push_op(d, SpecOp{ActionHandler{5, zoda::SharedString("editor::Save")}}));
         EXPECT_TRUE(a.push_op(d, SpecOp{RegisteredCallback{intern("on_change"), nullptr}}));
         EXPECT_TRUE(a.push_op(d, style_op(60000)));
         // Recording accepts a target that does not exist; the dump is what has to cope, and
         // prints `?` in place of the styles.
         EXPECT_TRUE(a.push_op(d, SpecOp{StateStyle{999, intern("focus")}}));
         return d;
       },
       "v_flex :on_action(editor::Save, fn) :on_change(registered) .<unknown style> :focus(?)\n"},
      {"payload summaries",
       [](SpecArena& a) {
         NodeId root = a.push(Component::plain(Kind::HFlex));
         // Braced initializers run left to right, so ids and children follow the order written
         // here. The virtual list's count, 7, is the length of its vector, and the lazy list's
         // 1000 is given directly.
         const NodeId kids[] = {a.push(Component::TableCell("c", 3)), a.push(Component::Slider(12)),
                                a.push(Component::date_picker(4, "when")), a.push(Component::resizable(true, "split")),
                                a.push(Component::virtual_list({"rows", std::make_shared<const std::vector<double>>(7, 20.0)})),
                                a.push(Component::lazy_list({"feed", 1000})), a.push(Component::Text("tab\there"))};
         for (NodeId k : kids) EXPECT_TRUE(a.attach(root, k));
         return root;
       },
       "h_flex\n  TableCell \"c\" #3\n  Slider #12\n  DatePicker \"when\" #4\n  h_resizable \"split\"\n"
       "  v_virtual_list \"rows\" \u00d77\n  list \"feed\" \u00d71000\n  text \"tab\\there\"\n"},
      {"an id past the end", [](SpecArena& a) { a.push(Component::plain(Kind::Div)); return NodeId(5); }, ""},
      {"a free slot", [](SpecArena& a) { return a.push(Component::free_slot()); }, ""},
      {"a template's copy",
       [](SpecArena& a) {
         // This template is destroyed when the lambda returns, before the dump is written, so the
         // copy must stand without it.
         Template t = three_node_template();
         NodeId root = a.graft(t);
         // Just the text is filled in, so the dump still shows the width as the body's 0.0. The
         // hover element has no styles, hence the empty `:hover()`.
         EXPECT_TRUE(a.write_slot(root - t.root, t.slots[0], SlotValue{std::string("hello")}));
         return root;
       },
       "v_flex :hover()\n  text \"hello\"\n  Button \"b\" .w[Number(0.0)] :on_click(fn)\n"},
  };
  for (const Case& c : cases) {
    SpecArena a;
    NodeId root = c.build(a);
    EXPECT_EQ(tree(a, root), c.text) << c.name;
  }
}
