/*
 * Checks the chainable styling methods, mainly through a reflection table that pairs a method's
 * name with its documentation and a function that edits a StyleRefinement. A test looks an entry
 * up by name, runs it on an empty or prepared refinement and compares the outcome with one written
 * by hand; the last test calls the methods directly on an element. The table is built once, shared
 * and constant. Names, count and parts of the documentation are pinned as well, so renaming a
 * method or rewording its text can fail here.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "zoda/style/style.h"
#include "zoda/style/styled.h"
#include "zoda/style/styled_reflection.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_styled_test {

using namespace zoda;
using namespace zoda::style;

// An element stand-in: anything that exposes its refinement gets the vocabulary.
struct Div : Styled<Div> {
  // The element's only state. style() has to return a reference to it, since the styling methods
  // write through that reference and edits to a copy would be lost.
  StyleRefinement base;
  StyleRefinement& style() { return base; }
};

const std::vector<FunctionReflection>& table() {
  // Built on first use and kept for the rest of the run, so references to entries stay valid from
  // one test to the next.
  static const std::vector<FunctionReflection> methods = styled_reflection::methods();
  return methods;
}

// Searches the table from the start. An unknown name throws instead of giving an empty entry,
// which the check for missing auto members relies on.
const FunctionReflection& entry(std::string_view name) {
  for (const FunctionReflection& e : table())
    if (e.name == name) return e;
  throw std::runtime_error("no method " + std::string(name));
}

// The refinement comes in by value, so the caller's object stays as it was and the edited copy is
// returned.
StyleRefinement apply(std::string_view name, StyleRefinement r = {}) {
  entry(name).function(r);
  return r;
}

TEST(Vocabulary, ReflectionTableHasEveryNameOnceInOrder) {
  // Adding or removing a method means changing this count and the one below. The set holds
  // distinct names, so equal counts prove that no name occurs twice. Being an ASSERT, it also
  // guards the indexing further down.
  ASSERT_EQ(table().size(), 3130u);
  std::set<std::string_view> names;
  for (const FunctionReflection& e : table()) {
    names.insert(e.name);
    EXPECT_FALSE(e.documentation.empty()) << e.name;
  }
  EXPECT_EQ(names.size(), 3130u);
  EXPECT_EQ(table()[0].name, "w_0");
  EXPECT_EQ(table()[1].name, "w_neg_0");
  EXPECT_EQ(table()[2].name, "w_0p5");
  EXPECT_EQ(table()[3].name, "w_neg_0p5");
  EXPECT_EQ(table().back().name, "row_span_full");
}

TEST(Vocabulary, Effects) {
  struct Case {
    std::string_view name;
    std::function<void(StyleRefinement&)> expected;
  };
  // Numbers in size and spacing names count quarter rems: h_8 is 8 x 0.25 = 2 rems and mt_neg_4 is
  // -1 rem. In border and underline names they count pixels. The word start is not uniform either:
  // it gives FlexStart for items and content, but Start for self and justify.
  const Case cases[] = {
      {"h_8", [](StyleRefinement& r) { r.size.height = Length(rems(2)); }},
      {"w_full", [](StyleRefinement& r) { r.size.width = Length::fraction(1); }},
      {"top_0", [](StyleRefinement& r) { r.inset.top = Length(px(0)); }},
      {"m_1", [](StyleRefinement& r) { r.margin = {rems(0.25f), rems(0.25f), rems(0.25f), rems(0.25f)}; }},
      {"px_2", [](StyleRefinement& r) { r.padding.right = r.padding.left = DefiniteLength(rems(0.5f)); }},
      {"mt_neg_4", [](StyleRefinement& r) { r.margin.top = Length(rems(-1)); }},
      {"m_auto", [](StyleRefinement& r) { r.margin = {Length(), Length(), Length(), Length()}; }},
      {"px_px", [](StyleRefinement& r) { r.padding.right = r.padding.left = DefiniteLength(px(1)); }},
      {"px_neg_px", [](StyleRefinement& r) { r.padding.right = r.padding.left = DefiniteLength(px(-1)); }},
      {"w_5_6", [](StyleRefinement& r) { r.size.width = Length::fraction(float(5.0 / 6.0)); }},
      {"cursor_grabbing", [](StyleRefinement& r) { r.mouse_cursor = CursorStyle::Move; }},
      {"cursor_not_allowed", [](StyleRefinement& r) { r.mouse_cursor = CursorStyle::NoDrop; }},
      {"items_start", [](StyleRefinement& r) { r.align_items = AlignItems::FlexStart; }},
      {"self_start", [](StyleRefinement& r) { r.align_self = AlignSelf::Start; }},
      {"justify_start", [](StyleRefinement& r) { r.justify_content = JustifyContent::Start; }},
      {"content_start", [](StyleRefinement& r) { r.align_content = AlignContent::FlexStart; }},
      {"border_x_2", [](StyleRefinement& r) { r.border_widths.right = r.border_widths.left = AbsoluteLength(px(2)); }},
      {"rounded_tl_md", [](StyleRefinement& r) { r.corner_radii.top_left = AbsoluteLength(rems(0.375f)); }},
      {"rounded_full", [](StyleRefinement& r) { r.corner_radii = {px(9999), px(9999), px(9999), px(9999)}; }},
      {"flex_1", [](StyleRefinement& r) { r.flex_grow = 1, r.flex_shrink = 1, r.flex_basis = Length::fraction(0); }},
      {"text_2xl", [](StyleRefinement& r) { r.text.font_size = AbsoluteLength(rems(1.5f)); }},
      {"underline", [](StyleRefinement& r) { r.text.underline = UnderlineStyle{px(1), std::nullopt, false}; }},
      {"text_decoration_2", [](StyleRefinement& r) { r.text.underline = UnderlineStyle{px(2), std::nullopt, false}; }},
      {"truncate",
       [](StyleRefinement& r) {
         // One name bundles three effects: clipping on both axes, no wrapping, and an ellipsis at
         // the cut.
         r.overflow = {Overflow::Hidden, Overflow::Hidden};
         r.text.white_space = WhiteSpace::Nowrap;
         r.text.text_overflow = TextOverflow{TextOverflow::Kind::Truncate, "\u2026"};
       }},
      {"col_span_full",
       [](StyleRefinement& r) {
         r.grid_location = GridLocation{{GridPlacement::auto_(), GridPlacement::auto_()},
                                        {GridPlacement::line(1), GridPlacement::line(-1)}};
       }},
      {"shadow_none", [](StyleRefinement& r) { r.box_shadow.emplace(); }},
  };
  for (const Case& c : cases) {
    // Starts empty, so equality also shows that the method touched no other field.
    StyleRefinement expected;
    c.expected(expected);
    EXPECT_EQ(apply(c.name), expected) << c.name;
  }
  // Pairs with identical effects.
  EXPECT_EQ(apply("w_2_4"), apply("w_1_2"));
  EXPECT_EQ(apply("cursor_grabbing"), apply("cursor_move"));
  EXPECT_EQ(apply("cursor_not_allowed"), apply("cursor_no_drop"));
  // The sign bit of neg_0.
  StyleRefinement neg_zero = apply("w_neg_0");
  ASSERT_TRUE(neg_zero.size.width);
  // As floats -0 and 0 are equal, so a plain comparison could not tell w_neg_0 from w_0; the sign
  // has to be read on its own.
  EXPECT_TRUE(std::signbit(neg_zero.size.width->value));
  EXPECT_EQ(neg_zero.size.width->kind, Length::Kind::Pixels);
  // The float nearest to one third, compared exactly. A fraction taken from the rounded 33% in the
  // documentation would fail.
  EXPECT_EQ(apply("w_1_3").size.width->value, 0.33333334f);
  // The padding and gap families have no auto member.
  for (std::string_view name : {"p_auto", "px_auto", "gap_auto", "gap_x_auto"})
    EXPECT_THROW(entry(name), std::runtime_error) << name;
}

TEST(Vocabulary, EditsInPlace) {
  StyleRefinement with_content;
  with_content.align_content = AlignContent::Center;
  // The method unsets the field and writes no value, so a style refined with the result keeps its
  // own align_content.
  EXPECT_FALSE(apply("content_normal", with_content).align_content);
  // The second call must replace the list and not append to it: two shadows remain, not four.
  StyleRefinement twice = apply("shadow_md", apply("shadow_md"));
  ASSERT_TRUE(twice.box_shadow);
  EXPECT_EQ(twice.box_shadow->size(), 2u);
  EXPECT_EQ((*twice.box_shadow)[0], (BoxShadow{hsla(0, 0, 0, 0.1f), {px(0), px(4)}, px(6), px(-1), false}));
  EXPECT_EQ((*twice.box_shadow)[1], (BoxShadow{hsla(0, 0, 0, 0.1f), {px(0), px(2)}, px(4), px(-2), false}));
  StyleRefinement wavy;
  // The method changes the thickness from 1 to 2 px and keeps the colour and the last flag. Where
  // no underline exists it makes a plain one, as the effects above show.
  wavy.text.underline = UnderlineStyle{px(1), hsla(0, 1, 0.5f, 1), true};
  EXPECT_EQ(apply("text_decoration_2", wavy).text.underline, (UnderlineStyle{px(2), hsla(0, 1, 0.5f, 1), true}));
  // Clearing the decoration takes away the underline and leaves a strikethrough as it was.
  StyleRefinement strike = apply("line_through");
  EXPECT_EQ(apply("text_decoration_none", strike).text.strikethrough, strike.text.strikethrough);
  EXPECT_FALSE(apply("text_decoration_none", apply("underline")).text.underline);
  StyleRefinement placed = apply("row_start_auto");
  placed.grid_location_mut().column.first = GridPlacement::line(3);
  EXPECT_EQ(apply("row_span_full", placed).grid_location->column.first, GridPlacement::line(3));
}

TEST(Vocabulary, EllipsisIsStatic) {
  StyleRefinement r = apply("text_ellipsis_middle");
  ASSERT_TRUE(r.text.text_overflow);
  EXPECT_EQ(r.text.text_overflow->kind, TextOverflow::Kind::TruncateMiddle);
  EXPECT_EQ(r.text.text_overflow->ellipsis, "\u2026");
  EXPECT_TRUE(r.text.text_overflow->ellipsis.is_static());
}

TEST(Vocabulary, Documentation) {
  struct Case {
    std::string_view name;
    std::string_view value;
  };
  // The texts reckon 16 px to the rem: w_128 is 128 x 4 = 512 px, or 32 rems. Percentages are
  // rounded to whole numbers, so 1/12, about 8.33%, reads 8%.
  const Case cases[] = {{"w_0p5", "2px (0.125rem)"}, {"w_4", "16px (1rem)"},     {"w_128", "512px (32rem)"},
                        {"w_1_2", "50% (1/2)"},       {"w_1_3", "33% (1/3)"},      {"w_1_12", "8% (1/12)"},
                        {"w_0", "0px"},               {"w_px", "1px"},             {"w_full", "100%"},
                        {"w_auto", "Auto"},           {"border_32", "32px"},       {"rounded_sm", "4px (0.25rem)"},
                        {"rounded_full", "9999px"},   {"m_neg_2_4", "50% (2/4)"}};
  for (const Case& c : cases) {
    std::string_view doc = entry(c.name).documentation;
    EXPECT_TRUE(doc.ends_with("\n\n" + std::string(c.value))) << c.name << ": " << doc;
  }
  // A negative method carries the text of its positive twin, which is why m_neg_2_4 above also
  // ends in a plain 50%.
  for (const FunctionReflection& e : table()) {
    if (!e.name.contains("_neg_")) continue;
    std::string positive(e.name);
    // Removes four of the five characters found and leaves the second underscore to join the
    // parts: w_neg_4 becomes w_4 and px_neg_px becomes px_px.
    positive.erase(positive.find("_neg_"), 4);
    EXPECT_EQ(e.documentation, entry(positive).documentation) << e.name;
  }
  EXPECT_TRUE(entry("w_4").documentation.starts_with("Sets the width of the element. [Docs]("));
  EXPECT_EQ(entry("size_4").documentation, "Sets the width and height of the element.\n\n16px (1rem)");
  EXPECT_TRUE(entry("flex").documentation.starts_with("Sets the display type of the element to `flex`.\n[Docs]("));
  EXPECT_EQ(entry("shadow_none").documentation.find("Clears the box shadow of the element."), 0u);
  // A bracket would open a link; not every text has one, as size_4 above shows.
  EXPECT_EQ(entry("border_dashed").documentation.find('['), std::string_view::npos);
}

TEST(Vocabulary, ReflectionWrapperChecksTheBox) {
  Box boxed = Box::make<StyleRefinement>();
  // The box is moved in and a new one comes back, so the edit has to be read from result and not
  // from boxed. A box holding another type is fatal.
  Box result = entry("flex").invoke(std::move(boxed));
  ASSERT_TRUE(result.is<StyleRefinement>());
  EXPECT_EQ(result.downcast<StyleRefinement>().display, Display::Flex);
  EXPECT_FATAL((void)entry("flex").invoke(Box::make<int>(3)), "Type mismatch in reflection wrapper");
}

TEST(Vocabulary, ChainsOnAnElement) {
  Div div;
  std::string family = "Inter";
  div.flex().flex_col().gap_2().px_2().rounded_md().shadow_md().font_family(std::move(family)).w_neg_0();
  EXPECT_EQ(div.base.display, Display::Flex);
  EXPECT_EQ(div.base.flex_direction, FlexDirection::Column);
  EXPECT_EQ(div.base.gap.height, DefiniteLength(rems(0.5f)));
  EXPECT_EQ(div.base.text.font_family, "Inter");
  EXPECT_EQ(div.base.box_shadow->size(), 2u);
  // Styled may add methods but no data: as an empty base it takes no room. A data member or
  // virtual function there would break this line at compile time.
  static_assert(sizeof(Div) == sizeof(StyleRefinement));
}

}  // namespace zoda_styled_test
