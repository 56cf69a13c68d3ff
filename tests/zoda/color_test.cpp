/*
 * Runs colour, background, bounds and pixel values through the zoda base library and compares the
 * results with figures worked out by hand. The text tests go from a string or JSON value to either
 * a colour or an exact error message, so the wording of those messages is part of what is fixed
 * here. The later tests build values directly and check clamping, blending, opacity, placement and
 * ordering. Many comparisons are exact on purpose; the float-tolerant macro appears where rounding
 * may differ in the last bits.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "support/json.h"
#include "zoda/base/color.h"
#include "zoda/base/geometry.h"

namespace zoda_color_test {

using namespace zoda;
using zoda::color::parse_rgba;

// Quotes the input as it was given, before trimming: " #1234567 " appears in the message with both
// of its spaces.
std::string format_error(std::string_view input) {
  return "invalid RGBA hex color: '" + std::string(input) + "'. Expected #rgb, #rgba, #rrggbb, or #rrggbbaa";
}

TEST(ColorText, ReadsTheFourFormsOrTellsWhyNot) {
  struct Case {
    std::string input;
    std::optional<Rgba> color;
    std::string error;
  };
  // A two-character pair may carry a plus sign: "+f" reads as 15, so "#+f+f+f" is the
  // six-character form with 15/255 in r, g and b.
  const float f = 15.0f / 255.0f;
  // Length is counted in bytes after the '#', and that picks the form. In "#\xc3\xa9" "12" the
  // two-byte character plus two digits make four bytes, so it is read as #rgba, and taking one
  // byte for r would cut the character in half. In "#ffffff\xc3\xa9" the character fills the alpha
  // pair exactly, so nothing is cut and the failure is an ordinary bad digit. A lone "+" or a pair
  // such as "-1" is a bad digit as well.
  const Case cases[] = {
      {"#fff", Rgba{1, 1, 1, 1}, ""},
      {"  #FF000080\n", Rgba{1, 0, 0, 128.0f / 255.0f}, ""},
      {"#0000", Rgba{0, 0, 0, 0}, ""},
      {"#abc", *parse_rgba("#aabbcc"), ""},
      {"#+f+f+f", Rgba{f, f, f, 1}, ""},
      {"\u3000#fff\u2028", Rgba{1, 1, 1, 1}, ""},  // Unicode white space is trimmed too
      {"abc", std::nullopt, format_error("abc")},
      {"x#abc", std::nullopt, format_error("x#abc")},
      {"#ab", std::nullopt, format_error("#ab")},
      {"#12345", std::nullopt, format_error("#12345")},
      {" #1234567 ", std::nullopt, format_error(" #1234567 ")},
      {"", std::nullopt, format_error("")},
      {"#12g", std::nullopt, "invalid digit found in string"},
      {"#+12", std::nullopt, "invalid digit found in string"},
      {"#-1ffff", std::nullopt, "invalid digit found in string"},
      {"#\xc3\xa9" "12", std::nullopt,
       "invalid unicode characters in color: r component of #rgb/#rgba for value: '#\xc3\xa9" "12'"},
      {"#12\xc3\xa9", std::nullopt,
       "invalid unicode characters in color: b component of #rgb/#rgba for value: '#12\xc3\xa9'"},
      {"#fffff\xc3\xa9" "f", std::nullopt,
       "invalid unicode characters in color: b component of #rrggbb/#rrggbbaa for value: '#fffff\xc3\xa9" "f'"},
      {"#f\xc3\xa9" "fffff", std::nullopt,
       "invalid unicode characters in color: r component of #rrggbb/#rrggbbaa for value: '#f\xc3\xa9" "fffff'"},
      {"#ffffff\xc3\xa9", std::nullopt, "invalid digit found in string"},
  };
  for (const Case& c : cases) {
    auto result = parse_rgba(c.input);
    if (c.color) {
      // Asserting first ends the test before the dereference below could read a result that holds
      // an error.
      ASSERT_TRUE(result) << c.input << ": " << result.error();
      EXPECT_EQ(*result, *c.color) << c.input;
    } else {
      ASSERT_FALSE(result) << c.input;
      EXPECT_EQ(result.error(), c.error) << c.input;
    }
  }
}

TEST(ColorText, JsonReadsStringsOnly) {
  auto rgba = color::rgba_from_json(support::json::Value("#ff0000"));
  ASSERT_TRUE(rgba);
  EXPECT_EQ(*rgba, color::rgb(0xff0000));
  // Pure green has hue 120 of 360 degrees, stored as 1/3 because hue runs from 0 to 1; the last
  // pair, 0x80, gives alpha 128/255.
  auto hsla = color::hsla_from_json(support::json::Value("#00ff0080"));
  ASSERT_TRUE(hsla);
  EXPECT_FLOAT_EQ(hsla->h, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(hsla->a, 128.0f / 255.0f);
  auto number = color::rgba_from_json(support::json::Value(3));
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error().message, "invalid type: integer `3`, expected a string in the format #rrggbb or #rrggbbaa");
  // A string of the wrong shape carries the text parser's message through unchanged, whereas a
  // number is refused earlier with a message about its type.
  auto bad = color::hsla_from_json(support::json::Value("red"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, format_error("red"));
}

TEST(Hsla, ConstructorClampsAndConvertsToRgb) {
  // Hue 1 is the same red as hue 0, so both ends of the range have to convert without a gap.
  EXPECT_EQ(hsla(1.0f, 1.0f, 0.5f, 1.0f).to_rgb(), (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(hsla(0.0f, 1.0f, 0.5f, 1.0f).to_rgb(), (Rgba{1, 0, 0, 1}));
  // Each component is clamped to 0..1, not wrapped: hue 2 becomes 1, saturation -1 becomes 0 and
  // alpha 3 becomes 1.
  EXPECT_EQ(hsla(2.0f, -1.0f, 0.5f, 3.0f), (Hsla{1, 0, 0.5f, 1}));
  // Clamping lets NaN through, so a caller cannot count on the constructor to yield a number.
  Hsla with_nan = hsla(std::nanf(""), 0.5f, 0.5f, 1);
  EXPECT_TRUE(std::isnan(with_nan.h));
  EXPECT_EQ(hsla(1.0f / 3.0f, 1, 0.5f, 1).to_rgb().g, 1.0f);
  EXPECT_EQ(color::rgb(0x3366cc).to_hsla().to_rgb().b, color::rgb(0x3366cc).b);
  // The lowest byte of the eight-digit form is alpha: 0x44 is 68, hence 68/255.
  EXPECT_EQ(color::rgba(0x11223344).a, float(0x44) / 255.0f);
  // The six-digit form ignores the top byte: the 0xff is dropped and red comes from 0x11.
  EXPECT_EQ(color::rgb(0xff112233).r, float(0x11) / 255.0f);
}

TEST(Hsla, EqualityComparesBits) {
  // Ordinary float comparison would give the opposite answer in both checks: 0.0 equals -0.0, and
  // NaN differs from itself. Here the sign bit tells the zeros apart and identical NaN bits match.
  EXPECT_NE((Hsla{0.0f, 0, 0, 1}), (Hsla{-0.0f, 0, 0, 1}));
  float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ((Hsla{nan, 0, 0, 1}), (Hsla{nan, 0, 0, 1}));
}

TEST(Hsla, BlendKeepsTheBaseAlpha) {
  Hsla base = hsla(0.5f, 0.5f, 0.5f, 0.7f);
  Hsla opaque = hsla(0.1f, 1, 0.5f, 1);
  // The two ends are special cases: a fully opaque colour replaces the base, its alpha of 0.7
  // included, and a fully transparent one leaves the base as it was.
  EXPECT_EQ(base.blend(opaque), opaque);
  EXPECT_EQ(base.blend(hsla(0.1f, 1, 0.5f, 0)), base);
  // In between, the colour is mixed by the top alpha while the base alpha stays: white at 0.5 over
  // black gives lightness 1 * 0.5 + 0 * 0.5 = 0.5, with alpha still 0.25.
  Hsla mixed = Hsla{0, 0, 0, 0.25f}.blend(Hsla{0, 0, 1, 0.5f});
  EXPECT_FLOAT_EQ(mixed.l, 0.5f);
  EXPECT_EQ(mixed.a, 0.25f);
}

TEST(Hsla, FadeOutClampsItsFactor) {
  Hsla c{0, 0, 0, 0.8f};
  c.fade_out(1.0f);
  EXPECT_EQ(c.a, 0.0f);
  Hsla d{0, 0, 0, 0.8f};
  // A factor below zero counts as 0, so fading by -3 cannot make the colour more opaque.
  d.fade_out(-3.0f);
  EXPECT_EQ(d.a, 0.8f);
  Hsla e{0, 0, 0, 0.8f};
  // The factor is the share taken away: 0.8 * (1 - 0.25) = 0.6.
  e.fade_out(0.25f);
  EXPECT_FLOAT_EQ(e.a, 0.6f);
}

TEST(Background, TransparencyAndOpacity) {
  Background solid = Background::from(Hsla{0, 0, 0, 0});
  // Opaque gradient stops do not matter while the background is solid; the tag decides which
  // colours are looked at.
  solid.colors[0].color = Hsla{0, 0, 0, 1};
  solid.colors[1].color = Hsla{0, 0, 0, 1};
  EXPECT_TRUE(solid.is_transparent());
  Background gradient;
  gradient.tag = color::BackgroundTag::LinearGradient;
  // The reverse case: an opaque solid colour is ignored for a gradient, which stops being
  // transparent as soon as one of its stops has some alpha.
  gradient.solid = Hsla{0, 0, 0, 1};
  EXPECT_TRUE(gradient.is_transparent());
  gradient.colors[1].color.a = 0.5f;
  EXPECT_FALSE(gradient.is_transparent());
  // A marker value, there to show that opacity() carries the field over to the copy it returns.
  gradient.pad = 7;
  gradient.colors[0].color.a = 1.0f;
  gradient.solid.a = 0.8f;
  // A factor above 1 is held at 1, so the stop keeps its 0.5.
  Background faded = gradient.opacity(2.0f);
  EXPECT_EQ(faded.colors[1].color.a, 0.5f);
  // Both stops and the unused solid colour are scaled: 1 to 0.5, 0.5 to 0.25 and 0.8 to 0.4.
  faded = gradient.opacity(0.5f);
  EXPECT_EQ(faded.colors[0].color.a, 0.5f);
  EXPECT_EQ(faded.colors[1].color.a, 0.25f);
  EXPECT_EQ(faded.solid.a, 0.4f);
  EXPECT_EQ(faded.tag, color::BackgroundTag::LinearGradient);
  EXPECT_EQ(faded.pad, 7u);
}

TEST(Geometry, ContainsIntersectsAndCentres) {
  // Written as origin and size, so this covers x from 10 to 40 and y from 20 to 60. The near edges
  // are inside and the far edges outside.
  Bounds<Pixels> b{{px(10), px(20)}, {px(30), px(40)}};
  EXPECT_TRUE(b.contains({px(10), px(20)}));
  EXPECT_FALSE(b.contains({px(40), px(20)}));
  EXPECT_FALSE(b.contains({px(10), px(60)}));
  Bounds<Pixels> a{{px(0), px(0)}, {px(10), px(10)}};
  Bounds<Pixels> c{{px(20), px(5)}, {px(10), px(10)}};
  // There is no overlap in x: the later left edge is 20 and the earlier right edge is 10, so the
  // width stops at 0 instead of becoming -10. In y the overlap runs from 5 to 10, giving height 5.
  EXPECT_EQ(a.intersect(c), (Bounds<Pixels>{{px(20), px(5)}, {px(0), px(5)}}));
  Bounds<Pixels> visible{{px(0), px(25)}, {px(1440), px(875)}};
  // A size that does not fit yields the visible area itself, not a rectangle that hangs over its
  // edges.
  EXPECT_EQ(geometry::centered_in(visible, {px(4000), px(3000)}), visible);
  // The centre of the visible area is (720, 462.5); taking off half of 440 by 75 gives the origin
  // (500, 425). The area's own offset of 25 is included.
  EXPECT_EQ(geometry::centered_in(visible, {px(440), px(75)}), (Bounds<Pixels>{{px(500), px(425)}, {px(440), px(75)}}));
  EXPECT_EQ(geometry::centered_in(std::nullopt, {px(4000), px(3000)}),
            (Bounds<Pixels>{{px(0), px(0)}, {px(4000), px(3000)}}));
}

TEST(Geometry, EdgesResolveAgainstTheParent) {
  Edges<DefiniteLength> edges{relative(0.5f), px(3), rems(2), relative(0.25f)};
  Size<AbsoluteLength> parent{px(200), rems(10)};
  // Relative edges use the parent side along their own axis: the first takes half the height, 10
  // rems * 16 = 160, giving 80, and the last takes a quarter of the width, 200, giving 50. The 2
  // rems edge is 2 * 16 = 32.
  EXPECT_EQ(geometry::to_pixels(edges, parent, px(16)), (Edges<Pixels>{px(80), px(3), px(32), px(50)}));
}

TEST(Pixels, TotalOrderJsonAndDebugText) {
  // Pixels have a total order, which makes them usable as sort keys: -0 sorts just below 0,
  // positive NaN above infinity and negative NaN below minus infinity.
  EXPECT_NE(px(0.0f), px(-0.0f));
  EXPECT_LT(px(-0.0f), px(0.0f));
  float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(px(nan), px(nan));
  EXPECT_GT(px(nan), px(std::numeric_limits<float>::infinity()));
  EXPECT_LT(px(-nan), px(-std::numeric_limits<float>::infinity()));
  EXPECT_EQ(support::json::to_string(geometry::to_json(px(1.5f))), "1.5");
  // JSON has no way to write NaN or infinity as numbers, so both come out as null.
  EXPECT_EQ(support::json::to_string(geometry::to_json(px(nan))), "null");
  EXPECT_EQ(support::json::to_string(geometry::to_json(px(std::numeric_limits<float>::infinity()))), "null");
  EXPECT_EQ(geometry::to_string(Size<DevicePixels>{{800}, {600}}), "Size { 800 px (device) \u00d7 600 px (device) }");
  EXPECT_EQ(geometry::to_string(px(12.5f)), "12.5px");
}

}  // namespace zoda_color_test
