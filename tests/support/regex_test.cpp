// Bounded regular expressions: matches and their ranges, compile errors, bounds reached.
#include "support/regex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using support::regex::Outcome;
using support::regex::Regex;

// Offsets are in bytes and the end is exclusive, so `12` in `ab12cd345` is 2 to 4. A search from 3
// starts inside that number and finds just the `2`; one from 4 goes on to `345`.
TEST(RegexTest, FindsTheFirstMatchFromAnOffset) {
  auto regex = Regex::compile("[0-9]+");
  ASSERT_TRUE(regex);
  struct Case {
    std::string text;
    size_t start;
    Outcome outcome;
    size_t first, last;
  };
  const Case cases[] = {
      {"ab12cd345", 0, Outcome::Match, 2, 4},
      {"ab12cd345", 3, Outcome::Match, 3, 4},
      {"ab12cd345", 4, Outcome::Match, 6, 9},
      {"ab12cd345", 9, Outcome::NoMatch, 0, 0},
      {"ab12cd345", 10, Outcome::NoMatch, 0, 0},  // past the end
      {std::string("\xFF\xC3 7", 4), 0, Outcome::Match, 3, 4},  // malformed bytes are stepped over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " from " << c.start);
    support::regex::Found found = regex->find(c.text, c.start);
    EXPECT_EQ(found.outcome, c.outcome);
    // Without a match only the outcome is compared; the zeros in the table are fillers.
    if (c.outcome == Outcome::Match) {
      EXPECT_EQ(found.start, c.first);
      EXPECT_EQ(found.end, c.last);
    }
  }
  Regex copy = *regex;
  EXPECT_EQ(copy.pattern(), "[0-9]+");
  EXPECT_EQ(copy.find("x9").outcome, Outcome::Match);
  (void)copy.jit();
}

TEST(RegexTest, GroupsBeyondTheWholeMatchDoNotMatter) {
  auto regex = Regex::compile("(a)(b)(c)");
  ASSERT_TRUE(regex);
  // The three groups add nothing to the result, which holds the range of the whole match.
  support::regex::Found found = regex->find("xxabc");
  EXPECT_EQ(found.outcome, Outcome::Match);
  EXPECT_EQ(found.start, 2u);
  EXPECT_EQ(found.end, 5u);
}

TEST(RegexTest, CompileErrorsNameTheOffset) {
  auto regex = Regex::compile("ab(c");
  ASSERT_FALSE(regex);
  // The open group is noticed only at the end of the four-byte pattern.
  EXPECT_EQ(regex.error().offset, 4u);
  EXPECT_NE(regex.error().message.find("at offset 4"), std::string::npos) << regex.error().message;
}

// A run of 30 letters can be divided among the nested repeats in 2^29 ways, and the final `b`
// makes each of them fail. The result is `Limit`, distinct from `NoMatch`; without the `b` the
// same bounds suffice.
TEST(RegexTest, ABoundStopsARunawayMatch) {
  auto regex = Regex::compile("^(a+)+$", {10'000, 1'000});
  ASSERT_TRUE(regex);
  EXPECT_EQ(regex->find(std::string(30, 'a') + "b").outcome, Outcome::Limit);
  EXPECT_EQ(regex->find(std::string(30, 'a')).outcome, Outcome::Match);
}

}  // namespace
