// Input masks: character patterns, the number mask and number normalisation, as tables.
#include "kit/base/input/base/mask_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dedo_rive::input::MaskPattern;
using dedo_rive::input::MaskToken;
using dedo_rive::input::normalize_number_input;

enum class Op { Mask, Unmask, Valid };

struct MaskCase {
  Op op;
  const char* text;
  const char* result;  // "true"/"false" for Valid
};

// Runs a table against one mask. EXPECT does not stop at a failure, so the remaining cases still
// run, and the trace shows the operation as its number in Op: 0 for Mask, 1 for Unmask, 2 for
// Valid.
void check_mask_cases(const MaskPattern& mask, std::initializer_list<MaskCase> cases) {
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(c.op) << " on \"" << c.text << "\"");
    switch (c.op) {
      case Op::Mask: EXPECT_EQ(std::string_view(mask.mask(c.text)), c.result); break;
      case Op::Unmask: EXPECT_EQ(mask.unmask(c.text), c.result); break;
      // A result text other than "true" expects false.
      case Op::Valid: EXPECT_EQ(mask.is_valid(c.text), std::string_view(c.result) == "true"); break;
    }
  }
}

TEST(MaskPatternTest, PhonePattern) {
  // ( digit ) space digit - digit
  MaskPattern mask(MaskPattern::Pattern{{MaskToken::literal_of(U'('), MaskToken::digit(), MaskToken::literal_of(U')'),
                                         MaskToken::literal_of(U' '), MaskToken::digit(), MaskToken::literal_of(U'-'),
                                         MaskToken::digit()},
                                        "(9) 9-9"});
  // Parsing gives the same value as building the tokens by hand, so the cases below cover both.
  EXPECT_EQ(MaskPattern::parse("(9) 9-9"), mask);
  // Literals are written only once a later character fits its slot: "1" gives "(1", and the ") "
  // appears when the 2 arrives. Masking stops at the first misfit, so "1a2" gives "(1", and the
  // fourth digit of "1234" has no slot. Already masked text comes back unchanged. Unfinished text
  // is valid; a surplus digit is not.
  check_mask_cases(mask, {
                             {Op::Mask, "12", "(1) 2"},
                             {Op::Mask, "1", "(1"},
                             {Op::Mask, "1234", "(1) 2-3"},
                             {Op::Mask, "1a2", "(1"},
                             {Op::Mask, "(1) 2-3", "(1) 2-3"},
                             {Op::Mask, "", ""},
                             {Op::Unmask, "(1) 2-3", "123"},
                             {Op::Unmask, "(1", "1"},
                             {Op::Valid, "12", "true"},
                             {Op::Valid, "(1) 2-3", "true"},
                             {Op::Valid, "", "true"},
                             {Op::Valid, "1a", "false"},
                             {Op::Valid, "a", "false"},
                             {Op::Valid, "(1) 2-34", "false"},
                         });
}

// Some string literals here are split in two, as in "\xAC" "1", because a C++ hex escape takes all
// the hex digits that follow it and would swallow the 1.
TEST(MaskPatternTest, LetterPatternAndParsing) {
  // Masking and validity can differ: the 1 of "a1" meets a letter slot, so mask keeps only "a",
  // while is_valid accepts the text.
  check_mask_cases(MaskPattern::parse("aa-99"), {
                                                    {Op::Mask, "ab12", "ab-12"},
                                                    {Op::Mask, "a1", "a"},
                                                    {Op::Valid, "a1", "true"},
                                                    {Op::Valid, "ab-1x", "false"},
                                                });
  // "*" takes letters and digits, "\" makes a literal of a slot character, other characters
  // (also outside ASCII) are literals.
  check_mask_cases(MaskPattern::parse("\\9*\xE2\x82\xAC*"), {
                                                                {Op::Mask, "a1", "9a\xE2\x82\xAC" "1"},
                                                                {Op::Unmask, "9a\xE2\x82\xAC" "1", "a1"},
                                                                {Op::Valid, "9a\xE2\x82\xAC" "1", "true"},
                                                                {Op::Valid, "a\xC3\xA9", "false"},
                                                            });
  // A pattern without tokens masks nothing and accepts everything.
  MaskPattern empty = MaskPattern::parse("");
  // A mask that reports false here passes text through untouched, whether parsed from an empty
  // pattern or default-constructed.
  EXPECT_FALSE(empty.masks_input());
  check_mask_cases(empty, {{Op::Mask, "x y", "x y"}, {Op::Unmask, "x y", "x y"}, {Op::Valid, "x y", "true"}});
  EXPECT_TRUE(MaskPattern::parse("9").masks_input());
  EXPECT_TRUE(MaskPattern::number().masks_input());
  EXPECT_FALSE(MaskPattern().masks_input());
  check_mask_cases(MaskPattern(), {{Op::Mask, "a,1", "a,1"}, {Op::Unmask, "a,1", "a,1"}, {Op::Valid, "a,1", "true"}});
}

TEST(MaskPatternTest, NumberMaskWithSeparator) {
  // Masking drops the separators it finds and groups afresh from the right, so "1,234,5" becomes
  // "12,345". A sign among the digits moves to the front, and a second point ends the number.
  // Validity is stricter: "12-34" can be masked, but "1-2" is not valid. Unmasking trims trailing
  // zeros only after a point, and keeps the point: "1.000" gives "1.", while "1,000" gives "1000".
  check_mask_cases(MaskPattern::number(std::nullopt, U','), {
                                                                {Op::Mask, "1234567", "1,234,567"},
                                                                {Op::Mask, "-1234", "-1,234"},
                                                                {Op::Mask, "12-34", "-1,234"},
                                                                {Op::Mask, "1,234,5", "12,345"},
                                                                {Op::Mask, "1.2.3", "1.2"},
                                                                {Op::Mask, "", ""},
                                                                {Op::Mask, "123", "123"},
                                                                {Op::Unmask, "1,234.500", "1234.5"},
                                                                {Op::Unmask, "1,234", "1234"},
                                                                {Op::Unmask, "1.000", "1."},
                                                                {Op::Unmask, "1,000", "1000"},
                                                                {Op::Valid, "-1,234.5", "true"},
                                                                {Op::Valid, "12.", "true"},
                                                                {Op::Valid, ".5", "true"},
                                                                {Op::Valid, "+", "true"},
                                                                {Op::Valid, "1.2,3", "true"},
                                                                {Op::Valid, "", "true"},
                                                                {Op::Valid, "1-2", "false"},
                                                                {Op::Valid, "--1", "false"},
                                                                {Op::Valid, "1.2.3", "false"},
                                                                {Op::Valid, "1a", "false"},
                                                            });
  // The first argument caps the fraction digits by cutting, not rounding: .5678 becomes .56, not
  // .57. A point with nothing after it stays.
  check_mask_cases(MaskPattern::number(2, U','), {
                                                     {Op::Mask, "1234.5678", "1,234.56"},
                                                     {Op::Mask, "12.", "12."},
                                                 });
  // With a cap of zero the point goes as well as the digits.
  check_mask_cases(MaskPattern::number(0, U','), {{Op::Mask, "1234.5", "1,234"}});
  // A separator outside ASCII groups by characters.
  check_mask_cases(MaskPattern::number(std::nullopt, U'\u00A0'),
                   {{Op::Mask, "1234", "1\xC2\xA0" "234"}, {Op::Unmask, "1\xC2\xA0" "234", "1234"}});
}

TEST(MaskPatternTest, NumberMaskWithoutSeparator) {
  // With no separator, mask and unmask return the text as it is: the cap of 2 does not shorten
  // .5678, and the comma and trailing zeros survive unmasking. Only is_valid still judges the
  // text, and it now refuses the comma.
  check_mask_cases(MaskPattern::number(2), {
                                               {Op::Mask, "1234.5678", "1234.5678"},
                                               {Op::Unmask, "1,234.500", "1,234.500"},
                                               {Op::Valid, "1,234", "false"},
                                               {Op::Valid, "-12.5", "true"},
                                           });
}

// The function returns a string only if it replaced something; an empty optional tells the caller
// that the input stands as it was.
TEST(MaskPatternTest, NumberNormalisation) {
  struct Case {
    const char* text;
    const char* result;  // nullptr: unchanged
  };
  // The escapes are UTF-8 bytes, and a replaced character shrinks to one ASCII byte: the nine
  // bytes of the first row become "123". Text around a replaced character is kept, as the last row
  // shows.
  const Case cases[] = {
      {"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93", "123"},
      {"\xE2\x88\x92\xEF\xBC\x95\xEF\xBC\x8E\xEF\xBC\x90", "-5.0"},
      {"\xEF\xBC\x8B" "1\xEF\xBC\x8C" "000", "+1,000"},
      {"12\xE3\x80\x82" "5", "12.5"},
      {"\xEF\xBC\x8D\xEF\xBC\x99", "-9"},
      {"letters", nullptr},
      {"", nullptr},
      {"\xEF\xBC", nullptr},                     // cut short: left alone
      {"\xEF\xBC\xA1", nullptr},                 // a full-width letter
      {"a\xEF\xBC\x90" "b", "a0b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<std::string> out = normalize_number_input(c.text);
    if (c.result) {
      // Stops the test before an empty optional would be dereferenced on the next line.
      ASSERT_TRUE(out);
      EXPECT_EQ(*out, c.result);
    } else {
      EXPECT_FALSE(out);
    }
  }
}

}  // namespace
