/*
 * Checks how colour text is turned into 8-bit channels and back into text. Whole specifications go
 * through RGB::parse by way of color_of, which makes values and rejections comparable as plain
 * strings in one table. The converters for a single hex or intensity channel are then called
 * directly, followed by the 16-bit encoder and the X11 name lookup. The expected numbers fix the
 * rounding: fractions are cut off, not rounded to nearest.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "terminal/screen/color.h"

namespace {

using terminal::color::RGB;

// "r,g,b" or "invalid".
std::string color_of(std::string_view text) {
  auto c = RGB::parse(text);
  if (!c) return "invalid";
  return std::to_string(c->r) + "," + std::to_string(c->g) + "," + std::to_string(c->b);
}

TEST(Color, Specifications) {
  struct Case {
    std::string text;
    const char* rgb;
  };
  // Hex channels scale by their own digit count: 8 is 8*255/15 = 136, while 8000 is
  // 32768*255/65535 = 127.5, cut to 127. The "#" form needs digits that split evenly into three
  // channels, so "#ffff" fails. The "rgb:" prefix is case-sensitive, but names are not. Blanks
  // around the text are ignored and a single space inside a name is accepted, but a double one is
  // not. Plain gray, green, maroon and purple take the X11 values; the "web" prefix selects the
  // other set.
  for (const Case& c : std::vector<Case>{
           {"#fff", "255,255,255"},
           {"#FfF", "255,255,255"},
           {"#ffff", "invalid"},
           {"#800", "136,0,0"},
           {"#ff8000", "255,128,0"},
           {"#abcdef012", "171,222,1"},
           {"#ffff00000000", "255,0,0"},
           {"#80008000ffff", "127,127,255"},
           {"#ggg", "invalid"},
           {"#", "invalid"},
           {"rgb:f/0/80", "255,0,128"},
           {"rgb:ffff/8000/0", "255,127,0"},
           {"rgb:8/88/888", "136,136,136"},
           {"rgb:12345/0/0", "invalid"},
           {"rgb:1/2", "invalid"},
           {"rgb:1/2/", "invalid"},
           {"rgb:1/2/3/4", "invalid"},
           {"rgb:/2/3", "invalid"},
           {"RGB:f/f/f", "invalid"},
           {"rgbi:1/0.5/0", "255,127,0"},
           {"rgbi:1.5/0/0", "invalid"},
           {"rgbi:-0.5/0/0", "invalid"},
           {"rgbi:-0/0/0", "0,0,0"},
           {"rgbi:+1/.25/1.", "255,63,255"},
           {"rgbi:./0/0", "invalid"},
           {"rgbi:+/0/0", "invalid"},
           {"rgbi:0.1234567890123459999/0/0", "31,0,0"},
           {"rgbi:0.5x/0/0", "invalid"},
           {"red", "255,0,0"},
           {"RED", "255,0,0"},
           {"Red", "255,0,0"},
           {"bad", "187,170,221"},  // no such name: #bad
           {"abcdef", "171,205,239"},
           {"light goldenrod yellow", "250,250,210"},
           {"LightGoldenrodYellow", "250,250,210"},
           {"light  goldenrod yellow", "invalid"},
           {"  #abc\t", "170,187,204"},
           {"", "invalid"},
           {" \t ", "invalid"},
           {"gray", "190,190,190"},
           {"grey", "190,190,190"},
           {"green", "0,255,0"},
           {"maroon", "176,48,96"},
           {"purple", "160,32,240"},
           {"RebeccaPurple", "102,51,153"},
           {"rebecca purple", "102,51,153"},
           {"crimson", "220,20,60"},
           {"tan", "210,180,140"},
           {"WebGray", "128,128,128"},
           {"web grey", "128,128,128"},
           {"X11Gray", "190,190,190"},
           {"x11 green", "0,255,0"},
           {"WebMaroon", "128,0,0"},
           {"web purple", "128,0,128"},
           {"gray0", "0,0,0"},
           {"grey100", "255,255,255"},
           {"gray101", "invalid"},
           {"DebianRed", "invalid"},  // a distribution's addition, not in the database
           {"no such colour", "invalid"},
       }) {
    EXPECT_EQ(color_of(c.text), c.rgb) << c.text;
  }
}

TEST(Color, Channels) {
  struct HexCase {
    const char* digits;
    int value;
  };
  // -1 stands for a rejected channel, which no 8-bit value can equal. One to four hex digits are
  // accepted.
  for (const HexCase& c : std::vector<HexCase>{{"f", 255}, {"ff", 255}, {"8", 136}, {"8000", 127}, {"0", 0},
                                               {"fff", 255}, {"7f", 127}, {"", -1}, {"fffff", -1}, {"g", -1}}) {
    auto v = RGB::fromHex(c.digits);
    EXPECT_EQ(v ? int{*v} : -1, c.value) << c.digits;
  }
  struct IntensityCase {
    const char* text;
    int value;
  };
  // The range is checked as well as the syntax: 1.01 is refused, "-0" counts as 0, and exponents
  // are not understood. A quarter gives 63.75, cut to 63.
  for (const IntensityCase& c : std::vector<IntensityCase>{{"1", 255}, {"0.5", 127}, {"1.", 255}, {".25", 63},
                                                           {"-0", 0}, {"1.0000000000000001", 255},
                                                           {"1.01", -1}, {"-", -1}, {".", -1}, {"", -1},
                                                           {"0.5.5", -1}, {"1e0", -1}}) {
    auto v = RGB::fromIntensity(c.text);
    EXPECT_EQ(v ? int{*v} : -1, c.value) << c.text;
  }
}

// Each 8-bit channel is written twice to fill 16 bits, so 0x80 becomes 8080. The strings are built
// with an explicit length because the comparison covers exactly the buffer, with no terminator.
TEST(Color, Rgb16Encoding) {
  char out[RGB::rgb16_length];
  RGB{255, 0, 128}.encodeRgb16(out);
  EXPECT_EQ(std::string(out, sizeof out), "rgb:ffff/0000/8080");
  RGB{0x1d, 0x1f, 0x21}.encodeRgb16(out);
  EXPECT_EQ(std::string(out, sizeof out), "rgb:1d1d/1f1f/2121");
}

TEST(Color, NameDatabase) {
  EXPECT_EQ(terminal::color::x11_color_count(), 782u);
  // Every level of both spellings of gray.
  for (int i = 0; i <= 100; ++i) {
    for (const char* word : {"gray", "grey", "GRAY"}) {
      std::optional<RGB> c = terminal::color::x11_color(word + std::to_string(i));
      // An assertion rather than an expectation, because the lines below dereference the optional.
      ASSERT_TRUE(c) << word << i;
      EXPECT_EQ(c->r, c->g);
      EXPECT_EQ(c->g, c->b);
    }
  }
  // 50*255/100 is 127.5, cut to 127 like the other channels.
  EXPECT_EQ(terminal::color::x11_color("gray50"), (RGB{127, 127, 127}));
  EXPECT_EQ(terminal::color::x11_color("ab"), std::nullopt);
  EXPECT_EQ(terminal::color::x11_color(std::string(23, 'a')), std::nullopt);
}

}  // namespace
