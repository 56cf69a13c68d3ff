/*
 * Checks the pieces a key binding is made of: keystrokes parsed from text, the predicate that says
 * where a binding applies, and the action it triggers. KeyBinding::load joins them, splitting its
 * text at white space and parsing each part as a keystroke. Failures come back as error values,
 * and the tests compare their exact wording. The last test reads the framework's action registry,
 * which is filled by registration before the tests run, so it depends on what is linked into the
 * program.
 */
#include "src/keys/keymap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace keys = mirvo_app::keys;

namespace {

// The message repeats the one keystroke that failed, as it was written.
std::string keystroke_error(const std::string& text) {
  return "Invalid keystroke \"" + text +
         "\". Expected a sequence of modifiers (`ctrl`, `alt`, `shift`, `fn`, `cmd`, `super`, or `win`) followed by a "
         "key, separated by `-`.";
}

// The rules behind the table: modifier names are read in either case, and a single ASCII capital
// as the key is lowered and adds Shift. An accented capital stays as it is. A key_char after "->"
// switches that lowering off, so "A->a" keeps the key "A" without Shift. A modifier name with no
// key after it becomes the key itself, as in "ctrl-shift".
TEST(Keystroke, ParsesModifiersAndKey) {
  using M = keys::Modifiers;
  // Modifiers left out of an initializer are false, so comparing the whole set also catches a
  // modifier the parser added by mistake.
  struct Case {
    const char* text;
    const char* key;
    M mods;
    std::optional<std::string> key_char = std::nullopt;
  } cases[] = {
      {"ctrl-a", "a", {.control = true}},
      {"Ctrl-A", "a", {.control = true, .shift = true}},
      {"A", "a", {.shift = true}},
      {"shift-A", "a", {.shift = true}},
      {"Enter", "enter", {}},
      {"F1", "f1", {}},
      {"\xC3\x84", "\xC3\x84", {}},
      {"CMD-s", "s", {.platform = true}},
      {"super-s", "s", {.platform = true}},
      {"win-secondary-s", "s", {.control = true, .platform = true}},  // Linux: secondary is Control
      {"-", "-", {}},
      {"ctrl--", "-", {.control = true}},
      {"a--", "-", {}},
      {"ctrl-a-", "-", {.control = true}},
      {"ctrl-", "", {.control = true}},
      {"", "", {}},
      {"alt-a->\xC3\xA5", "a", {.alt = true}, "\xC3\xA5"},
      {"A->a", "A", {}, "a"},
      {"shift", "shift", {}},
      {"ctrl-shift", "shift", {.control = true}},
      {"cmd-shift", "shift", {.platform = true}},
      {"alt-fn", "alt", {.function = true}},
      {"cmd-alt-shift-]", "]", {.alt = true, .shift = true, .platform = true}},
  };
  for (const Case& c : cases) {
    auto k = keys::Keystroke::parse(c.text);
    ASSERT_TRUE(k) << c.text;
    EXPECT_EQ(k->key, c.key) << c.text;
    EXPECT_EQ(k->modifiers, c.mods) << c.text;
    EXPECT_EQ(k->key_char, c.key_char) << c.text;
  }
  // Each of these is refused and not repaired: a second key after the first, a dash in front, an
  // arrow with no character after it, and "control", which is not among the modifier names.
  for (const char* bad : {"a-b", "-a", "ctrl--a", "a->", "control-a"}) {
    auto k = keys::Keystroke::parse(bad);
    ASSERT_FALSE(k) << bad;
    EXPECT_EQ(k.error(), keystroke_error(bad));
  }
}

TEST(KeyBinding, SplitsKeystrokesAtWhiteSpace) {
  // The bytes E2 80 83 are U+2003, an em space: Unicode white space separates keystrokes as well,
  // and blanks at either end add no empty keystroke.
  auto two = keys::KeyBinding::load("  cmd-k \t\xE2\x80\x83 cmd-s ", keys::NoAction{}, nullptr);
  ASSERT_TRUE(two);
  ASSERT_EQ(two->keystrokes.size(), 2u);
  EXPECT_EQ(two->keystrokes[1], *keys::Keystroke::parse("cmd-s"));
  // Blank text is no error; it makes a binding without keystrokes, so code that reads the first
  // one has to check.
  EXPECT_TRUE(keys::KeyBinding::load("   ", keys::NoAction{}, nullptr)->keystrokes.empty());
  // Loading stops at the first keystroke that fails and names that one, not the whole text.
  auto bad = keys::KeyBinding::load("ctrl-a a-b c-d", keys::NoAction{}, nullptr);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), keystroke_error("a-b"));
}

// The unexpected character is shown as an escaped character literal inside another pair of quotes,
// hence the doubled quotes; a combining accent appears as its code point. In "mod == my mod" the
// value ends at the blank after "my", so the error falls on the m that follows. Comparisons take
// bare identifiers, and a negated or grouped expression on either side is refused by name of the
// operator.
TEST(Predicate, ErrorsNameWhatWentWrong) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"a > ", "unexpected end"},
      {"", "unexpected end"},
      {"(a", "expected a ')'"},
      {"a b", "unexpected character ''b''"},
      {"mod == my mod", "unexpected character ''m''"},
      {"@", "unexpected character ''@''"},
      {"a == 'x'", "unexpected character ''\\'''"},
      {"a && \\", "unexpected character ''\\\\''"},
      {"a == !b", "operands of == must be identifiers"},
      {"!a == b", "operands of == must be identifiers"},
      {"(a || b) != c", "operands of != must be identifiers"},
      {"a &&\xCC\x81", "unexpected character ''\\u{301}''"},
  };
  for (const Case& c : cases) {
    auto p = keys::Predicate::parse(c.text);
    ASSERT_FALSE(p) << c.text;
    EXPECT_EQ(p.error(), c.error) << c.text;
  }
}

// No text makes the parser recurse without end or build a tree that cannot be dropped: nesting
// and length are bounded, and what passes them parses.
TEST(Predicate, NestingAndLengthAreBounded) {
  // An empty close serves both prefix operators, which need none, and brackets left open on
  // purpose.
  auto nested = [](const std::string& open, size_t depth, const std::string& close) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += open;
    text += "a";
    for (size_t i = 0; i < depth && !close.empty(); ++i) text += close;
    return text;
  };
  EXPECT_TRUE(keys::Predicate::parse(nested("(", keys::Predicate::max_depth, ")")));
  EXPECT_TRUE(keys::Predicate::parse(nested("!", keys::Predicate::max_depth, "")));
  // Each repeat costs two levels, one for the ! and one for the bracket, so half the count reaches
  // the same limit.
  EXPECT_TRUE(keys::Predicate::parse(nested("!(", keys::Predicate::max_depth / 2, ")")));
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {nested("(", keys::Predicate::max_depth + 1, ")"), "nested deeper than 32 levels"},
      {nested("!", keys::Predicate::max_depth + 1, ""), "nested deeper than 32 levels"},
      {"layout == " + std::string(20'000, '('), "longer than 1024 bytes"},
      {std::string(200'000, '!'), "longer than 1024 bytes"},
      {nested("(", 1000, ""), "nested deeper than 32 levels"},
  };
  // The length is checked before the nesting: 20,000 brackets are reported as too long, not too
  // deep. The last case has 1000 brackets and one letter, 1001 bytes, so it passes the length
  // check and fails on depth.
  for (const Case& c : cases) {
    auto p = keys::Predicate::parse(c.text);
    // The text is cut to 40 bytes to keep a failure message readable.
    ASSERT_FALSE(p) << c.text.substr(0, 40);
    EXPECT_EQ(p.error(), c.error);
  }
  // The longest chain of operators the length allows is still dropped and compared safely.
  std::string chain = "a";
  while (chain.size() + 5 <= keys::Predicate::max_length) chain += " && a";
  // The chain ends at 1 + 204 * 5 = 1021 bytes. Its 204 operators are far more than 32, so a run
  // of operators does not count as nesting.
  auto long_chain = keys::Predicate::parse(chain);
  ASSERT_TRUE(long_chain);
  // One star opens the result and the other the node, so the trees are compared by content and not
  // by address.
  EXPECT_EQ(**long_chain, **keys::Predicate::parse(chain));
}

TEST(Predicate, PrecedenceAndIdentifiers) {
  auto tree = [](const char* text) { return keys::Predicate::parse(text).value(); };
  using K = keys::Predicate::Kind;
  // && binds tighter than ||, on whichever side it stands.
  auto p = tree("a || b && c");
  EXPECT_EQ(p->kind, K::Or);
  EXPECT_EQ(p->right->kind, K::And);
  p = tree("a && b || c");
  EXPECT_EQ(p->kind, K::Or);
  EXPECT_EQ(p->left->kind, K::And);
  // > binds loosest of all: the text reads as a > (b || c).
  p = tree("a > b || c");
  EXPECT_EQ(p->kind, K::Child);
  EXPECT_EQ(p->right->kind, K::Or);
  // The ! takes only the a; the && remains the root.
  p = tree("!a && b");
  EXPECT_EQ(p->kind, K::And);
  EXPECT_EQ(p->left->kind, K::Not);
  // > may be part of an identifier, so without a blank before it the text is one name. The next
  // line has the blank and becomes a parent and child.
  EXPECT_EQ(tree("Pane>Editor")->key, "Pane>Editor");
  EXPECT_EQ(tree("Pane >Editor")->kind, K::Child);
  p = tree("  mod == files-x ");
  EXPECT_EQ(p->kind, K::Equal);
  EXPECT_EQ(p->key, "mod");
  EXPECT_EQ(p->value, "files-x");
  EXPECT_EQ(tree("a==b")->kind, K::Equal);
  // Brackets leave no node behind, so an identifier in them still counts as a bare operand.
  EXPECT_EQ(tree("a == (b)")->value, "b");
  EXPECT_EQ(tree("? && ~")->kind, K::And);
  // The literal is split because b and e are hex digits: written in one piece, the \xBC escape
  // would swallow them.
  EXPECT_EQ(tree("layout == \xC3\xBC" "bersicht")->value, "\xC3\xBC" "bersicht");
  EXPECT_EQ(*tree("Editor || Terminal"), *tree("Editor||Terminal"));
}

TEST(Actions, NamesAndEquality) {
  // The name is that of the action's kind; the text "tab.new" does not show in it. A menu action
  // adds its own enumerator.
  EXPECT_EQ(keys::action_name(keys::ShellAction{"tab.new"}), "rizi_vivuz::ShellAction");
  EXPECT_EQ(keys::action_name(keys::NoAction{}), "vav::NoAction");
  EXPECT_EQ(keys::action_name(keys::MenuAction::HideOthers), "mirvo::HideOthers");
  EXPECT_EQ(keys::action_name(keys::CommandBinding{}), "CommandBinding");
  EXPECT_EQ(keys::menu_action("app.quit"), keys::MenuAction::Quit);
  EXPECT_EQ(keys::menu_action("app.settings"), keys::MenuAction::Settings);
  // A payload after the colon keeps the text from being a menu action.
  EXPECT_EQ(keys::menu_action("app.quit:now"), std::nullopt);
  EXPECT_EQ(keys::menu_action("app.help"), std::nullopt);

  auto object = [](const char* text) { return keys::CommandBinding{*support::json::parse(text)}; };
  keys::Action a = object(R"({"command":"pane.split","args":{"direction":"right"}})");
  keys::Action b = object(R"({"args":{"direction":"right"},"command":"pane.split"})");
  // Objects are equal by content; the order of their members does not matter.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, keys::Action(object(R"({"command":"pane.split","args":{"direction":"left"}})")));
  EXPECT_NE(keys::Action(keys::ShellAction{"x"}), keys::Action(keys::NoAction{}));
  auto built = keys::CommandBinding::build(support::json::Value());
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "CommandBinding cannot be built from JSON");
}

// The application's actions, and those of the kit it sets up (the text fields' among them), are
// registered with the framework before the application starts: the object binding cannot be
// built from JSON, has no schema and no former names.
TEST(Actions, TheApplicationsActionsAreInTheFrameworksRegistry) {
  zoda::ActionRegistry registry = zoda::ActionRegistry::load_registered();
  std::vector<std::string_view> names = registry.all_action_names();
  // Both binary_search and adjacent_find below need sorted names; the latter compares neighbours
  // only and would miss duplicates lying apart.
  std::ranges::sort(names);
  for (std::string_view name : {"CommandBinding", "mirvo::Hide", "mirvo::HideOthers", "mirvo::Quit", "mirvo::Settings",
                                "mirvo::ShowAll", "rizi_vivuz::ShellAction", "vav::NoAction", "vav::Unbind",
                                "input::Copy", "input::Paste"})
    EXPECT_TRUE(std::ranges::binary_search(names, name)) << name;
  EXPECT_EQ(std::ranges::adjacent_find(names), names.end()) << "each action is registered once";
  auto built = registry.build_action("CommandBinding", *support::json::parse(R"({"command":"tab.new"})"));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "CommandBinding cannot be built from JSON");
  EXPECT_EQ(registry.json_schema("CommandBinding"), std::nullopt);
  EXPECT_EQ(registry.alias_count(), 0u);
  EXPECT_EQ(registry.documentation("CommandBinding"),
            "Kept separate from string actions so colon payloads always stay literal.");
  EXPECT_EQ(registry.documentation_count(), 4u);
  auto quit = registry.build_action("mirvo::Quit", support::json::Value());
  ASSERT_TRUE(quit);
  // The registry returns a boxed action, so it is compared through partial_eq with an action of
  // the expected type.
  EXPECT_TRUE((*quit)->partial_eq(keys::menu::Quit{}));
  keys::CommandBindingAction a(keys::CommandBinding{*support::json::parse(R"({"command":"tab.new"})")});
  // A clone has to carry the JSON object along and not just the type.
  EXPECT_TRUE(a.boxed_clone()->partial_eq(a));
}

}  // namespace
