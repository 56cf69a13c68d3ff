// Bridged values and their readers: colours, pixels, argument lists, number predicates and the
// descriptions that messages quote.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/shell/value.h"

namespace {

using rizi_vivuz::value::Bridged;

// Packs a colour as 0xRRGGBBAA by way of its rgb form, so an expected value reads in the same
// digit order as the literal it came from.
uint32_t rgba_bytes(zoda::Hsla c) {
  zoda::Rgba rgb = c.to_rgb();
  // Rounds instead of truncating, because the trip through hue, saturation and lightness can leave
  // a channel a hair low: 50.9999 must give 51 (0x33), not 50. The unsigned result also keeps the
  // shift by 24 from overflowing a signed int.
  auto byte = [](float f) { return static_cast<uint32_t>(std::lround(f * 255.0f)); };
  return byte(rgb.r) << 24 | byte(rgb.g) << 16 | byte(rgb.b) << 8 | byte(rgb.a);
}

TEST(BridgedColor, LiteralsAndRefusals) {
  struct Case {
    const char* text;
    // Empty means the literal must be refused. Only then is `message` read, which is why accepted
    // rows can leave it null.
    std::optional<uint32_t> rgba;
    const char* message;
  };
  // The short form doubles its digits, so `#abc` becomes aa, bb, cc with alpha ff. Four and five
  // digits match no form. The row with \xc3\xa9 has three bytes after the `#`, the length of #rgb,
  // and must still be refused because they are not hex digits. Text without a leading `#` gets the
  // other message, which points to theme colours.
  const Case cases[] = {
      {"#fff", 0xffffffffu, nullptr},
      {"#FFF", 0xffffffffu, nullptr},
      {"#abc", 0xaabbccffu, nullptr},
      {"#ffffff80", 0xffffff80u, nullptr},
      {"#336699", 0x336699ffu, nullptr},
      {"#+12345", 0x012345ffu, nullptr},  // the integer parser's leading "+" is kept
      {"#12345", std::nullopt, "`#12345` is not a valid color literal (expected #rgb, #rrggbb or #rrggbbaa)"},
      {"#1234", std::nullopt, "`#1234` is not a valid color literal (expected #rgb, #rrggbb or #rrggbbaa)"},
      {"#ggg", std::nullopt, "`#ggg` is not a valid color literal (expected #rgb, #rrggbb or #rrggbbaa)"},
      {"#-12345", std::nullopt, "`#-12345` is not a valid color literal (expected #rgb, #rrggbb or #rrggbbaa)"},
      {"#\xc3\xa9g", std::nullopt, "`#\xc3\xa9g` is not a valid color literal (expected #rgb, #rrggbb or #rrggbbaa)"},
      {"red", std::nullopt,
       "`red` is not a color value; pass a color from `cx.theme().colors` or a #rgb, #rrggbb, or #rrggbbaa literal"},
      {"", std::nullopt,
       "`` is not a color value; pass a color from `cx.theme().colors` or a #rgb, #rrggbb, or #rrggbbaa literal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto color = Bridged::string(c.text).as_color();
    if (c.rgba) {
      // Must stop here on failure, since the next line dereferences the colour.
      ASSERT_TRUE(color.has_value()) << color.error();
      EXPECT_EQ(rgba_bytes(*color), *c.rgba);
    } else {
      ASSERT_FALSE(color.has_value());
      EXPECT_EQ(color.error(), c.message);
    }
  }
  // A value of another kind is refused by its kind, before there is any text to parse.
  EXPECT_EQ(Bridged::number(3).as_color().error(), "expected a string, got number (3)");
}

TEST(BridgedColor, HslaConversion) {
  struct Case {
    const char* text;
    // Hue is a fraction of a full turn, not degrees: green at 120 of 360 is 1/3.
    float h, s, l, a;
  };
  // Magenta has red as its maximum, with green minus blue negative: (0 - 1) / 1 is -1 sixth of a
  // turn, which has to wrap to 5/6. Black and white have no hue or saturation, and both must come
  // out as 0 rather than as the result of a division by zero.
  const Case cases[] = {
      {"#ff0000", 0.0f, 1.0f, 0.5f, 1.0f},        {"#00ff00", 1.0f / 3.0f, 1.0f, 0.5f, 1.0f},
      {"#0000ff", 2.0f / 3.0f, 1.0f, 0.5f, 1.0f}, {"#ff00ff", 5.0f / 6.0f, 1.0f, 0.5f, 1.0f},  // red max, negative sector
      {"#000000", 0.0f, 0.0f, 0.0f, 1.0f},        {"#ffffff00", 0.0f, 0.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    zoda::Hsla got = *Bridged::string(c.text).as_color();
    EXPECT_NEAR(got.h, c.h, 1e-6);
    EXPECT_NEAR(got.s, c.s, 1e-6);
    EXPECT_NEAR(got.l, c.l, 1e-6);
    EXPECT_NEAR(got.a, c.a, 1e-6);
  }
}

TEST(BridgedReaders, PixelsFollowTheScaleAndNumbersAndTextsRefuseOtherKinds) {
  // The scale is shared state outside the values, so it has to be back at 1 before the lengths
  // below are read and before other tests run. The check in between is an EXPECT, which lets the
  // reset run even when it fails.
  rizi_vivuz::value::set_pixel_scale(2.0f);
  EXPECT_EQ(Bridged::number(10).as_pixels()->value, 20.0f);
  rizi_vivuz::value::set_pixel_scale(1.0f);
  EXPECT_EQ(Bridged::number(10).as_pixels()->value, 10.0f);  // read afresh, never cached
  // Numeric text is not coerced to a number.
  EXPECT_EQ(Bridged::string("10").as_pixels().error(), "expected a number, got string (\"10\")");
  EXPECT_EQ(Bridged::nil().as_f32().error(), "expected a number, got nil");
  EXPECT_EQ(Bridged::boolean(true).as_str().error(), "expected a string, got boolean (true)");
  EXPECT_EQ(*Bridged::string("a").as_str(), "a");
  EXPECT_EQ(*Bridged::number(1.5).as_f32(), 1.5f);

  // Entries that are not numbers are dropped and the rest keep their order, so the 3 moves from
  // index 2 to index 1.
  const Bridged mixed[] = {Bridged::number(1), Bridged::string("x"), Bridged::number(3), Bridged::nil()};
  auto lengths = rizi_vivuz::value::pixel_lengths(mixed);
  ASSERT_EQ(lengths.size(), 2u);
  EXPECT_EQ(lengths[1].value, 3.0f);
}

TEST(BridgedReaders, ArgNamesTheCallAndTheCount) {
  const Bridged two[] = {Bridged::number(1), Bridged::number(2)};
  // The index counts from zero and the message counts arguments: asking for index 2 needs at least
  // 3.
  EXPECT_EQ(rizi_vivuz::value::arg(two, 2, "x").error(), "`x` expects at least 3 argument(s), got 2");
  EXPECT_EQ(*rizi_vivuz::value::arg(two, 1, "x"), Bridged::number(2));
}

TEST(BridgedReaders, FiniteNumbersAreJudgedAfterNarrowing) {
  using rizi_vivuz::value::finite_number;
  using rizi_vivuz::value::finite_whole_number;
  // 1e39 is finite as a double but beyond the largest float, about 3.4e38, so narrowing turns it
  // into infinity. 1e38 still fits.
  EXPECT_FALSE(finite_number(Bridged::number(1e39)));
  EXPECT_TRUE(finite_number(Bridged::number(1e38)));
  EXPECT_FALSE(finite_number(Bridged::number(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_FALSE(finite_number(Bridged::string("1")));
  EXPECT_FALSE(finite_whole_number(Bridged::number(2.5)));
  EXPECT_TRUE(finite_whole_number(Bridged::number(3)));
}

TEST(BridgedReaders, Descriptions) {
  // Whole numbers carry no decimal point, large ones are written out without an exponent, and
  // quotes inside a string are not escaped.
  const std::pair<Bridged, const char*> cases[] = {
      {Bridged::nil(), "nil"},
      {Bridged::boolean(false), "boolean (false)"},
      {Bridged::number(3), "number (3)"},
      {Bridged::number(0.1), "number (0.1)"},
      {Bridged::number(1e21), "number (1000000000000000000000)"},
      {Bridged::number(-2.5), "number (-2.5)"},
      {Bridged::number(std::numeric_limits<double>::quiet_NaN()), "number (NaN)"},
      {Bridged::number(std::numeric_limits<double>::infinity()), "number (inf)"},
      {Bridged::string("a \"b\""), "string (\"a \"b\"\")"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(value.describe(), text);
}

}  // namespace
