/*
 * Checks trimming, and that lossy decoding leaves valid UTF-8 unchanged.
 */
#include "support/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, TrimCutsWhiteSpaceAtBothEnds) {
  EXPECT_EQ(support::text::trim("  mrc 1.2.3 \n"), "mrc 1.2.3");
  EXPECT_EQ(support::text::trim("\t\r\n "), "");
  EXPECT_EQ(support::text::trim("a b"), "a b");
}

TEST(Text, LossyDecodingReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string bytes;
    std::string text;
    bool valid;
  };
  // Literals are split after some hex escapes because a following `b` or `A` would be read as
  // another hex digit. E2 82 is a proper start cut short, so it gets one replacement; A0 can't
  // follow ED, so those three bytes get one each.
  const Case cases[] = {
      {"plain", "plain", true},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", true},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b", false},
      {"\xE2\x82", "\xEF\xBF\xBD", false},                          // truncated sequence: one replacement
      {"\xE2\x82" "A", "\xEF\xBF\xBD" "A", false},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},  // surrogate: each byte
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", false},              // overlong
  };
  for (const Case& c : cases) {
    EXPECT_EQ(support::text::from_utf8_lossy(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(support::text::is_utf8(c.bytes), c.valid) << c.bytes;
  }
}

}  // namespace
