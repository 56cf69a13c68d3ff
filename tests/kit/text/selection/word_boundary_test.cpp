// Word and line boundaries of read-only text: the character classes, the two word functions (which
// differ only at the end of the text), the line around an offset and the bounded look-around of
// the character-source form.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/base/text/selection.h"
#include "kit/base/text_boundary/text_boundary.h"

namespace kit_word_boundary_test {
namespace {

using dedo_rive::text::selection::CharType;
using zoda::IndexRange;
namespace tb = dedo_rive::text_boundary;
namespace sel = dedo_rive::text::selection;

TEST(CharType, ClassifiesByTheFourClasses) {
  struct Case {
    char32_t c;
    CharType::Kind kind;
  };
  for (const Case& c : std::vector<Case>{
           {'_', CharType::Word},        {'7', CharType::Word},        {'Z', CharType::Word},
           {0xD7, CharType::Word},       {0xF7, CharType::Word},       {0x301, CharType::Word},
           {0x44F, CharType::Word},      {0x1E9E, CharType::Word},     {'\n', CharType::Newline},
           {'\r', CharType::Newline},    {'\t', CharType::Whitespace}, {0x0B, CharType::Whitespace},
           {0x85, CharType::Whitespace}, {0xA0, CharType::Whitespace}, {0x2003, CharType::Whitespace},
           {0x3000, CharType::Whitespace}, {'.', CharType::Punctuation}, {0x4E2D, CharType::Punctuation},
           {0x250, CharType::Punctuation}, {0x200B, CharType::Punctuation},
       }) {
    EXPECT_EQ(CharType::from(c.c), c.kind) << std::hex << uint32_t(c.c);
  }
}

TEST(WordRangeAt, BothFunctionsAgreeBeforeTheEnd) {
  struct Case {
    std::string text;
    size_t offset;
    std::optional<IndexRange> selection_range;  // text::selection::word_range_at
    std::optional<IndexRange> boundary_range;   // text_boundary::word_range_at
  };
  const std::string letters(300, 'x');
  for (const Case& c : std::vector<Case>{
           {"foo_bar baz", 2, IndexRange{0, 7}, IndexRange{0, 7}},
           {"a   b", 2, IndexRange{1, 4}, IndexRange{1, 4}},               // a whitespace run
           {"end. go", 3, IndexRange{3, 4}, IndexRange{3, 4}},             // a period stands alone
           {"a..b", 1, IndexRange{1, 2}, IndexRange{1, 2}},                // punctuation never joins
           {"a\nb", 1, IndexRange{1, 2}, IndexRange{1, 2}},                // a line feed alone
           {"\n\n", 0, IndexRange{0, 1}, IndexRange{0, 1}},
           {"abc", 3, IndexRange{0, 3}, std::nullopt},                     // at the end
           {"abc", 99, IndexRange{0, 3}, std::nullopt},                    // past the end
           {"", 0, std::nullopt, std::nullopt},
           {"caf\xC3\xA9 x", 4, IndexRange{0, 5}, IndexRange{0, 5}},       // inside the 2-byte é
           {"a\xE2\x82\xAC" "b", 2, IndexRange{1, 4}, IndexRange{1, 4}},   // inside the 3-byte €
           {"\xD0\xBF\xD1\x80\xD0\xB8 ok", 2, IndexRange{0, 6}, IndexRange{0, 6}},
           {"a\xFF" "b", 1, IndexRange{1, 2}, IndexRange{1, 2}},           // a stray byte alone
           {letters, 150, IndexRange{150 - 128, 151 + 128}, IndexRange{150 - 128, 151 + 128}},
           {letters, 0, IndexRange{0, 129}, IndexRange{0, 129}},
       }) {
    SCOPED_TRACE(c.text.substr(0, 20) + " @" + std::to_string(c.offset));
    EXPECT_EQ(sel::word_range_at(c.text, c.offset), c.selection_range);
    EXPECT_EQ(tb::word_range_at(c.text, c.offset), c.boundary_range);
  }
  // 300 letters: the range spans at most 257 characters, whatever byte width they have.
  std::string cyrillic;
  for (int i = 0; i < 300; ++i) cyrillic += "\xD0\xB6";
  std::optional<IndexRange> r = tb::word_range_at(cyrillic, 300);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 257u * 2);
  EXPECT_EQ(tb::word_range_at(letters, 150)->size(), 257u);
}

TEST(LineRangeAt, LinesBetweenLineFeeds) {
  const std::string text = "a\nb";
  for (auto [offset, want] : std::vector<std::pair<size_t, IndexRange>>{
           {0, {0, 1}}, {1, {0, 1}}, {2, {2, 3}}, {3, {2, 3}}, {9, {2, 3}}}) {
    EXPECT_EQ(tb::line_range_at(text, offset), want) << offset;
  }
  EXPECT_EQ(tb::line_range_at("", 0), (IndexRange{0, 0}));
  EXPECT_EQ(tb::line_range_at("\n\n", 1), (IndexRange{1, 1}));
  EXPECT_EQ(tb::line_range_at("no feed", 3), (IndexRange{0, 7}));
}

// A source that yields `budget` characters of `text` before it runs dry, as a text field hands
// out only what its buffer holds.
struct BudgetSource {
  std::u32string chars;
  size_t budget;
  size_t taken = 0;
  std::optional<char32_t> next() {
    if (taken >= budget || taken >= chars.size()) return std::nullopt;
    return chars[taken++];
  }
};

TEST(WordRangeFromChars, StopsWhereTheSourcesStop) {
  struct Case {
    size_t before_budget, after_budget;
    IndexRange want;
  };
  // "xxxx" + at 'x' + "xxxx" around offset 8 (before walks backwards).
  for (const Case& c : std::vector<Case>{
           {0, 0, {8, 9}}, {1, 0, {7, 9}}, {0, 2, {8, 11}}, {4, 4, {4, 13}}, {200, 200, {4, 13}}}) {
    BudgetSource before{U"xxxx", c.before_budget};
    BudgetSource after{U"xxxx", c.after_budget};
    EXPECT_EQ(tb::word_range_from_chars(8, 'x', [&] { return before.next(); }, [&] { return after.next(); }), c.want)
        << c.before_budget << "/" << c.after_budget;
  }
  // Punctuation takes no neighbour; a multi-byte character counts its bytes.
  BudgetSource none{U"", 0};
  EXPECT_EQ(tb::word_range_from_chars(5, ',', [&] { return none.next(); }, [&] { return none.next(); }),
            (IndexRange{5, 6}));
  BudgetSource wide{U"\u00e9\u00e9", 2};
  BudgetSource empty{U"", 0};
  EXPECT_EQ(tb::word_range_from_chars(4, 'a', [&] { return wide.next(); }, [&] { return empty.next(); }),
            (IndexRange{0, 5}));
}

}  // namespace
}  // namespace kit_word_boundary_test
