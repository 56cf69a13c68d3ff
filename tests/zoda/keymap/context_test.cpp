// Key contexts from text, context predicates: grammar, errors, evaluation and the superset test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log.h"
#include "zoda/keymap/context.h"

namespace {

using zoda::ContextEntry;
using zoda::KeyBindingContextPredicate;
using zoda::KeyContext;
using Kind = KeyBindingContextPredicate::Kind;

// A failed parse is recorded without ending the test, and the placeholder identifier it returns
// lets the caller's loop go on to its remaining rows. The placeholder equals none of the expected
// trees, so such a row also fails its own comparison in the precedence test.
KeyBindingContextPredicate parse(const char* text) {
  auto parsed = KeyBindingContextPredicate::parse(text);
  if (!parsed) ADD_FAILURE() << text << ": " << parsed.error();
  return parsed ? std::move(*parsed) : KeyBindingContextPredicate::identifier("<error>");
}

KeyBindingContextPredicate id(const char* name) { return KeyBindingContextPredicate::identifier(name); }

// Entries come back in text order, so the comparisons below check order as well as content. A bare
// word has no value (nullopt), which differs from a key whose value is the empty string.
std::vector<ContextEntry> entries(const char* text) { return KeyContext::try_from(text).entries(); }

TEST(KeyContext, TextFormKeepsTheFirstEntryOfAKeyAndNeverFails) {
  using E = std::vector<ContextEntry>;
  // White space around the equals sign belongs to neither side, so "mode = full" is one pair,
  // while "Editor" followed by another word is a bare entry.
  EXPECT_EQ(entries("Editor mode = full os=linux"),
            (E{{"Editor", std::nullopt}, {"mode", "full"}, {"os", "linux"}}));
  // The second "a" is dropped together with its value: the key was already present as a bare
  // entry, and b does not get attached to it.
  EXPECT_EQ(entries("a a=b"), (E{{"a", std::nullopt}}));
  // With nothing before the equals sign the key is empty, yet the pair is still kept.
  EXPECT_EQ(entries("=b"), (E{{"", "b"}}));
  EXPECT_EQ(entries("  a   b = c  "), (E{{"a", std::nullopt}, {"b", "c"}}));
  // The equals sign alone makes this a pair, so the value is an empty string and not nullopt.
  EXPECT_EQ(entries("a="), (E{{"a", ""}}));
  EXPECT_EQ(entries(" \t\u00a0 "), E{});
  // Letters outside ASCII, underscores, hyphens and digits all stay inside one identifier.
  EXPECT_EQ(entries("Über_mode-2"), (E{{"Über_mode-2", std::nullopt}}));
  // A character that cannot start a key is skipped and parsing goes on.
  EXPECT_EQ(entries("a.b"), (E{{"a", std::nullopt}, {"b", std::nullopt}}));
  EXPECT_EQ(entries("a:b"), (E{{"a", std::nullopt}, {"b", std::nullopt}}));
  // The exclamation mark cannot begin a value, so the pair closes with an empty one and the mark
  // is then skipped as a stray character.
  EXPECT_EQ(entries("a=!"), (E{{"a", ""}}));
  EXPECT_EQ(entries("!!!"), E{});
  // A byte that is not valid UTF-8 is handled like any other stray character: the value before it
  // ends empty, and y is still read after it.
  EXPECT_EQ(entries("x=\xff y"), (E{{"x", ""}, {"y", std::nullopt}}));
}

TEST(KeyContext, AStrayCharacterIsReportedOncePerText) {
  // The log takes a plain function and an untyped pointer, so the sink is static and gets its
  // object back from self. Each line is copied into a string of its own, because a string_view
  // need not outlive the call.
  struct Capture {
    std::vector<std::string> lines;
    static void sink(void* self, support::log::Level, std::string_view line) {
      static_cast<Capture*>(self)->lines.emplace_back(line);
    }
  } capture;
  // The texts reported so far are the process's: each run of this test uses texts of its own.
  static int run = 0;
  // The declarators are evaluated left to right, so both texts carry the same run number and
  // differ in their last letter: "stray%1a" and "stray%1b" on the first run. The percent sign is
  // the stray character.
  std::string one = "stray%" + std::to_string(++run) + "a", two = "stray%" + std::to_string(run) + "b";
  // The sink holds the address of a local, so it has to be taken out again before capture goes out
  // of scope.
  support::log::set_sink(&Capture::sink, &capture);
  (void)KeyContext::try_from(one);
  (void)KeyContext::try_from(one);
  (void)KeyContext::try_from(two);
  (void)KeyContext::try_from("fine one=two");
  // Done ahead of the ASSERT below, which returns from the test when it fails and would leave the
  // log pointing at a dead object.
  support::log::set_sink(nullptr, nullptr);
  // One line for the first text although it was read twice, one for the second, and none for the
  // text made of identifiers only.
  ASSERT_EQ(capture.lines.size(), 2u);
  EXPECT_NE(capture.lines[0].find("key context \"" + one + "\" has characters that are not identifiers"),
            std::string::npos);
}

TEST(KeyContext, AddSetAndExtendLeaveExistingKeys) {
  // The defaults already hold the pair os=linux, which is why it leads the expected list below.
  KeyContext context = KeyContext::new_with_defaults();
  context.add("Terminal");
  context.add("os");  // present as a pair already
  // Terminal is present as a bare entry, so set does not give it a value either.
  context.set("Terminal", "x");
  KeyContext other;
  other.set("os", "other");
  other.add("Pane");
  // The same rule applies entry by entry: the other context's os is ignored, and Pane, being new,
  // goes to the end.
  context.extend(other);
  using E = std::vector<ContextEntry>;
  EXPECT_EQ(context.entries(), (E{{"os", "linux"}, {"Terminal", std::nullopt}, {"Pane", std::nullopt}}));
  // Looks at the key alone; the value linux plays no part.
  EXPECT_TRUE(context.contains("os"));
  EXPECT_FALSE(context.contains("Editor"));
  EXPECT_EQ(zoda::keymap::context::default_context().entries(),
            (E{{"os", "linux"}, {"Workspace", std::nullopt}, {"Pane", std::nullopt}, {"Editor", std::nullopt}}));
}

TEST(Predicate, PrecedenceAndAssociation) {
  using P = KeyBindingContextPredicate;
  struct Case {
    const char* text;
    P expected;
  };
  // From loosest to tightest the operators are >, ||, &&, the comparisons and !, and chains of one
  // operator group to the left. An unspaced > is part of an identifier that has begun, so "a>b" is
  // one name, while after a space or a closing parenthesis it is the child operator. Only new_eq
  // and new_neq are dereferenced, since they can refuse an operand that is not an identifier.
  Case cases[] = {
      {"a || b && c", P::new_or(id("a"), P::new_and(id("b"), id("c")))},
      {"a && b || c", P::new_or(P::new_and(id("a"), id("b")), id("c"))},
      {"a > b || c", P::new_child(id("a"), P::new_or(id("b"), id("c")))},
      {"a || b || c", P::new_or(P::new_or(id("a"), id("b")), id("c"))},
      {"a > b > c", P::new_child(P::new_child(id("a"), id("b")), id("c"))},
      {"!a && b", P::new_and(P::new_not(id("a")), id("b"))},
      {"a>b", id("a>b")},
      {"Pane>Editor", id("Pane>Editor")},
      {"a >b", P::new_child(id("a"), id("b"))},
      {"(a)>b", P::new_child(id("a"), id("b"))},
      {"a==b", *P::new_eq(id("a"), id("b"))},
      {"mode != full", *P::new_neq(id("mode"), id("full"))},
      {"a == (b)", *P::new_eq(id("a"), id("b"))},
      {"a&&b", P::new_and(id("a"), id("b"))},
      {"? && ~", P::new_and(id("?"), id("~"))},
      {"  ( a )  ", id("a")},
      {"a\"b\"", id("a\"b\"")},
      {"-x_1", id("-x_1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text), c.expected);
  }
}

TEST(Predicate, ErrorTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "unexpected end"},
      {"a > ", "unexpected end"},
      {"(a", "expected a ')'"},
      {"a b", "unexpected character ''b''"},
      {"a @", "unexpected character ''@''"},
      {"@", "unexpected character ''@''"},
      {"a\tb", "unexpected character ''b''"},
      {"a == !b", "operands of == must be identifiers"},
      {"!a == b", "operands of == must be identifiers"},
      {"(a && b) != c", "operands of != must be identifiers"},
      {"a )", "unexpected character '')''"},
      {"\"quoted\"", "unexpected character ''q''"},  // a leading quote is an identifier alone
      {"'", "unexpected character ''\\'''"},
      {"\\", "unexpected character ''\\\\''"},
      {"a\n(", "unexpected character ''(''"},
      {"\x01", "unexpected character ''\\u{1}''"},
      {"\xcc\x81", "unexpected character ''\\u{301}''"},
      {"a && \xff", "unexpected character ''\\xff''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Calls the parser directly, since the helper above would record the expected error as a
    // failure.
    auto parsed = KeyBindingContextPredicate::parse(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(Predicate, OutsideTextIsBoundedSoNoFileExhaustsTheStack) {
  // Exactly 32 levels are accepted; the extra pair of parentheses in the next check makes 33 and
  // is refused.
  std::string deep = std::string(32, '(') + "a" + std::string(32, ')');
  EXPECT_TRUE(KeyBindingContextPredicate::parse(deep));
  EXPECT_EQ(KeyBindingContextPredicate::parse("(" + deep + ")").error(), "nested deeper than 32 levels");
  // Negations are held to the same limit as parentheses.
  EXPECT_EQ(KeyBindingContextPredicate::parse(std::string(33, '!') + "a").error(), "nested deeper than 32 levels");
  std::string chain = "a";
  // One byte for the first a and three for each of the 341 repeats give 1 + 341 * 3 = 1024, the
  // longest text accepted. Its 341 operators in a row do not count as nesting, or the limit of 32
  // would refuse it.
  for (int i = 0; i < 341; ++i) chain += "||a";
  ASSERT_EQ(chain.size(), 1024u);
  EXPECT_TRUE(KeyBindingContextPredicate::parse(chain));
  // The length is that of the raw text, so even a trailing space counts and makes 1025 bytes.
  auto too_long = KeyBindingContextPredicate::parse(chain + " ");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "longer than 1024 bytes");
}

// Builds a context stack from the outermost context to the innermost, one text per level.
std::vector<KeyContext> stack(std::initializer_list<const char*> texts) {
  std::vector<KeyContext> out;
  for (const char* text : texts) out.push_back(KeyContext::try_from(text));
  return out;
}

TEST(Predicate, EvaluatesOverTheContextStack) {
  struct Case {
    const char* predicate;
    std::vector<KeyContext> stack;
    bool holds;
  };
  // A child predicate needs two different levels, with others allowed between them, so one context
  // holding both names does not satisfy "Workspace > Editor". A missing key or one without a value
  // satisfies != but not ==. A negation fails if its operand holds for any prefix of the stack: in
  // "A > !B" over A, B, C the part below A is B, C, whose prefix B matches, whereas over B, A, C
  // only C is left.
  const Case cases[] = {
      {"Editor", stack({"Workspace", "Editor"}), true},
      {"Editor", stack({"Editor", "Workspace"}), false},  // only the innermost context counts
      {"Editor", {}, false},
      {"!Editor", {}, false},  // an empty stack fails whatever the predicate
      {"Workspace > Editor", stack({"Workspace", "Pane", "Editor"}), true},
      {"Workspace > Editor", stack({"Workspace Editor"}), false},
      {"Workspace > Editor", stack({"Editor", "Workspace"}), false},
      {"Workspace > Pane > Editor", stack({"Workspace", "Pane", "Editor"}), true},
      {"Workspace > Pane > Editor", stack({"Workspace", "Editor", "Pane"}), false},
      {"!Terminal", stack({"Terminal", "Input"}), false},  // the first prefix matches
      {"!Terminal", stack({"Input"}), true},
      {"mode != full", stack({"Editor"}), true},
      {"mode != full", stack({"mode"}), true},
      {"mode != full", stack({"mode=full"}), false},
      {"mode != full", stack({"mode=part"}), true},
      {"mode == full", stack({"Editor"}), false},
      {"mode == full", stack({"mode"}), false},
      {"mode == full", stack({"mode=full"}), true},
      {"Input && !multiline", stack({"Input"}), true},
      {"Input && !multiline", stack({"Input multiline"}), false},
      {"a || b", stack({"b"}), true},
      {"a && b", stack({"a"}), false},
      {"os == linux", stack({"os=linux Editor"}), true},
      // The child side is evaluated on the contexts below the parent only.
      {"A > !B", stack({"A", "B", "C"}), false},
      {"A > !B", stack({"B", "A", "C"}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.predicate);
    EXPECT_EQ(parse(c.predicate).eval(c.stack), c.holds);
  }
}

TEST(Predicate, NestedNegationsEvaluateInLinearTime) {
  // Stays below the limit of 32 levels. Each negation looks at every prefix of the 16 contexts, so
  // evaluating the operand afresh for each of them would multiply the work at every level and the
  // test would not finish in reasonable time.
  std::string text = std::string(31, '!') + "a";
  std::vector<KeyContext> contexts(16, KeyContext::try_from("b"));
  EXPECT_TRUE(parse(text.c_str()).eval(contexts));  // an odd number of negations of a false "a"
  std::string mixed = "x";
  // The innermost !(b && x) is true because x is absent; each further round flips the result, and
  // the fifteenth, being odd, gives true again.
  for (int i = 0; i < 15; ++i) mixed = "!(b && " + mixed + ")";
  EXPECT_TRUE(parse(mixed.c_str()).eval(contexts));
}

TEST(Predicate, SupersetByStructure) {
  struct Case {
    const char* a;
    const char* b;
    bool superset;
  };
  // The first predicate must hold wherever the second does, as far as their shapes can show. An ||
  // on the left needs one matching side, an && on the right gives both of its sides as known, and
  // of a child predicate on the right the child side is what is compared. "a && c" does not cover
  // "a", as it asks for more.
  const Case cases[] = {
      {"a", "a", true},
      {"a || b", "b", true},
      {"a", "a && c", true},
      {"a", "c && a", true},
      {"a", "x > a", true},
      {"a", "x > (a && y)", true},
      {"a || b", "x > (b && y)", true},
      {"a", "a || b", false},
      {"a", "!a", false},
      {"a", "x > b", false},
      {"a && c", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " over " + c.b);
    EXPECT_EQ(parse(c.a).is_superset(parse(c.b)), c.superset);
  }
}

}  // namespace
