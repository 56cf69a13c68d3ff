// The offset conversions of a field's text, on the texts where they go wrong.
#include "kit/base/input/base/rope_ext.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/base/input/base/rope.h"

namespace {

using dedo_rive::input::Bias;
using dedo_rive::input::ByteRange;
using dedo_rive::input::range_from_utf16;
using dedo_rive::input::range_to_utf16;
using dedo_rive::input::Rope;
using dedo_rive::input::TextPoint;
using dedo_rive::input::TextPosition;

const std::string kEuro = "\xE2\x82\xAC";          // €, three bytes
const std::string kEmoji = "\xF0\x9F\x98\x80";     // 😀, four bytes, two UTF-16 units
const std::string kAEuroB = "a" + kEuro + "b";     // five bytes

}  // namespace

TEST(RopeExt, ClipOffsetAndCharAt) {
  struct Case {
    size_t offset;
    Bias bias;
    size_t want;
  };
  Rope r(kAEuroB);
  for (Case c : {Case{2, Bias::Left, 1}, {2, Bias::Right, 4}, {3, Bias::Left, 1}, {3, Bias::Right, 4},
                 {1, Bias::Right, 1}, {4, Bias::Left, 4}, {5, Bias::Left, 5}, {99, Bias::Left, 5}, {99, Bias::Right, 5}})
    EXPECT_EQ(r.clip_offset(c.offset, c.bias), c.want) << c.offset;
  EXPECT_EQ(r.char_at(5), std::nullopt);  // the length
  EXPECT_EQ(r.char_at(2), std::nullopt);  // inside the euro sign
  EXPECT_EQ(r.char_at(4), U'b');
  EXPECT_EQ(Rope(kEuro + "x").char_at(0), U'€');
  EXPECT_EQ(Rope().char_at(0), std::nullopt);
}

TEST(RopeExt, LinesEndAtLineFeedsOnly) {
  struct Case {
    std::string text;
    size_t row;
    std::string slice;
    size_t start, end;
  };
  for (const Case& c : {
           Case{"", 0, "", 0, 0},
           Case{"ab\n", 0, "ab", 0, 2},
           Case{"ab\n", 1, "", 3, 3},
           Case{"ab\n", 5, "", 3, 3},
           Case{"ab\r\ncd", 0, "ab\r", 0, 3},  // the carriage return is content
           Case{"ab\r\ncd", 1, "cd", 4, 6},
           Case{"a\n\nb", 1, "", 2, 2},
       }) {
    Rope r(c.text);
    EXPECT_EQ(r.slice_line(c.row).to_string(), c.slice) << c.text << " row " << c.row;
    EXPECT_EQ(r.line_start_offset(c.row), c.start) << c.text << " row " << c.row;
    EXPECT_EQ(r.line_end_offset(c.row), c.end) << c.text << " row " << c.row;
  }
  EXPECT_EQ(Rope("").line_count(), 1u);
  EXPECT_EQ(Rope("ab\n").line_count(), 2u);
}

TEST(RopeExt, Points) {
  struct Case {
    std::string text;
    size_t offset;
    TextPoint want;
  };
  for (const Case& c : {Case{"", 0, {0, 0}}, Case{"ab\n", 3, {1, 0}}, Case{"ab\r\ncd", 3, {0, 3}},
                        Case{"ab\r\ncd", 4, {1, 0}}, Case{"ab\r\ncd", 99, {1, 2}},
                        Case{"x\n" + kAEuroB, 4, {1, 1}}})  // inside the euro sign: its start
    EXPECT_EQ(Rope(c.text).offset_to_point(c.offset), c.want) << c.text << " at " << c.offset;
}

TEST(RopeExt, PositionsCountCharacters) {
  Rope hello("h\xC3\xA9llo\nx");  // héllo
  EXPECT_EQ(hello.position_to_offset({0, 100}), 6u);  // the first line's end, before its line feed
  EXPECT_EQ(hello.position_to_offset({7, 0}), hello.len());
  EXPECT_EQ(hello.position_to_offset({0, 2}), 3u);
  EXPECT_EQ(hello.position_to_offset({1, 1}), 8u);
  Rope euro("h" + kEuro + "llo");
  EXPECT_EQ(euro.offset_to_position(4), (TextPosition{0, 2}));
  EXPECT_EQ(euro.offset_to_position(2), (TextPosition{0, 1}));  // inside €: its start
  Rope emoji("ab\n" + kEmoji);
  EXPECT_EQ(emoji.offset_to_position(7), (TextPosition{1, 1}));
  EXPECT_EQ(emoji.position_to_offset({1, 1}), 7u);
}

TEST(RopeExt, CharacterIndices) {
  Rope r("a" + kEuro);
  EXPECT_EQ(r.char_index_to_offset(100), 4u);
  EXPECT_EQ(r.char_index_to_offset(1), 1u);
  EXPECT_EQ(r.offset_to_char_index(2), 2u);  // clipped forward: the euro sign counts
  EXPECT_EQ(r.offset_to_char_index(1), 1u);
  EXPECT_EQ(r.offset_to_char_index(99), 2u);
}

TEST(RopeExt, WordRanges) {
  struct Case {
    std::string text;
    size_t offset;
    std::optional<ByteRange> want;
  };
  for (const Case& c : {
           Case{"foo_bar baz", 2, ByteRange{0, 7}},
           Case{"foo_bar baz", 7, ByteRange{0, 7}},  // the word before the space
           Case{"foo_bar baz", 8, ByteRange{8, 11}},
           Case{"foo_bar baz", 11, std::nullopt},    // the end
           Case{"a + b", 2, std::nullopt},
           Case{"a + b", 1, ByteRange{0, 1}},
           Case{"x1 \xC3\xA9t\xC3\xA9", 4, ByteRange{3, 8}},             // été: Alphabetic
           Case{"\xE4\xB8\xAD\xE6\x96\x87!", 4, ByteRange{0, 6}},          // 中文, inside 文
           Case{"n\xC2\xB2 ", 1, ByteRange{0, 3}},                         // ², numeric (No)
           Case{"\xE2\x85\xA0x", 0, ByteRange{0, 4}},                      // Ⅰ, numeric (Nl)
           Case{"a" + kEuro + "b", 1, ByteRange{0, 1}},                    // € is not a word character
           Case{"\xC2\xAA", 0, ByteRange{0, 2}},                           // ª, the first above ASCII
       })
    EXPECT_EQ(Rope(c.text).word_range(c.offset), c.want) << c.text << " at " << c.offset;
}

TEST(RopeExt, Utf16BothWays) {
  Rope emoji(kEmoji);
  EXPECT_EQ(range_to_utf16(emoji, {0, 4}), (ByteRange{0, 2}));
  EXPECT_EQ(range_from_utf16(emoji, {1, 2}), (ByteRange{0, 4}));  // inside the pair: its start
  EXPECT_EQ(range_to_utf16(emoji, {0, 99}), (ByteRange{0, 2}));
  EXPECT_EQ(range_from_utf16(emoji, {0, 99}), (ByteRange{0, 4}));
  Rope mixed("a" + kEuro + kEmoji + "b");
  EXPECT_EQ(mixed.offset_to_utf16_offset(8), 4u);
  EXPECT_EQ(mixed.offset_to_utf16_offset(2), 1u);  // inside €: counts from its start
  EXPECT_EQ(mixed.utf16_offset_to_offset(2), 4u);
  EXPECT_EQ(mixed.utf16_offset_to_offset(3), 4u);
  EXPECT_EQ(mixed.utf16_offset_to_offset(4), 8u);
  EXPECT_EQ(mixed.utf16_offset_to_offset(5), 9u);
  EXPECT_EQ(mixed.utf16_offset_to_offset(6), 9u);
}

// Input methods and scripts may hand over a range end first: it is put in order, never passed on
// reversed.
TEST(RopeExt, ReversedRangesAreOrdered) {
  Rope r("a" + kEuro + "bcd");
  EXPECT_EQ(range_from_utf16(r, {4, 1}), (ByteRange{1, 6}));
  EXPECT_EQ(range_from_utf16(r, {2, 0}), (ByteRange{0, 4}));
  r.replace({6, 1}, "X");
  EXPECT_EQ(r.to_string(), "aXd");
  Rope s("hello");
  s.replace({99, 3}, "!");
  EXPECT_EQ(s.to_string(), "hel!");
}

TEST(RopeExt, ReplaceWidensToWholeCharacters) {
  Rope r(kAEuroB);
  r.replace({2, 3}, "x");
  EXPECT_EQ(r.to_string(), "axb");
  Rope end("ab");
  end.replace({5, 9}, "c");
  EXPECT_EQ(end.to_string(), "abc");
}
