// Matching typed keystrokes against the keymap along a dispatch path: precedence by context
// depth and keymap order, NoAction and Unbind, pending sequences, and replays.
#include "zoda/window/input/key_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "zoda/keymap/action.h"
#include "zoda/keymap/keymap.h"
#include "zoda/window/input/dispatch.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_key_dispatch_test {

// The three names share the three-character prefix "k::", which action_named prepends for Unbind
// and short_name cuts off again. A prefix of another length would garble the expected names.
ZODA_UNIT_ACTION(ActA, "k::A");
ZODA_UNIT_ACTION(ActB, "k::B");
ZODA_UNIT_ACTION(ActC, "k::C");

namespace {

using zoda::DispatchTree;
using zoda::KeyBinding;
using zoda::KeyContext;
using zoda::Keymap;
using zoda::Keystroke;
using zoda::window::DispatchNodeIndex;
using zoda::window::dispatch::InputMatch;
using zoda::window::dispatch::KeyBindings;
using zoda::window::dispatch::KeyDispatchResult;
using zoda::window::dispatch::Replay;

// "A", "B", "C", "none" (NoAction) or "unbind:A".
zoda::BoxedAction action_named(const std::string& name) {
  if (name == "A") return std::make_unique<ActA>();
  if (name == "B") return std::make_unique<ActB>();
  if (name == "C") return std::make_unique<ActC>();
  if (name == "none") return std::make_unique<zoda::NoAction>();
  // The seven characters of "unbind:" are cut off, so "unbind:A" becomes an Unbind of "k::A", the
  // full name under which ActA is declared.
  if (name.starts_with("unbind:")) return std::make_unique<zoda::Unbind>("k::" + name.substr(7));
  // An unknown name fails the test without ending it, and the function still hands back a real
  // action so that the binding can be built.
  ADD_FAILURE() << "no action " << name;
  return std::make_unique<ActA>();
}

// The short name of a result binding: "A" for k::A.
std::string short_name(const KeyBinding& binding) { return std::string(binding.action().name().substr(3)); }

// Keeps the order of the bindings, so comparing the result with a list of names also checks their
// ranking.
std::vector<std::string> names_of(const KeyBindings& bindings) {
  std::vector<std::string> names;
  for (const KeyBinding& binding : bindings) names.push_back(short_name(binding));
  return names;
}

// One row of a test keymap. The pointers are borrowed and must stay valid until KeyFixture::bind
// has returned. A null context means a binding without a predicate, and an empty source_tag an
// untagged one.
struct BindingSpec {
  const char* keystrokes;
  const char* action;
  const char* context = nullptr;
  std::optional<uint32_t> source_tag = std::nullopt;
};

// The parse result is dereferenced without a check, so the text has to be a valid keystroke such
// as "ctrl-k".
Keystroke key(const char* text) { return *Keystroke::parse(text); }

std::vector<Keystroke> keys(std::initializer_list<const char*> texts) {
  std::vector<Keystroke> out;
  for (const char* text : texts) out.push_back(key(text));
  return out;
}

// A keymap and a chain of nodes, one per context name ("" for a node without one); the path
// runs from the root to the last node.
struct KeyFixture {
  // The keymap is shared with the tree, so bindings added after the tree was built still take part
  // in its matching. It is declared before the tree because the tree's initializer uses it.
  zoda::Rc<zoda::RefCell<Keymap>> keymap = zoda::make_rc<zoda::RefCell<Keymap>>();
  DispatchTree tree{keymap};
  std::vector<DispatchNodeIndex> path;

  explicit KeyFixture(std::vector<std::string> contexts = {""}) {
    for (const std::string& name : contexts) {
      // No node is popped, so each new one goes under the previous one. set_key_context names no
      // node and therefore has to follow the push of the node it is meant for.
      path.push_back(tree.push_node());
      if (!name.empty()) tree.set_key_context(KeyContext::try_from(name));
    }
  }
  void bind(const std::vector<BindingSpec>& specs) {
    std::vector<KeyBinding> bindings;
    for (const BindingSpec& spec : specs) {
      std::optional<std::string_view> context;
      // A null pointer has to stay an empty optional here, because building a string_view from
      // null is undefined.
      if (spec.context) context = spec.context;
      KeyBinding binding = KeyBinding::make_boxed(spec.keystrokes, action_named(spec.action), context);
      binding.set_source_tag(spec.source_tag);
      bindings.push_back(std::move(binding));
    }
    // The mutable borrow ends with this statement. Holding it longer would make the next match or
    // dispatch fatal, as ProgrammingErrorsAreFatal shows. The order of the specs becomes the
    // keymap order that decides ties.
    keymap->borrow_mut()->add_bindings(std::move(bindings));
  }
  // Asks about the whole input at once and reports completed bindings even when a longer one is
  // pending, whereas dispatch below holds them back in that case.
  InputMatch match(const std::vector<Keystroke>& input) const { return tree.bindings_for_input(input, path); }
  KeyDispatchResult dispatch(const std::vector<Keystroke>& pending, const char* keystroke) const {
    return tree.dispatch_key(pending, key(keystroke), path);
  }
};

// Takes just the key without its modifiers, so a pending "ctrl-k" shows up as "k".
std::vector<std::string> pending_keys(const KeyDispatchResult& result) {
  std::vector<std::string> out;
  for (const Keystroke& k : result.pending) out.push_back(k.key);
  return out;
}

// "a:A" for a replay of `a` with the binding of A, "a:" for one without.
std::vector<std::string> replays_of(std::span<const Replay> replays) {
  std::vector<std::string> out;
  for (const Replay& replay : replays) {
    // Names of several bindings are run together after the colon, so a replay of `a` with A and B
    // would read "a:AB".
    std::string text = replay.keystroke.key + ":";
    for (const KeyBinding& binding : replay.bindings) text += short_name(binding);
    out.push_back(text);
  }
  return out;
}

TEST(KeyDispatch, SequencesWaitThenReplayWhatTheyCompletedWhenTheyBreak) {
  KeyFixture f;
  // The long binding comes last on purpose: one added before `a` would not hold the input back, as
  // the next test shows.
  f.bind({{"a", "A"}, {"b", "B"}, {"a b c", "C"}});

  KeyDispatchResult first = f.dispatch({}, "a");
  EXPECT_EQ(pending_keys(first), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(first.pending_has_match);
  EXPECT_TRUE(first.bindings.empty());  // the completed `a` waits with the longer binding

  // The keys already held are passed in by the caller, since dispatch_key is const and takes them
  // as an argument. Each step of the sequence can therefore be tested on its own.
  KeyDispatchResult second = f.dispatch(keys({"a"}), "b");
  EXPECT_EQ(pending_keys(second), (std::vector<std::string>{"a", "b"}));
  // `b` alone has a binding, but the held input is "a b", which completes nothing as a whole.
  EXPECT_FALSE(second.pending_has_match);

  KeyDispatchResult broken = f.dispatch(keys({"a", "b"}), "x");
  EXPECT_TRUE(broken.pending.empty());
  EXPECT_TRUE(broken.bindings.empty());
  // With `x` the input "a b x" fits no binding, so the held keys are replayed one by one, each
  // with what it would have run alone: `a` with A, then `b` with B. The unbound `x` leaves no
  // bindings and nothing pending.
  EXPECT_EQ(replays_of(broken.to_replay), (std::vector<std::string>{"a:A", "b:B"}));

  // Flushing gives up the wait without a new key and yields the same replays as the broken
  // sequence above.
  EXPECT_EQ(replays_of(f.tree.flush_dispatch(keys({"a"}), f.path)), (std::vector<std::string>{"a:A"}));
  EXPECT_EQ(replays_of(f.tree.flush_dispatch(keys({"a", "b"}), f.path)), (std::vector<std::string>{"a:A", "b:B"}));

  KeyDispatchResult completes = f.dispatch(keys({"a", "b"}), "c");
  EXPECT_EQ(names_of(completes.bindings), (std::vector<std::string>{"C"}));
  EXPECT_TRUE(completes.to_replay.empty());
}

TEST(KeyDispatch, ALongerBindingAddedBeforeTheCompleteOneNeverHoldsTheInputBack) {
  KeyFixture f;
  // C has index 0 and A index 1. A longer binding holds the input back only if it was not added
  // before the best complete match, so `a` runs A at once and "a b c" cannot be reached by typing
  // `a` first.
  f.bind({{"a b c", "C"}, {"a", "A"}});
  KeyDispatchResult result = f.dispatch({}, "a");
  EXPECT_TRUE(result.pending.empty());
  EXPECT_EQ(names_of(result.bindings), (std::vector<std::string>{"A"}));
}

TEST(KeyDispatch, ABrokenSequenceReplaysUnboundKeystrokesAndTheNewKeyGoesOn) {
  KeyFixture f;
  f.bind({{"a b", "A"}});
  KeyDispatchResult first = f.dispatch({}, "a");
  EXPECT_EQ(pending_keys(first), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(first.pending_has_match);

  KeyDispatchResult broken = f.dispatch(keys({"a"}), "x");
  // A held key without a binding is still replayed, with an empty binding list, so that it is not
  // lost.
  EXPECT_EQ(replays_of(broken.to_replay), (std::vector<std::string>{"a:"}));
  EXPECT_TRUE(broken.bindings.empty());
  EXPECT_TRUE(broken.pending.empty());

  // The rest after a replay may start a sequence of its own.
  KeyDispatchResult restarted = f.dispatch(keys({"a"}), "a");
  // The input "a a" does not fit "a b". The first `a` is replayed, and the second is matched
  // afresh, where it is again a prefix of "a b" and waits.
  EXPECT_EQ(replays_of(restarted.to_replay), (std::vector<std::string>{"a:"}));
  EXPECT_EQ(pending_keys(restarted), (std::vector<std::string>{"a"}));
}

// The contexts run from the root inwards and the expected names from the best match down.
struct PrecedenceCase {
  const char* name;
  std::vector<BindingSpec> bindings;
  std::vector<std::string> contexts;
  std::vector<std::string> expected;
};

TEST(KeyDispatch, PrecedenceByDepthThenOrderWithNoActionAndUnbind) {
  // Depth is the longest part of the context stack on which the predicate holds, and a binding
  // without one gets the full stack size. With Workspace, Editor and Input, A without a predicate
  // has depth 3 and B on Editor depth 2, so A wins although it was added first. With Workspace and
  // Editor both have depth 2 and the later one wins. NoAction and Unbind act on bindings ranked
  // below them. A NoAction with tag 3 removes tags 3 and 5 but leaves 2 and untagged ones.
  const std::vector<PrecedenceCase> cases = {
      {"equal depth: later first", {{"ctrl-k", "A"}, {"ctrl-k", "B", "Editor"}}, {"Workspace", "Editor"}, {"B", "A"}},
      {"equal depth: later first (swapped)", {{"ctrl-k", "B", "Editor"}, {"ctrl-k", "A"}}, {"Workspace", "Editor"},
       {"A", "B"}},
      {"no predicate is deepest", {{"ctrl-k", "A"}, {"ctrl-k", "B", "Editor"}}, {"Workspace", "Editor", "Input"},
       {"A", "B"}},
      {"predicate off", {{"ctrl-k", "A"}, {"ctrl-k", "B", "Editor"}}, {"Workspace"}, {"A"}},
      {"outer context ranks lower", {{"ctrl-k", "B", "Editor"}, {"ctrl-k", "A", "Workspace"}}, {"Workspace", "Editor"},
       {"B", "A"}},
      {"nodes without context add no depth", {{"ctrl-k", "A"}, {"ctrl-k", "B", "Editor"}}, {"", "Editor", ""},
       {"B", "A"}},
      {"NoAction at equal depth", {{"ctrl-k", "A"}, {"ctrl-k", "none", "Editor"}}, {"Workspace", "Editor"}, {}},
      {"NoAction shallower", {{"ctrl-k", "A"}, {"ctrl-k", "none", "Editor"}}, {"Workspace", "Editor", "Input"}, {"A"}},
      {"NoAction off", {{"ctrl-k", "A"}, {"ctrl-k", "none", "Editor"}}, {"Workspace"}, {"A"}},
      {"NoAction tag above untagged", {{"ctrl-k", "A"}, {"ctrl-k", "none", nullptr, 3}}, {""}, {"A"}},
      {"NoAction tag above smaller tag", {{"ctrl-k", "A", nullptr, 2}, {"ctrl-k", "none", nullptr, 3}}, {""}, {"A"}},
      {"NoAction tag above equal tag", {{"ctrl-k", "A", nullptr, 3}, {"ctrl-k", "none", nullptr, 3}}, {""}, {}},
      {"NoAction tag above larger tag", {{"ctrl-k", "A", nullptr, 5}, {"ctrl-k", "none", nullptr, 3}}, {""}, {}},
      {"two NoActions: smallest tag", {{"ctrl-k", "A", nullptr, 2}, {"ctrl-k", "none", nullptr, 1},
                                       {"ctrl-k", "none", nullptr, 4}}, {""}, {}},
      {"NoAction below a binding", {{"ctrl-k", "none"}, {"ctrl-k", "A"}}, {""}, {"A"}},
      {"Unbind names one action", {{"ctrl-k", "A"}, {"ctrl-k", "B"}, {"ctrl-k", "unbind:A"}}, {""}, {"B"}},
      {"Unbind on other keys", {{"ctrl-k", "A"}, {"ctrl-k", "B"}, {"ctrl-j", "unbind:A"}}, {""}, {"B", "A"}},
      {"Unbind below the binding", {{"ctrl-k", "unbind:A"}, {"ctrl-k", "A"}}, {""}, {"A"}},
      {"no context anywhere", {{"ctrl-k", "A"}, {"ctrl-k", "B", "Editor"}, {"ctrl-k", "C", "!Editor"}}, {""}, {"A"}},
      {"shift and modifiers must agree", {{"ctrl-shift-k", "A"}, {"k", "B"}}, {""}, {}},
  };
  for (const PrecedenceCase& c : cases) {
    KeyFixture f(c.contexts);
    f.bind(c.bindings);
    InputMatch match = f.match(keys({"ctrl-k"}));
    EXPECT_EQ(names_of(match.bindings), c.expected) << c.name;
    // Every binding in the table is a single keystroke, so one typed key can never be the start of
    // a longer one.
    EXPECT_FALSE(match.pending) << c.name;
  }
}

// `completed` lists what the typed key matches by itself, and `pending` tells whether a longer
// binding makes it wait.
struct PendingCase {
  const char* name;
  std::vector<BindingSpec> bindings;
  bool pending;
  std::vector<std::string> completed;
};

TEST(KeyDispatch, TheLatestLongerBindingDecidesWhetherInputWaits) {
  // For each longer sequence, the latest binding not added before the best complete match decides.
  // In "another sequence stays open" the NoAction closes "ctrl-k ctrl-c", but "ctrl-k ctrl-d"
  // still ends on B, so the input waits. Any Unbind as the latest entry closes its sequence too,
  // whichever action it names.
  const std::vector<PendingCase> cases = {
      {"longer added first", {{"ctrl-k ctrl-c", "C"}, {"ctrl-k", "A"}}, false, {"A"}},
      {"longer added later", {{"ctrl-k", "A"}, {"ctrl-k ctrl-c", "C"}}, true, {"A"}},
      {"longer disabled by NoAction", {{"ctrl-k ctrl-c", "C"}, {"ctrl-k ctrl-c", "none"}}, false, {}},
      {"longer disabled by an Unbind of anything",
       {{"ctrl-k ctrl-c", "C"}, {"ctrl-k ctrl-c", "unbind:B"}}, false, {}},
      {"rebound after NoAction", {{"ctrl-k ctrl-c", "none"}, {"ctrl-k ctrl-c", "C"}}, true, {}},
      {"another sequence stays open", {{"ctrl-k ctrl-c", "C"}, {"ctrl-k ctrl-d", "B"}, {"ctrl-k ctrl-c", "none"}},
       true, {}},
      {"only a prefix", {{"ctrl-k ctrl-c", "C"}}, true, {}},
      {"NoAction hides the complete binding but not the longer one",
       {{"ctrl-k", "A"}, {"ctrl-k ctrl-c", "C"}, {"ctrl-k", "none"}}, true, {}},
      {"longer binding out of context", {{"ctrl-k", "A"}, {"ctrl-k ctrl-c", "C", "Editor"}}, false, {"A"}},
  };
  for (const PendingCase& c : cases) {
    // Workspace is the sole context, so the binding on Editor in the last case is disabled and
    // cannot make the input wait.
    KeyFixture f({"Workspace"});
    f.bind(c.bindings);
    InputMatch match = f.match(keys({"ctrl-k"}));
    EXPECT_EQ(match.pending, c.pending) << c.name;
    EXPECT_EQ(names_of(match.bindings), c.completed) << c.name;
    KeyDispatchResult result = f.dispatch({}, "ctrl-k");
    EXPECT_EQ(!result.pending.empty(), c.pending) << c.name;
    // The flag needs both a wait and a completed binding. "longer added later" has both, while
    // "only a prefix" waits with nothing completed.
    EXPECT_EQ(result.pending_has_match, c.pending && !c.completed.empty()) << c.name;
    // While the input waits, the completed bindings are reported by match but withheld by
    // dispatch. Otherwise the short binding would run before the longer one had a chance.
    if (c.pending) EXPECT_TRUE(result.bindings.empty()) << c.name;
  }
}

TEST(KeyDispatch, TheContextStackIsThePathsContextsOutermostFirst) {
  KeyFixture f({"Workspace", "", "Pane", "Editor mode=full"});
  KeyDispatchResult result = f.dispatch({}, "x");
  // Four nodes give three contexts, because the second node has none and adds no entry to the
  // stack.
  ASSERT_EQ(result.context_stack.size(), 3u);
  EXPECT_EQ(result.context_stack[0], KeyContext::try_from("Workspace"));
  EXPECT_EQ(result.context_stack[2], KeyContext::try_from("Editor mode=full"));
  EXPECT_TRUE(result.bindings.empty());
  EXPECT_TRUE(result.pending.empty());
  EXPECT_TRUE(result.to_replay.empty());
}

TEST(KeyDispatch, ProgrammingErrorsAreFatal) {
  KeyFixture f;
  f.bind({{"a", "A"}});
  {
    // The guard keeps the keymap mutably borrowed until the block closes, and dispatch needs to
    // borrow it as well. The block ends the borrow before the checks that follow.
    zoda::RefMut<Keymap> writing = f.keymap->borrow_mut();
    EXPECT_FATAL(f.dispatch({}, "a"), "already mutably borrowed");
  }
  EXPECT_FATAL(f.tree.flush_dispatch({}, f.path), "no keystrokes to replay");
  EXPECT_FATAL(f.tree.replay_prefix({}, f.path), "no keystrokes to replay");
  // The fixture's tree has a single node, so 0 is its one valid index.
  std::vector<DispatchNodeIndex> bad_path = {7};
  EXPECT_FATAL(f.tree.bindings_for_input(keys({"a"}), bad_path), "index out of bounds: the len is 1 but the index is 7");
}

// ---- the matcher against a plain reading of the rules, over random keymaps

struct ReferenceBinding {
  std::vector<Keystroke> keystrokes;
  std::string action;  // "A", "B", "C", "none", "unbind:A", ...
  std::optional<std::string> predicate;
  // Zero stands for an untagged binding as well as for an explicit tag 0; the random test builds
  // both kinds from it.
  uint32_t tag = 0;
};

struct ReferenceAnswer {
  std::vector<size_t> bindings;  // keymap indices, best first
  bool pending = false;
};

// Every enabled binding gets its depth by trying every prefix of the stack; matches are sorted
// by (depth, index) descending; then each survivor is checked against everything above it.
ReferenceAnswer reference_match(const std::vector<ReferenceBinding>& keymap, const std::vector<Keystroke>& input,
                                const std::vector<KeyContext>& stack) {
  // An empty result means that the predicate holds nowhere and the binding is disabled for this
  // stack.
  auto depth_of = [&](const ReferenceBinding& b) -> std::optional<size_t> {
    if (!b.predicate) return stack.size();
    auto predicate = zoda::KeyBindingContextPredicate::parse(*b.predicate);
    std::optional<size_t> best;
    // The loop runs upwards from the empty prefix to the full stack and overwrites `best`, so the
    // deepest prefix that satisfies the predicate remains. For "Editor" on Workspace, Editor,
    // Input that is 2.
    for (size_t d = 0; d <= stack.size(); ++d) {
      if (predicate->eval_inner(std::span(stack).first(d), stack)) best = d;
    }
    return best;
  };
  auto starts_with = [&](const ReferenceBinding& b) {
    // A binding shorter than the input cannot match it, and the check also keeps the index below
    // in range.
    if (b.keystrokes.size() < input.size()) return false;
    for (size_t i = 0; i < input.size(); ++i)
      if (!input[i].should_match(b.keystrokes[i])) return false;
    return true;
  };
  std::vector<std::pair<size_t, size_t>> ranked;  // (depth, index)
  std::vector<size_t> longer;
  for (size_t i = 0; i < keymap.size(); ++i) {
    std::optional<size_t> depth = depth_of(keymap[i]);
    if (!depth || !starts_with(keymap[i])) continue;
    // Equal length means that the binding is complete; a longer one can only make the input wait,
    // so it needs no rank.
    if (keymap[i].keystrokes.size() == input.size()) ranked.emplace_back(*depth, i);
    else longer.push_back(i);
  }
  // Sorting the reversed range in ascending order leaves the vector descending. The pairs (2,0),
  // (1,5), (2,1) become (2,1), (2,0), (1,5): deepest first, and among equals the latest first.
  std::sort(ranked.rbegin(), ranked.rend());
  ReferenceAnswer answer;
  for (size_t r = 0; r < ranked.size(); ++r) {
    const ReferenceBinding& b = keymap[ranked[r].second];
    // NoAction and Unbind are never results themselves. They stay in `ranked` because they affect
    // what is below them.
    if (b.action == "none" || b.action.starts_with("unbind:")) continue;
    bool dropped = false;
    for (size_t above = 0; above < r; ++above) {
      const ReferenceBinding& a = keymap[ranked[above].second];
      // A NoAction drops lower-ranked bindings whose tag is at least its own: with tag 3 it drops
      // tag 5 but not tag 2.
      if (a.action == "none" && b.tag >= a.tag) dropped = true;
    }
    for (size_t above = 0; above < r; ++above) {
      const ReferenceBinding& a = keymap[ranked[above].second];
      // An Unbind counts only if no NoAction above it has dropped it first. With a NoAction of tag
      // 2 on top, then an Unbind of A with tag 3, then A with tag 1, the Unbind is dropped and A
      // survives both.
      bool unbind_survives = true;
      for (size_t before = 0; before < above; ++before) {
        const ReferenceBinding& n = keymap[ranked[before].second];
        if (n.action == "none" && a.tag >= n.tag) unbind_survives = false;
      }
      if (unbind_survives && a.action == "unbind:" + b.action && a.keystrokes == b.keystrokes) dropped = true;
    }
    if (!dropped) answer.bindings.push_back(ranked[r].second);
  }
  // For each longer sequence, its latest binding not added before the best match decides.
  std::map<std::vector<std::string>, size_t> latest;
  for (size_t i : longer) {
    // The front entry is the index of the best match. Longer bindings added before it are ignored;
    // with no match left, all of them count.
    if (!answer.bindings.empty() && i < answer.bindings.front()) continue;
    std::vector<std::string> text;
    // Key and control flag together identify a stroke here, since the random strokes use no other
    // modifier: ctrl-a becomes "a1" and plain a "a0".
    for (const Keystroke& k : keymap[i].keystrokes) text.push_back(k.key + std::to_string(k.modifiers.control));
    latest[text] = std::max(latest[text], i);
  }
  // One sequence that still ends on a real action is enough to make the input wait, even if others
  // are closed.
  for (const auto& [sequence, index] : latest) {
    const std::string& action = keymap[index].action;
    if (action != "none" && !action.starts_with("unbind:")) answer.pending = true;
  }
  return answer;
}

TEST(KeyDispatch, AgreesWithAPlainReadingOfTheRulesOnRandomKeymaps) {
  // The fixed seed and plain modulo draws give the same keymaps on each run, so a failing round
  // and probe can be reproduced.
  std::mt19937 random(20261214);
  // Four strokes for 500 bindings make collisions frequent, which is what exercises ranking,
  // NoAction and Unbind.
  const std::vector<const char*> strokes = {"a", "b", "ctrl-a", "ctrl-b"};
  const std::vector<const char*> actions = {"A", "B", "C", "A", "B", "none", "unbind:A", "unbind:B"};
  const std::vector<const char*> predicates = {"Workspace", "Editor", "Pane > Editor", "!Editor", "Editor || Pane",
                                               "Workspace && Pane", "mode == full", "Pane"};
  const std::vector<const char*> context_names = {"Workspace", "Pane", "Editor mode=full", "Editor", ""};
  auto pick = [&](const auto& list) { return list[random() % list.size()]; };

  for (int round = 0; round < 20; ++round) {
    std::vector<ReferenceBinding> reference;
    std::vector<BindingSpec> specs;
    std::vector<std::string> texts;
    texts.reserve(500);
    for (int i = 0; i < 500; ++i) {
      std::string text = pick(strokes);
      if (random() % 2) text += std::string(" ") + pick(strokes);
      texts.push_back(text);
      ReferenceBinding b;
      // Splits at spaces. For "a ctrl-b" the first pass takes "a" and moves to position 2, the
      // second finds no space, takes the rest and sets `at` to npos, which ends the loop.
      for (size_t at = 0, next; at != std::string::npos; at = next == std::string::npos ? next : next + 1) {
        next = text.find(' ', at);
        b.keystrokes.push_back(key(text.substr(at, next - at).c_str()));
      }
      b.action = pick(actions);
      if (random() % 3) b.predicate = pick(predicates);
      if (random() % 4 == 0) b.tag = random() % 4;
      reference.push_back(b);
    }
    // The specs borrow c_str() pointers from both vectors, so they are built after these have
    // stopped growing. A reallocation could move short strings and leave the pointers dangling.
    for (size_t i = 0; i < reference.size(); ++i) {
      // A reference tag of 0 is passed on either as no tag or as an explicit 0, chosen at random,
      // so the test also requires that the two behave alike.
      specs.push_back(BindingSpec{texts[i].c_str(), reference[i].action.c_str(),
                                  reference[i].predicate ? reference[i].predicate->c_str() : nullptr,
                                  reference[i].tag == 0 && random() % 2 ? std::nullopt
                                                                        : std::optional<uint32_t>(reference[i].tag)});
    }
    std::vector<std::string> contexts;
    for (size_t depth = random() % 5; depth > 0; --depth) contexts.push_back(pick(context_names));
    // An empty list would give the fixture no node at all. One unnamed node keeps the path valid
    // while the context stack stays empty.
    if (contexts.empty()) contexts.push_back("");
    KeyFixture f(contexts);
    f.bind(specs);
    std::vector<KeyContext> stack = f.tree.context_stack_of(f.path);

    for (int probe = 0; probe < 10; ++probe) {
      std::vector<Keystroke> input = {key(pick(strokes))};
      // Bindings have at most two strokes, so a wait can be expected only for probes of a single
      // key.
      if (random() % 2) input.push_back(key(pick(strokes)));
      ReferenceAnswer expected = reference_match(reference, input, stack);
      InputMatch actual = f.match(input);
      EXPECT_EQ(actual.pending, expected.pending) << "round " << round << " probe " << probe;
      // The sizes have to agree before the loop, which indexes the actual bindings by the expected
      // count.
      ASSERT_EQ(actual.bindings.size(), expected.bindings.size()) << "round " << round << " probe " << probe;
      // The reference was filled in the same order as the keymap, so its indices can be used on
      // this span. The span stays usable because no probe adds bindings.
      std::span<const KeyBinding> all = f.keymap->borrow()->bindings();
      for (size_t i = 0; i < expected.bindings.size(); ++i) {
        const KeyBinding& want = all[expected.bindings[i]];
        // Bindings are compared by content, so two with the same action, keystrokes and predicate
        // count as equal here even if their positions or tags differ.
        EXPECT_TRUE(actual.bindings[i].action().partial_eq(want.action()) &&
                    std::ranges::equal(actual.bindings[i].keystrokes(), want.keystrokes()) &&
                    actual.bindings[i].predicate() == want.predicate())
            << "round " << round << " probe " << probe << " rank " << i;
      }
    }
  }
}

}  // namespace
}  // namespace zoda_key_dispatch_test
