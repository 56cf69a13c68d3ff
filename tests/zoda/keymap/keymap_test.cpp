// Key bindings from text and the keymap: order, versions, and disabling by NoAction and Unbind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zoda/keymap/keymap.h"
#include "zoda/platform/platform.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_keymap_test {

// The Unbind rows below refer to these actions by the name text, so the strings there must stay
// equal to the ones given here.
ZODA_UNIT_ACTION(Copy, "input::Copy");
ZODA_UNIT_ACTION(Cut, "input::Cut");

// An action that carries data: two of them are equal only when the flag is equal too, which the
// lookup by action relies on.
struct Confirm final : zoda::action::ActionBase<Confirm> {
  static constexpr std::string_view action_name = "ui::Confirm";
  explicit Confirm(bool secondary_) : secondary(secondary_) {}
  friend bool operator==(const Confirm&, const Confirm&) = default;
  bool secondary;
};

namespace {

using zoda::KeyBinding;
using zoda::Keymap;
using zoda::Keystroke;
using zoda::NoAction;
using zoda::Unbind;

// Leaves the modifiers out, so "ctrl-a b" gives a and b. Comparisons that must see modifiers use
// the keystrokes themselves.
std::vector<std::string> keys_of(const KeyBinding& binding) {
  std::vector<std::string> out;
  for (const Keystroke& k : binding.keystrokes()) out.push_back(k.key);
  return out;
}


TEST(KeyBinding, LoadSplitsAtWhiteSpaceAndStopsAtTheFirstBadKeystroke) {
  zoda::DummyKeyboardMapper identity;
  // Stands for a binding with no predicate and no input text, and with the mapper that is expected
  // to leave keystrokes alone, so the checks see just the splitting.
  auto load = [&](const char* text) { return KeyBinding::load(text, std::make_unique<Copy>(), nullptr, false, std::nullopt, identity); };
  EXPECT_EQ(keys_of(*load("ctrl-a b")), (std::vector<std::string>{"a", "b"}));
  auto spaced = load("  cmd-k \t\u3000 cmd-s  ");
  ASSERT_TRUE(spaced);
  // The ideographic space U+3000 separates keystrokes like an ASCII space. Whole keystrokes are
  // compared here, so the cmd modifiers count.
  EXPECT_TRUE(std::ranges::equal(spaced->keystrokes(), load("cmd-k cmd-s")->keystrokes()));
  // Empty or blank text is not an error at this level: it gives a binding with no keystrokes.
  EXPECT_TRUE(load("")->keystrokes().empty());
  EXPECT_TRUE(load(" \n ")->keystrokes().empty());
  auto bad = load("ctrl-a a-b c-d");
  ASSERT_FALSE(bad);
  // "c-d" is malformed as well, but the error names the first bad keystroke, and only that piece
  // of the text.
  EXPECT_EQ(bad.error().keystroke, "a-b");

  // Each keystroke goes through the mapper, in order.
  struct Recording final : zoda::platform::PlatformKeyboardMapper {
    // Mutable because the mapper's method is const and still has to note its calls.
    mutable std::vector<std::string> seen;
    Keystroke map_key_equivalent(Keystroke k, bool use) const override {
      // Notes the key before it is changed, with a plus sign when the flag given to load arrives
      // as true. The list therefore shows the mapper's input, and the binding shows its output.
      seen.push_back(k.key + (use ? "+" : ""));
      k.key = "mapped-" + k.key;
      return k;
    }
  } recording;
  auto mapped = KeyBinding::load("a b", std::make_unique<Copy>(), nullptr, true, "text", recording);
  EXPECT_EQ(recording.seen, (std::vector<std::string>{"a+", "b+"}));
  EXPECT_EQ(keys_of(*mapped), (std::vector<std::string>{"mapped-a", "mapped-b"}));
  EXPECT_EQ(mapped->input_text(), "text");
  // No source tag was given to load, so the binding reports none.
  EXPECT_FALSE(mapped->source_tag());
}

TEST(KeyBinding, ProgramTextThatDoesNotParseIsFatal) {
  // Where load hands an error back to its caller, make ends the program with the error's message.
  EXPECT_FATAL((void)KeyBinding::make("a-b", Copy{}),
               "Invalid keystroke \"a-b\". Expected a sequence of modifiers (`ctrl`, `alt`, `shift`, `fn`, `cmd`, "
               "`super`, or `win`) followed by a key, separated by `-`.");
  // The text before "in key context" is the predicate parser's own error; make adds the context it
  // came from.
  EXPECT_FATAL((void)KeyBinding::make("a", Copy{}, "Editor &&"), "unexpected end in key context \"Editor &&\"");
}

TEST(KeyBinding, CopiesCloneTheActionAndShareThePredicate) {
  KeyBinding original = KeyBinding::make("ctrl-enter", Confirm(true), "Dialog");
  KeyBinding copy = original;
  EXPECT_NE(&copy.action(), &original.action());
  EXPECT_TRUE(copy.action().partial_eq(original.action()));
  EXPECT_EQ(copy.predicate().get(), original.predicate().get());
  // Exactly two owners: the original and the copy. The count would be higher if the action's clone
  // or the accessor kept a further reference.
  EXPECT_EQ(original.predicate().use_count(), 2);
}

// One row of a keymap. The action is held by a shared_ptr because braced lists copy their
// elements, which a unique_ptr would not allow. A null context means that the binding applies in
// any context.
struct Added {
  const char* keys;
  std::shared_ptr<const zoda::Action> action;
  const char* context = nullptr;
};

// Adds all rows in a single call, so their order in the list decides which binding is the later
// one. Each binding receives a clone of its row's action, as it has to own one.
Keymap keymap_of(std::vector<Added> added) {
  Keymap keymap;
  std::vector<KeyBinding> bindings;
  for (Added& a : added)
    bindings.push_back(KeyBinding::make_boxed(a.keys, a.action->boxed_clone(),
                                              a.context ? std::optional<std::string_view>(a.context) : std::nullopt));
  keymap.add_bindings(std::move(bindings));
  return keymap;
}

// Returns the action as a pointer to the base type, so rows with different actions fit into one
// list.
template <class A, class... Args>
std::shared_ptr<const zoda::Action> act(Args... args) {
  return std::make_shared<A>(args...);
}

size_t listed(const Keymap& keymap, const zoda::Action& action) { return keymap.all_bindings_for_action(action).size(); }

TEST(Keymap, LaterDisablingBindingsHideEarlierOnes) {
  struct Case {
    const char* name;
    std::vector<Added> (*bindings)();
    size_t listed;
  };
  // A NoAction hides an earlier binding when the keys are the same and its context covers the
  // other's: "Editor || Terminal" covers "Editor", but "Editor" does not cover a binding without a
  // context. Unbind follows the same rules and also needs the action's name to match. The lists
  // are made by lambdas without captures, which convert to the plain function pointer in Case.
  const Case cases[] = {
      {"no-action after", [] { return std::vector<Added>{{"cmd-k", act<Copy>()}, {"cmd-k", act<NoAction>()}}; }, 0},
      {"no-action before", [] { return std::vector<Added>{{"cmd-k", act<NoAction>()}, {"cmd-k", act<Copy>()}}; }, 1},
      {"no-action other keys",
       [] { return std::vector<Added>{{"cmd-k", act<Copy>()}, {"cmd-j", act<NoAction>()}}; }, 1},
      {"no-action context covers",
       [] {
         return std::vector<Added>{{"cmd-k", act<Copy>(), "Editor"}, {"cmd-k", act<NoAction>(), "Editor || Terminal"}};
       },
       0},
      {"no-action context apart",
       [] { return std::vector<Added>{{"cmd-k", act<Copy>(), "Editor"}, {"cmd-k", act<NoAction>(), "Terminal"}}; }, 1},
      {"no-action narrower than an unlimited binding",
       [] { return std::vector<Added>{{"cmd-k", act<Copy>()}, {"cmd-k", act<NoAction>(), "Editor"}}; }, 1},
      {"unbind by name",
       [] { return std::vector<Added>{{"cmd-c", act<Copy>()}, {"cmd-c", act<Unbind>(std::string("input::Copy"))}}; },
       0},
      {"unbind another name",
       [] { return std::vector<Added>{{"cmd-c", act<Copy>()}, {"cmd-c", act<Unbind>(std::string("input::Cut"))}}; }, 1},
      {"unbind other keys",
       [] { return std::vector<Added>{{"cmd-c", act<Copy>()}, {"cmd-x", act<Unbind>(std::string("input::Copy"))}}; },
       1},
      {"unbind before",
       [] { return std::vector<Added>{{"cmd-c", act<Unbind>(std::string("input::Copy"))}, {"cmd-c", act<Copy>()}}; },
       1},
      {"unbind with a context that does not cover",
       [] {
         return std::vector<Added>{{"cmd-c", act<Copy>(), "Editor"},
                                   {"cmd-c", act<Unbind>(std::string("input::Copy")), "Terminal"}};
       },
       1},
      {"two of three left",
       [] {
         // Three bindings of Copy minus the one on cmd-c leaves two, namely ctrl-c and the
         // two-keystroke sequence f1 f2.
         return std::vector<Added>{
             {"cmd-c", act<Copy>()}, {"ctrl-c", act<Copy>()}, {"cmd-c", act<NoAction>()}, {"f1 f2", act<Copy>()}};
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keymap keymap = keymap_of(c.bindings());
    EXPECT_EQ(listed(keymap, Copy{}), c.listed);
    // No row binds Cut, so a lookup that ignored the action would show up here.
    EXPECT_EQ(listed(keymap, Cut{}), 0u);
  }
}

TEST(Keymap, ListsOnlyBindingsOfAnEqualActionInOrder) {
  // The binding between the two equal ones differs only in its flag, so matching by type or by
  // name would list three.
  Keymap keymap = keymap_of({{"enter", act<Confirm>(false)}, {"cmd-enter", act<Confirm>(true)}, {"f5", act<Confirm>(false)}});
  auto plain = keymap.all_bindings_for_action(Confirm(false));
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0]->keystrokes()[0].key, "enter");
  EXPECT_EQ(plain[1]->keystrokes()[0].key, "f5");
  EXPECT_EQ(listed(keymap, Confirm(true)), 1u);
  size_t visited = 0;
  // The callback returns whether to go on: the first call raises visited to 1, 1 < 1 is false, and
  // the second match is not visited.
  keymap.bindings_for_action(Confirm(false), [&](const KeyBinding&) { return ++visited < 1; });
  EXPECT_EQ(visited, 1u);  // the walk stops when asked
}

TEST(Keymap, EveryAddAndClearIsOneVersion) {
  Keymap keymap;
  EXPECT_EQ(keymap.version(), 0u);
  // Adding nothing still counts as a change of version.
  keymap.add_bindings({});
  EXPECT_EQ(keymap.version(), 1u);
  std::vector<KeyBinding> three;
  for (const char* keys : {"a", "b", "c"}) three.push_back(KeyBinding::make(keys, Copy{}));
  // Three bindings given in one call raise the version by one, not by three.
  keymap.add_bindings(std::move(three));
  EXPECT_EQ(keymap.version(), 2u);
  EXPECT_EQ(keymap.bindings().size(), 3u);
  // Clearing moves the version forward and does not reset it, so a number seen earlier cannot come
  // back for other contents.
  keymap.clear();
  EXPECT_EQ(keymap.version(), 3u);
  EXPECT_TRUE(keymap.bindings().empty());
  EXPECT_EQ(listed(keymap, Copy{}), 0u);
  // Clearing a keymap that is already empty counts too.
  keymap.clear();
  EXPECT_EQ(keymap.version(), 4u);
}

}  // namespace
}  // namespace zoda_keymap_test
