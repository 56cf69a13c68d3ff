// A field's validation pattern: compiled once, matched anywhere unless anchored, a runaway
// match cut by its bounds and reported once.
#include "kit/base/input/base/text_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_lines.h"

namespace {

using dedo_rive::input::TextPattern;

using support_test::LogLines;

TEST(TextPatternTest, MatchesAnywhereUnlessAnchored) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // The é takes two bytes, so "héllo" is six bytes but five characters; "^.{5}$" matches it only
  // when the dot consumes whole characters.
  const Case cases[] = {
      {"[0-9]+", "ab12", true},
      {"^[0-9]+$", "ab12", false},
      {"^[0-9]+$", "12", true},
      {"^\\p{L}+$", "h\xC3\xA9llo", true},  // Unicode classes
      {"^.{5}$", "h\xC3\xA9llo", true},     // characters, not bytes
      {"(?<=a)b", "ab", true},              // look-behind
      {"(a)\\1", "aa", true},               // back-references
      {"x", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pattern << " on " << c.text);
    auto pattern = TextPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << pattern.error();
    EXPECT_EQ(pattern->matches(c.text), c.matches);
    EXPECT_EQ(pattern->source(), c.pattern);
  }
}

TEST(TextPatternTest, APatternThatDoesNotCompileIsAnError) {
  for (const char* bad : {"(", "[a-", "a{2,1}", "\\"}) {
    SCOPED_TRACE(bad);
    auto pattern = TextPattern::compile(bad);
    // A successful compile would hold no error to read, so the test must stop here.
    ASSERT_FALSE(pattern);
    EXPECT_TRUE(pattern.error().starts_with("invalid pattern: ")) << pattern.error();
    EXPECT_NE(pattern.error().find("at offset"), std::string::npos) << pattern.error();
  }
}

TEST(TextPatternTest, ARunawayMatchIsNoMatchAndIsLoggedOnce) {
  LogLines log;
  // Nested repetition over a text that almost matches: backtracking without bound.
  auto pattern = TextPattern::compile("^(a+)+$");
  ASSERT_TRUE(pattern);
  // The final b defeats "$", and 40 letters can be split between the inner and outer repetition in
  // 2^39 ways, so the match hits its bound.
  const std::string text = std::string(40, 'a') + "b";
  EXPECT_FALSE(pattern->matches(text));
  // The copy gives up too, yet the count below stays at 1: copies share the record of having
  // reported.
  TextPattern copy = *pattern;
  EXPECT_FALSE(copy.matches(text));
  // Giving up on one text does not disable the pattern for later ones.
  EXPECT_TRUE(pattern->matches("aaa"));
  EXPECT_EQ(log.count("field pattern gave up"), 1u);

  // Compiling the same source again yields a separate pattern with its own record, so the count
  // rises to 2.
  auto other = TextPattern::compile("^(a+)+$");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->matches(text));
  EXPECT_EQ(log.count("field pattern gave up"), 2u) << "each pattern reports once";
}

}  // namespace
