// Character properties and the grapheme boundary test, the latter against the Unicode
// consortium's own test file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/screen/unicode.h"

namespace {

using terminal::unicode::BreakClass;
using terminal::unicode::properties;

struct PropertyCase {
  uint32_t cp;
  uint8_t width;
  bool joins;
  BreakClass cls;
  bool takes_vs;
};

TEST(UnicodeProperties, TellingRows) {
  const PropertyCase cases[] = {
      {0x0301, 0, true, BreakClass::extend, false},
      {0x200D, 0, true, BreakClass::zwj, false},
      {0xFE0F, 0, true, BreakClass::extend, false},
      {0x1F600, 2, false, BreakClass::extended_pictographic, true},
      {0x2764, 1, false, BreakClass::extended_pictographic, true},
      {0x1F3FB, 2, true, BreakClass::emoji_modifier, true},
      {0x1F1E6, 2, false, BreakClass::regional_indicator, true},
      {0x0600, 1, true, BreakClass::prepend, false},
      {0x2E3A, 2, false, BreakClass::other, false},
      {0x00AD, 1, false, BreakClass::control, false},
      {0xE000, 1, false, BreakClass::other, false},
      {0x10EEEE, 1, false, BreakClass::other, false},
      {0x0041, 1, false, BreakClass::other, false},
      {0x4E00, 2, false, BreakClass::other, false},
      {0xFF21, 2, false, BreakClass::other, false},   // fullwidth A
      {0x2A6E0, 2, false, BreakClass::other, false},  // unassigned in an ideograph plane
      {0x1160, 0, false, BreakClass::v, false},       // Hangul medial jamo
      {0x11A8, 0, false, BreakClass::t, false},       // Hangul final jamo
      {0x1100, 2, false, BreakClass::l, false},
      {0xAC00, 2, false, BreakClass::lv, false},
      {0x0903, 1, false, BreakClass::spacing_mark, false},
      {0x094D, 0, true, BreakClass::indic_conjunct_linker, false},
      {0x0915, 1, false, BreakClass::indic_conjunct_consonant, false},
      {0x1F44D, 2, false, BreakClass::extended_pictographic_base, true},
      {0x2028, 0, false, BreakClass::control, false},
      {0x200B, 0, false, BreakClass::control, false},
      {0x1CF5, 1, false, BreakClass::further_mark, false},
  };
  for (const PropertyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << c.cp);
    auto p = properties(c.cp);
    EXPECT_EQ(p.width(), c.width);
    EXPECT_EQ(p.joins(), c.joins);
    EXPECT_EQ(p.break_class(), c.cls);
    EXPECT_EQ(p.takes_variation_selector(), c.takes_vs);
  }
}

// Splits a sequence of code points into clusters the way printing tests them: each code
// point against the cluster so far, its state carried along.
std::vector<size_t> unicode_test_boundaries(const std::vector<uint32_t>& cps) {
  std::vector<size_t> out;
  terminal::unicode::grapheme::State state = 0;
  for (size_t i = 1; i < cps.size(); ++i) {
    if (terminal::unicode::grapheme::grapheme_break(cps[i - 1], cps[i], state)) out.push_back(i);
  }
  return out;
}

TEST(GraphemeBreak, UnicodeTestFile) {
  std::ifstream in("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
  ASSERT_TRUE(in) << "GraphemeBreakTest.txt is missing (Debian package unicode-data)";
  std::string line;
  size_t cases = 0;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::istringstream words(line);
    std::string w;
    std::vector<uint32_t> cps;
    std::vector<size_t> expected;
    while (words >> w) {
      if (w == "\xC3\xB7") {  // ÷
        if (!cps.empty()) expected.push_back(cps.size());
      } else if (w != "\xC3\x97") {  // ×
        cps.push_back(static_cast<uint32_t>(std::stoul(w, nullptr, 16)));
      }
    }
    ASSERT_FALSE(expected.empty());
    expected.pop_back();  // the boundary after the last code point
    EXPECT_EQ(unicode_test_boundaries(cps), expected) << line;
    ++cases;
  }
  EXPECT_GT(cases, 0u);
}

TEST(GraphemeBreak, ConjunctsAndEmojiSequences) {
  struct Case {
    std::vector<uint32_t> cps;
    std::vector<size_t> boundaries;
  };
  const Case cases[] = {
      {{0x0915, 0x094D, 0x0937}, {}},               // क्ष: consonant, virama, consonant
      {{0x0915, 0x094D, 0x200D, 0x0937}, {}},       // with a joiner between
      {{0x0915, 0x0937}, {1}},                      // no linker: two clusters
      {{0x0041, 0x094D, 0x0937}, {2}},              // no consonant before the linker
      {{0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}, {}},
      {{0x1F44D, 0x1F3FB}, {}},
      {{0x1F1E6, 0x1F1E6, 0x1F1E6}, {2}},
      {{0x0041, 0x200D, 0x1F600}, {2}},             // a joiner after a letter does not join emoji
  };
  for (const Case& c : cases) EXPECT_EQ(unicode_test_boundaries(c.cps), c.boundaries);
}

}  // namespace
