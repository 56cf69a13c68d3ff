/*
 * Table-driven checks of the text helpers: quoting for messages, short float formatting, and
 * trimming of blanks and leading hashes. Each case feeds a literal to a helper and compares the
 * whole result.
 */
#include "support/text.h"
#include "src/settings/text.h"

#include <gtest/gtest.h>

namespace settings = mirvo_app::settings;

namespace {

TEST(SettingsText, QuotesAsMessagesShowWhatWasWritten) {
  struct Case {
    // A view carries its own length, so the row with a NUL in the middle reaches quote with all 3
    // bytes.
    std::string_view text;
    const char* expected;
  } cases[] = {
      {"solar", "\"solar\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string_view("a\0b", 3), "\"a\\0b\""},
      {"\x1b[0m\x7f", "\"\\u{1b}[0m\\u{7f}\""},
      {"\xc2\x85 \xc3\xa9 \xe2\x80\x83", "\"\\u{85} \xc3\xa9 \xe2\x80\x83\""},  // C1 control escaped, letters kept
  };
  for (const Case& c : cases) EXPECT_EQ(support::text::quote(c.text), c.expected) << c.text;
}

TEST(SettingsText, NumbersInTheirShortestForm) {
  struct Case {
    // 1.2f widened to double is about 1.20000005; expecting 1.2 asks for the fewest digits that
    // still identify the float.
    float value;
    const char* expected;
  } cases[] = {{3.0f, "3"}, {0.5f, "0.5"}, {1.2f, "1.2"}, {3.01f, "3.01"}, {72.5f, "72.5"}, {22.0f, "22"}, {-1.0f, "-1"}};
  for (const Case& c : cases) EXPECT_EQ(settings::short_number(c.value), c.expected) << c.value;
}

TEST(SettingsText, BlanksAreTrimmedAsUnicodeDefinesThem) {
  EXPECT_EQ(settings::trim_blanks(" \t\n#abc\r\x0b\x0c"), "#abc");
  EXPECT_EQ(settings::trim_blanks("\xe3\x80\x80x y\xc2\xa0\xe2\x80\xa9"), "x y");  // ideographic space, NBSP, U+2029
  EXPECT_EQ(settings::trim_blanks("\xc3\xa9"), "\xc3\xa9");                      // é is no blank
  EXPECT_EQ(settings::trim_blanks("\xe2\x80\x8b"), "\xe2\x80\x8b");              // nor is a zero-width space
  EXPECT_EQ(settings::trim_blanks("   "), "");
  EXPECT_EQ(settings::trim_blanks("\xff "), "\xff");  // a stray byte stays
  // Hashes go from the front only.
  EXPECT_EQ(settings::strip_hashes("###ab#"), "ab#");
}

}  // namespace
