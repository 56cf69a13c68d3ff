/*
 * Checks how styles and text styles merge, compare and read from JSON, and how highlights layer
 * over ranges of text. The merge tests build partial refinements, by hand or from a seeded
 * generator, apply them to a Style and compare results through as_refinement, which turns a Style
 * into a comparable value. Those comparisons rest on refinement equality, whose float and colour
 * rules have a test of their own. The highlight tests drain the combined iterator into a vector,
 * so that whole sequences of ranges and styles can be compared at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/json.h"
#include "zoda/style/style.h"

namespace zoda_style_test {

using namespace zoda;
using namespace zoda::style;

// A style as the refinement that sets every field to the style's value: styles have no
// equality of their own.
StyleRefinement as_refinement(const Style& s) {
  // The fields are copied by hand, so a field added to Style has to be added here too. Until then
  // two styles that differ in that field alone compare equal, and the tests below cannot see it.
  StyleRefinement r;
  r.display = s.display;
  r.visibility = s.visibility;
  r.overflow = {s.overflow.x, s.overflow.y};
  r.scrollbar_width = s.scrollbar_width;
  r.allow_concurrent_scroll = s.allow_concurrent_scroll;
  r.restrict_scroll_to_axis = s.restrict_scroll_to_axis;
  r.position = s.position;
  r.inset = {s.inset.top, s.inset.right, s.inset.bottom, s.inset.left};
  r.size = {s.size.width, s.size.height};
  r.min_size = {s.min_size.width, s.min_size.height};
  r.max_size = {s.max_size.width, s.max_size.height};
  r.aspect_ratio = s.aspect_ratio;
  r.margin = {s.margin.top, s.margin.right, s.margin.bottom, s.margin.left};
  r.padding = {s.padding.top, s.padding.right, s.padding.bottom, s.padding.left};
  r.border_widths = {s.border_widths.top, s.border_widths.right, s.border_widths.bottom, s.border_widths.left};
  r.align_items = s.align_items;
  r.align_self = s.align_self;
  r.align_content = s.align_content;
  r.justify_content = s.justify_content;
  r.gap = {s.gap.width, s.gap.height};
  r.flex_direction = s.flex_direction;
  r.flex_wrap = s.flex_wrap;
  r.flex_basis = s.flex_basis;
  r.flex_grow = s.flex_grow;
  r.flex_shrink = s.flex_shrink;
  r.background = s.background;
  r.border_color = s.border_color;
  r.border_style = s.border_style;
  r.corner_radii = {s.corner_radii.top_left, s.corner_radii.top_right, s.corner_radii.bottom_right,
                    s.corner_radii.bottom_left};
  // The style's list is plain and the refinement's optional: an empty list comes out as set and
  // empty, the form that removes shadows when refined, not as unset.
  r.box_shadow = s.box_shadow;
  r.text = s.text;
  r.mouse_cursor = s.mouse_cursor;
  r.opacity = s.opacity;
  r.grid_cols = s.grid_cols;
  r.grid_rows = s.grid_rows;
  r.grid_location = s.grid_location;
  return r;
}

// Sets each of the fields below with a chance of one half. The small value ranges, mostly 0 to 3,
// make draws collide often, so merges meet equal, differing and missing values alike. The order of
// draws is part of the result: adding or moving one changes what follows from the same seed.
StyleRefinement random_refinement(std::mt19937& rng) {
  std::uniform_int_distribution<int> coin(0, 1);
  std::uniform_int_distribution<int> small(0, 3);
  // The value is an argument, so it is computed before the coin is tossed: a draw inside it
  // advances the generator even when the field stays unset.
  auto maybe = [&](auto& field, auto value) {
    if (coin(rng)) field = value;
  };
  // Gives the four forms of length equal chances. The pixel form draws a second time for its 0 to
  // 3 px, so the number of draws per call varies.
  auto length = [&]() -> Length {
    switch (small(rng)) {
      case 0: return px(float(small(rng)));
      case 1: return rems(0.5f);
      case 2: return Length::fraction(0.5f);
      default: return Length::auto_();
    }
  };
  StyleRefinement r;
  maybe(r.display, Display(small(rng)));
  maybe(r.overflow.x, Overflow(small(rng)));
  maybe(r.overflow.y, Overflow(small(rng)));
  maybe(r.position, Position(coin(rng)));
  maybe(r.inset.left, length());
  maybe(r.size.width, length());
  maybe(r.size.height, length());
  maybe(r.aspect_ratio, float(small(rng)));
  maybe(r.margin.top, length());
  maybe(r.padding.right, DefiniteLength(px(float(small(rng)))));
  maybe(r.border_widths.bottom, AbsoluteLength(px(float(small(rng)))));
  maybe(r.align_items, AlignItems(small(rng)));
  maybe(r.align_content, AlignContent(small(rng)));
  maybe(r.gap.width, DefiniteLength(rems(float(small(rng)))));
  maybe(r.flex_grow, float(small(rng)));
  maybe(r.background, Fill{Background::from(hsla(0.1f * small(rng), 1, 0.5f, 1))});
  maybe(r.border_color, hsla(0.2f * small(rng), 1, 0.5f, 1));
  maybe(r.corner_radii.top_right, AbsoluteLength(px(float(small(rng)))));
  // A draw of 0 sets an empty list, so clearing the shadows is merged as well as replacing them.
  if (coin(rng)) r.box_shadow = std::vector<BoxShadow>(size_t(small(rng)));
  maybe(r.text.color, hsla(0.3f * small(rng), 1, 0.5f, 1));
  maybe(r.text.font_size, AbsoluteLength(px(float(10 + small(rng)))));
  maybe(r.text.line_clamp, size_t(small(rng)));
  maybe(r.mouse_cursor, CursorStyle(small(rng)));
  maybe(r.opacity, 0.25f * small(rng));
  maybe(r.grid_cols, GridTemplate{uint16_t(small(rng)), TemplateMinSize::Zero});
  // The coin has to guard the accessor call itself. Passed to maybe, the accessor would run first
  // and leave a location set to auto even when the coin says no.
  if (coin(rng)) r.grid_location_mut().row.first = GridPlacement::line(int16_t(small(rng)));
  return r;
}

TEST(Style, DefaultsAndTheEmptyRefinement) {
  Style s = Style::default_style();
  EXPECT_EQ(s.display, Display::Block);
  EXPECT_EQ(s.flex_grow, 0.0f);
  EXPECT_EQ(s.flex_shrink, 1.0f);
  EXPECT_TRUE(s.size.width.is_auto() && s.size.height.is_auto() && s.inset.top.is_auto() && s.flex_basis.is_auto());
  // Margin can be auto like the sizes and insets above, but it starts at zero.
  EXPECT_EQ(s.margin.left, Length(px(0)));
  EXPECT_EQ(s.padding.top, DefiniteLength(px(0)));
  EXPECT_EQ(s.border_widths.right, AbsoluteLength(px(0)));
  EXPECT_EQ(s.gap.width, DefiniteLength(px(0)));
  EXPECT_EQ(s.corner_radii.bottom_left, AbsoluteLength(px(0)));
  EXPECT_TRUE(s.box_shadow.empty());
  EXPECT_EQ(s.text_style(), nullptr);
  // Taken before the call because refine changes s in place.
  StyleRefinement before = as_refinement(s);
  s.refine(StyleRefinement());
  EXPECT_EQ(as_refinement(s), before);
}

// The stages share one Style, so their order matters: the later ones check values that earlier
// ones put there.
TEST(Style, RefiningSetsWhatIsSetAndNeverUnsets) {
  Style s;
  StyleRefinement shadows;
  shadows.box_shadow = std::vector<BoxShadow>(2);
  s.refine(shadows);
  EXPECT_EQ(s.box_shadow.size(), 2u);
  s.refine(StyleRefinement());  // unset list: kept
  EXPECT_EQ(s.box_shadow.size(), 2u);
  StyleRefinement none;
  none.box_shadow.emplace();  // empty list: removes
  s.refine(none);
  EXPECT_TRUE(s.box_shadow.empty());

  StyleRefinement background;
  background.background = Fill{Background::from(hsla(0, 1, 0.5f, 1))};
  background.align_content = AlignContent::Center;
  s.refine(background);
  StyleRefinement normal;
  // Merging an unset field does nothing, so Center from the step before survives: a refinement has
  // no way to take a style's field back to unset.
  normal.align_content.reset();  // what content_normal leaves
  s.refine(normal);
  EXPECT_TRUE(s.background.has_value());
  EXPECT_EQ(s.align_content, AlignContent::Center);

  StyleRefinement left;
  // One side and one axis are set. The right padding and the y overflow must keep their defaults,
  // which shows that such groups merge part by part and not as a whole.
  left.padding.left = DefiniteLength(px(5));
  left.overflow.x = Overflow::Scroll;
  s.refine(left);
  EXPECT_EQ(s.padding.left, DefiniteLength(px(5)));
  EXPECT_EQ(s.padding.right, DefiniteLength(px(0)));
  EXPECT_EQ(s.overflow.x, Overflow::Scroll);
  EXPECT_EQ(s.overflow.y, Overflow::Visible);
}

// Applying a and then b must equal applying their merge in one go, on a full Style and on a
// refinement alike. With a base opacity of 0.25, a setting 0.5 and b leaving it unset, both routes
// end at 0.5. This is what allows refinements to be merged early or late with the same outcome.
TEST(Style, RefiningIsAssociative) {
  // The fixed seed repeats the same triples on each run. The distributions are left to the
  // standard library, so another library may draw different ones.
  std::mt19937 rng(7);
  for (int i = 0; i < 500; ++i) {
    StyleRefinement base = random_refinement(rng);
    StyleRefinement a = random_refinement(rng);
    StyleRefinement b = random_refinement(rng);
    Style one;
    one.refine(base);
    // Copied after the base is applied and before a is, so that both routes start from the same
    // style.
    Style two = one;
    one.refine(a);
    one.refine(b);
    StyleRefinement ab = a;
    ab.refine(b);
    two.refine(ab);
    ASSERT_EQ(as_refinement(one), as_refinement(two)) << "pair " << i;
    StyleRefinement r1 = base, r2 = base;
    r1.refine(a);
    r1.refine(b);
    r2.refine(ab);
    ASSERT_EQ(r1, r2) << "pair " << i;
  }
}

// Before a text field is set the pointer is null; afterwards it points at the style's own text
// member, not at a copy. A field set to the value it would have by default still counts as set,
// since presence is tested and not difference.
TEST(Style, TextStyleIsPresenceOnly) {
  Style s;
  EXPECT_EQ(s.text_style(), nullptr);
  s.text.font_weight = FontWeight::normal();  // the default text style's own value
  ASSERT_NE(s.text_style(), nullptr);
  EXPECT_EQ(s.text_style(), &s.text);
}

TEST(Style, GridLocationMutStartsAtAutoAndKeepsWhatIsSet) {
  StyleRefinement r;
  // The first call creates the location with auto placements. The write below goes through this
  // reference, and the second call must find it there instead of starting afresh.
  GridLocation& first = r.grid_location_mut();
  EXPECT_EQ(first.row.first.kind, GridPlacement::Kind::Auto);
  EXPECT_EQ(first.column.second.kind, GridPlacement::Kind::Auto);
  first.column = {GridPlacement::line(1), GridPlacement::line(-1)};
  EXPECT_EQ(r.grid_location_mut().column.second, GridPlacement::line(-1));
}

TEST(Style, RefinementEquality) {
  StyleRefinement a, b;
  // The number is ignored when the kind is Auto, so 3 and 9 compare equal; line(0) below differs
  // by its kind.
  a.grid_location_mut().row.first = GridPlacement{GridPlacement::Kind::Auto, 3};
  b.grid_location_mut().row.first = GridPlacement{GridPlacement::Kind::Auto, 9};
  EXPECT_EQ(a, b);
  b.grid_location_mut().row.first = GridPlacement::line(0);
  EXPECT_NE(a, b);
  StyleRefinement c, d;
  c.size.width = Length(px(0.0f));
  d.size.width = Length(px(-0.0f));
  EXPECT_EQ(c, d);  // lengths compare as floats
  // The unit is part of a length: 0 px and 0 rems are different values although both measure
  // nothing.
  d.size.width = Length(rems(0.0f));
  EXPECT_NE(c, d);
  c.opacity = std::nanf("");
  // With d an exact copy, the NaN opacity is the sole cause of the mismatch: such a refinement is
  // unequal even to its own copy.
  d = c;
  EXPECT_NE(c, d);  // a NaN equals nothing
  StyleRefinement e, f;
  // As floats the two hues would be equal; their bits differ in the sign, which is the opposite
  // outcome to the lengths above.
  e.border_color = Hsla{0.0f, 0, 0, 1};
  f.border_color = Hsla{-0.0f, 0, 0, 1};
  EXPECT_NE(e, f);  // colours compare by their bits
}

// Parsing yields either a shadow or an error whose message is matched word for word, so a change
// of wording fails here too.
TEST(BoxShadowJson, ReadsTheFiveKeysAndNamesTheExpectation) {
  auto parsed = support::json::parse(
      R"({"color":"#00000080","offset":{"x":0,"y":4},"blur_radius":6,"spread_radius":-1,"inset":false})");
  // An ASSERT, so that the test ends before an empty result is dereferenced below.
  ASSERT_TRUE(parsed);
  auto shadow = box_shadow_from_json(*parsed);
  ASSERT_TRUE(shadow) << shadow.error().message;
  EXPECT_EQ(shadow->offset.y, px(4));
  EXPECT_EQ(shadow->spread_radius, px(-1));
  auto wrong = box_shadow_from_json(support::json::Value("shadow"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "invalid type: string \"shadow\", expected struct BoxShadow");
  // Four keys are absent; the error names offset, the first of them in the order of the full
  // object above.
  auto missing = box_shadow_from_json(*support::json::parse(R"({"color":"#000"})"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "missing field `offset`");
}

TEST(TextStyle, DefaultsRefineAndFont) {
  TextStyle t;
  EXPECT_EQ(t.font_family, ".SystemUIFont");
  EXPECT_EQ(t.font_size, AbsoluteLength(rems(1)));
  EXPECT_EQ(t.line_height, relative(1.618034f));
  EXPECT_EQ(t.font_weight.value, 400.0f);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(t.color, (Hsla{0, 0, 0, 1}));
  EXPECT_EQ(t.white_space, WhiteSpace::Normal);
  EXPECT_EQ(t.text_align, TextAlign::Left);
  EXPECT_FALSE(t.background_color || t.underline || t.strikethrough || t.text_overflow || t.line_clamp ||
               t.font_fallbacks);
  TextStyle with_background = t;
  with_background.background_color = hsla(0, 1, 0.5f, 1);
  TextStyleRefinement weight;
  weight.font_weight = FontWeight::bold();
  // Both refined and expected start from the style with a background, so equality shows that
  // refining the weight leaves the background alone.
  TextStyle refined = with_background;
  refined.refine(weight);
  TextStyle expected = with_background;
  expected.font_weight = FontWeight::bold();
  EXPECT_EQ(refined, expected);
  EXPECT_EQ(refined.font(), (Font{t.font_family, {}, std::nullopt, FontWeight::bold(), FontStyle::Normal}));
  TextRun run = refined.to_run(7);
  EXPECT_EQ(run.len, 7u);
  EXPECT_EQ(run.background_color, with_background.background_color);
}

// subtract keeps the style's values that differ from the argument and drops those that match.
// Units are compared, not resolved: taking 16 px from a style at 1 rem still leaves 1 rem, while
// taking 1 rem leaves the font size unset.
TEST(TextStyle, Subtract) {
  TextStyle t;  // 1 rem
  TextStyleRefinement sixteen;
  sixteen.font_size = AbsoluteLength(px(16));
  EXPECT_EQ(t.subtract(sixteen).font_size, AbsoluteLength(rems(1)));
  TextStyleRefinement one_rem;
  one_rem.font_size = AbsoluteLength(rems(1));
  EXPECT_FALSE(t.subtract(one_rem).font_size);
  // The style has no background, so there is none to keep, whether the argument sets one or not.
  TextStyleRefinement background;
  background.background_color = hsla(0, 1, 0.5f, 1);
  EXPECT_FALSE(t.subtract(background).background_color);
  EXPECT_FALSE(t.subtract(TextStyleRefinement()).background_color);
  // Nothing matches an empty argument, so the style's values all come back; line_clamp, empty in
  // the style itself, stays unset.
  TextStyleRefinement all = t.subtract(TextStyleRefinement());
  EXPECT_TRUE(all.color && all.font_family && all.font_features && all.font_size && all.white_space);
  EXPECT_FALSE(all.line_clamp);
}

TEST(HighlightStyle, LayersColoursAndFades) {
  HighlightStyle a, b;
  b.color = hsla(0.5f, 1, 0.5f, 0.5f);
  EXPECT_EQ(a.highlight(b).color, b.color);
  // With a colour on both sides the upper one's alpha decides: at 1 it replaces the lower colour,
  // at 0 the lower one stays as it was. Without a lower colour, as above, the upper is taken as it
  // is.
  a.color = hsla(0, 1, 0.5f, 1);
  b.color = hsla(0.5f, 1, 0.5f, 1);
  EXPECT_EQ(a.highlight(b).color, b.color);
  b.color = hsla(0.5f, 1, 0.5f, 0);
  EXPECT_EQ(a.highlight(b).color, a.color);
  struct Case {
    float a, b, expected;
  };
  // Two half fades strengthen each other to 0.75 and not to 1, and a full fade stays at 1. These
  // values are exact in binary, so comparing the floats with EXPECT_EQ holds.
  for (Case c : {Case{0.5f, 0.5f, 0.75f}, Case{1.0f, 0.5f, 1.0f}}) {
    HighlightStyle x, y;
    x.fade_out = c.a;
    y.fade_out = c.b;
    EXPECT_EQ(x.highlight(y).fade_out, c.expected);
  }
  HighlightStyle under, over;
  // A merge field by field would carry this red over, since the upper underline has no colour.
  under.underline = UnderlineStyle{px(1), hsla(0, 1, 0.5f, 1), true};
  over.underline = UnderlineStyle{px(2), std::nullopt, false};
  EXPECT_EQ(under.highlight(over).underline, over.underline);  // replaced whole
}

// Takes the iterator by value because each next() uses it up; the loop ends at the first empty
// result.
std::vector<Highlight> collect(CombinedHighlights combined) {
  std::vector<Highlight> out;
  while (auto h = combined.next()) out.push_back(*h);
  return out;
}

TEST(CombineHighlights, SplitsAtEveryBoundary) {
  HighlightStyle red, bold;
  red.color = hsla(0, 1, 0.5f, 1);
  bold.font_weight = FontWeight::bold();
  HighlightStyle red_bold = red;
  red_bold.font_weight = FontWeight::bold();
  // The ranges overlap from 5 to 10, so the cuts fall at 5 and 10 and the middle span carries both
  // styles merged.
  std::vector<Highlight> a{{{0, 10}, red}}, b{{{5, 15}, bold}};
  EXPECT_EQ(collect(combine_highlights(a, b)),
            (std::vector<Highlight>{{{0, 5}, red}, {{5, 10}, red_bold}, {{10, 15}, bold}}));
  // A range of no length, or one that ends before it starts, covers nothing and must yield no span
  // at all.
  std::vector<Highlight> empty{{{3, 3}, red}}, reversed{{{8, 2}, red}};
  EXPECT_TRUE(collect(combine_highlights(empty, {})).empty());
  EXPECT_TRUE(collect(combine_highlights(reversed, {})).empty());
  // Ends are exclusive: at 5 red stops and bold starts, with neither an overlap nor an empty span
  // between them.
  std::vector<Highlight> first{{{0, 5}, red}}, second{{{5, 8}, bold}};
  EXPECT_EQ(collect(combine_highlights(first, second)), (std::vector<Highlight>{{{0, 5}, red}, {{5, 8}, bold}}));
  // Over one range, later inputs layer over earlier ones.
  HighlightStyle blue;
  blue.color = hsla(0.66f, 1, 0.5f, 1);
  // Both highlights sit in the same input, so order counts within one list as well. Blue is opaque
  // and hides red entirely.
  std::vector<Highlight> both{{{0, 4}, red}, {{0, 4}, blue}};
  EXPECT_EQ(collect(combine_highlights(both, {})), (std::vector<Highlight>{{{0, 4}, blue}}));
}

}  // namespace zoda_style_test
