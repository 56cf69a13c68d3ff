// Measuring and breaking inline flows on the test platform's text system: at 20 px every ASCII
// character is 10 px wide and every CJK ideograph 20 px, fonts rise 16 px above the baseline and
// fall 4 px below it, and the cap height is 14 px. Flows use 25 px lines at scale 1.
#include "kit/base/text/inline_flow_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zoda/elements/div_element.h"
#include "zoda/view.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"
#include "zoda_test/element_conformance.h"
#include "zoda_test/expect_fatal.h"

namespace inline_flow_layout_test {

using namespace dedo_rive::text;
using dedo_rive::text::inline_flow::InlineFlowItem;
using dedo_rive::text::inline_flow::InlineObjectRender;
using dedo_rive::text::inline_flow::MeasuredFlow;
using dedo_rive::text::inline_text::HighlightRange;
using dedo_rive::text::inline_text::InlineHighlight;
using zoda::App;
using zoda::IndexRange;
using zoda::Pixels;
using zoda::px;
using zoda::Size;
using zoda::Window;
using zoda_test::element_conformance::ElementWindow;

zoda::TextStyle flow_style() {
  zoda::TextStyle style;
  style.font_size = px(20);
  style.line_height = px(25);
  return style;
}

MeasureItem text(std::string s, std::vector<HighlightRange> highlights = {}) {
  return {MeasureItem::Text{{}, std::move(highlights), zoda::SharedString(s)}};
}

HighlightRange sized(size_t start, size_t end, float size, std::optional<const char*> family = std::nullopt) {
  InlineHighlight h;
  h.size = size;
  if (family) h.font_family = zoda::SharedString(*family);
  return {IndexRange{start, end}, h};
}

// What each row shows: its text pieces joined, "#" for each object.
std::vector<std::string> rows(const InlineFlowLayout& layout) {
  std::vector<std::string> out;
  std::optional<float> top;
  for (const PositionedFragment& fragment : layout.fragments) {
    float y = 0;
    std::string shown;
    if (const auto* t = std::get_if<PositionedFragment::Text>(&fragment.kind)) {
      y = t->line_box.origin.y.value;
      shown = std::string(t->text.view());
    } else if (const auto* o = std::get_if<PositionedFragment::Object>(&fragment.kind)) {
      y = o->line_box.origin.y.value;
      shown = "#";
    } else {
      continue;
    }
    if (!top || *top != y) out.emplace_back();
    top = y;
    out.back() += shown;
  }
  return out;
}

const PositionedFragment::Text& text_piece(const InlineFlowLayout& layout, size_t n) {
  size_t seen = 0;
  for (const PositionedFragment& fragment : layout.fragments)
    if (const auto* t = std::get_if<PositionedFragment::Text>(&fragment.kind))
      if (seen++ == n) return *t;
  zoda::fatal("no such text piece");
}

struct InlineFlowLayoutTest : ::testing::Test {
  ElementWindow window;

  // Lays the items out in `flow_style`, images sized as given.
  InlineFlowLayout lay_out(std::vector<MeasureItem> items, std::optional<float> wrap,
                           std::vector<std::optional<Size<Pixels>>> image_sizes = {},
                           std::vector<std::optional<MeasuredInlineObject>> objects = {}) {
    image_sizes.resize(items.size());
    objects.resize(items.size());
    InlineFlowLayout out;
    window.frame([&](Window& w, App&) {
      std::optional<Pixels> wrap_width;
      if (wrap) wrap_width = px(*wrap);
      out = layout_measured_flow(items, image_sizes, objects, flow_style(), wrap_width, w);
    });
    return out;
  }

  // `f(Window&, App&)` inside a frame whose text style is `flow_style`.
  template <class F>
  void in_flow_style(F&& f) {
    window.frame([&](Window& w, App& app) {
      zoda::TextStyleRefinement r;
      r.font_size = px(20);
      r.line_height = px(25);
      w.with_text_style(&r, [&](Window& styled) { f(styled, app); });
    });
  }
};

TEST_F(InlineFlowLayoutTest, HardLinesAndEmptyFlows) {
  // One letter, two line feeds, another letter: three rows, the middle one empty and one line high.
  InlineFlowLayout three = lay_out({text("a\n\nb")}, std::nullopt);
  EXPECT_EQ(rows(three), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(three.size, (Size<Pixels>{px(10), px(75)}));
  EXPECT_EQ(text_piece(three, 1).line_box.origin.y, px(50));
  EXPECT_EQ(text_piece(three, 1).range, (IndexRange{3, 4}));
  // Wrapping changes nothing about hard lines.
  EXPECT_EQ(lay_out({text("a\n\nb")}, 100.0f).size, (Size<Pixels>{px(10), px(75)}));

  // No items, or only empty text: nothing at all.
  for (auto items : {std::vector<MeasureItem>{}, std::vector<MeasureItem>{text(""), text("")}}) {
    InlineFlowLayout empty = lay_out(items, 100.0f);
    EXPECT_TRUE(empty.fragments.empty());
    EXPECT_FALSE(empty.wrap_width);
    EXPECT_EQ(empty.size, (Size<Pixels>{}));
  }
}

TEST_F(InlineFlowLayoutTest, BreaksAtWordsCharactersAndPunctuation) {
  struct Case {
    const char* name;
    std::string text;
    float wrap;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"before the word that overflows; the space stays behind", "ab cd", 35, {"ab ", "cd"}},
      {"a word wider than the row breaks inside", "abcdefgh", 35, {"abc", "def", "gh"}},
      {"ideographs break between any two", "日本語です", 45, {"日本", "語で", "す"}},
      // "foo(bar" fits in 70 px: a break before ")" would have been taken.
      {"before a left parenthesis, never before a right one", "foo(bar)", 70, {"foo", "(bar)"}},
      {"before a solidus between words", "and/or", 50, {"and", "/or"}},
      {"leading spaces never break", "   abc", 40, {"   a", "bc"}},
      {"a zero width leaves one character a row", "abc", 0, {"a", "b", "c"}},
      {"without a wrap width one row", "ab cd ef", -1, {"ab cd ef"}},
  };
  for (const Case& c : cases) {
    std::optional<float> wrap;
    if (c.wrap >= 0) wrap = c.wrap;
    EXPECT_EQ(rows(lay_out({text(c.text)}, wrap)), c.rows) << c.name;
  }
  // The first row's width counts its trailing space.
  InlineFlowLayout two = lay_out({text("ab cd")}, 35.0f);
  EXPECT_EQ(text_piece(two, 0).line_box.size.width, px(30));
  EXPECT_EQ(two.size, (Size<Pixels>{px(30), px(50)}));
}

TEST_F(InlineFlowLayoutTest, ShapedWidthsCorrectTheEstimate) {
  // "aaaa" at 1.25 times the size shapes to 4 × 12.5 + 8 = 58 px where the estimate is 40 px. At
  // 54 px it is 4 px too wide: the trials at 50 and 42 keep all four letters, the one at 26 (the
  // step doubled twice) keeps two, which fit.
  EXPECT_EQ(rows(lay_out({text("aaaa", {sized(0, 4, 1.25f)})}, 54.0f)), (std::vector<std::string>{"aa", "aa"}));
  // Half size: estimated at 40 px, which breaks a 30 px row, shaped at 28 px, which fits it.
  EXPECT_EQ(rows(lay_out({text("aaaa", {sized(0, 4, 0.5f)})}, 30.0f)), (std::vector<std::string>{"aaaa"}));
  // One letter that can never fit: the trials stop before the width reaches zero.
  InlineFlowLayout wide = lay_out({text("ab", {sized(0, 2, 3.0f)})}, 15.0f);
  EXPECT_EQ(rows(wide), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(text_piece(wide, 0).line_box.size.width, px(38));
}

TEST_F(InlineFlowLayoutTest, InlineCodeIsMeasuredWithItsChip) {
  // "x " then code "abc" at half size (5 px a character) in the mono family, on a background.
  HighlightRange code = sized(2, 5, 0.5f, ".VavMono");
  code.second.style.background_color = zoda::Hsla{0.5f, 0.5f, 0.5f, 1};
  InlineFlowLayout layout = lay_out({text("x abc", {code})}, std::nullopt);
  ASSERT_EQ(layout.fragments.size(), 2u);
  const PositionedFragment::Text& chip = text_piece(layout, 1);
  EXPECT_EQ(chip.range, (IndexRange{2, 5}));
  EXPECT_EQ(chip.font_size, px(10));
  EXPECT_EQ(chip.line_box.size.width, px(23));  // 15 px of text and 8 of chip
  ASSERT_TRUE(chip.chip);
  // Baseline at 18.5 (the strut centred in 25 px); cap 7 and padding 10 × 0.125 + 2 × 0.5 above,
  // the padding below.
  EXPECT_EQ(chip.chip->first, (zoda::Bounds<Pixels>{{px(20), px(9.25f)}, {px(23), px(11.5f)}}));
  EXPECT_EQ(chip.chip->second, *code.second.style.background_color);
  EXPECT_FALSE(chip.highlights.at(0).second.style.background_color);  // the chip replaces it
  EXPECT_FALSE(text_piece(layout, 0).chip);
  EXPECT_EQ(layout.size.width, px(43));

  // Wrapping: the chip is one unit while it fits, else split at its words, then its characters,
  // each counting the chip's 8 px.
  EXPECT_EQ(rows(lay_out({text("x abc", {code})}, 40.0f)), (std::vector<std::string>{"x ", "abc"}));
  EXPECT_EQ(rows(lay_out({text("abcd efgh", {sized(0, 9, 0.5f, ".VavMono")})}, 45.0f)),
            (std::vector<std::string>{"abcd ", "efgh"}));
  EXPECT_EQ(rows(lay_out({text("abcdefgh", {sized(0, 8, 0.5f, ".VavMono")})}, 30.0f)),
            (std::vector<std::string>{"ab", "cd", "efgh"}));  // the shaped rest fits after all
}

TEST_F(InlineFlowLayoutTest, TallImagesGrowTheRowAndCentreOnIt) {
  MeasureItem image{MeasureItem::Image{zoda::element::img::ImageSource("none"), {}, {}}};
  InlineFlowLayout layout = lay_out({text("a"), image, text("b")}, std::nullopt,
                                    {std::nullopt, Size<Pixels>{px(20), px(50)}, std::nullopt});
  EXPECT_EQ(layout.size, (Size<Pixels>{px(40), px(50)}));
  const auto& placed = std::get<PositionedFragment::Image>(layout.fragments.at(1).kind);
  EXPECT_EQ(placed.bounds, (zoda::Bounds<Pixels>{{px(10), px(0)}, {px(20), px(50)}}));
  // The text baseline moved from 18.5 to 31: the piece (16 up, 4 down) grows to the whole row.
  const PositionedFragment::Text& a = text_piece(layout, 0);
  EXPECT_EQ(a.origin, (zoda::Point<Pixels>{px(0), px(0)}));
  EXPECT_EQ(a.size, (Size<Pixels>{px(10), px(50)}));
  EXPECT_EQ(text_piece(layout, 1).origin.x, px(30));

  // A missing size is a programming error, wrapped or not.
  window.frame([&](Window& w, App&) {
    std::vector<MeasureItem> items{image};
    std::vector<std::optional<Size<Pixels>>> sizes(1);
    std::vector<std::optional<MeasuredInlineObject>> objects(1);
    EXPECT_FATAL((void)layout_measured_flow(items, sizes, objects, flow_style(), px(100), w),
                 "image size should be measured before wrapping");
    EXPECT_FATAL((void)layout_measured_flow(items, sizes, objects, flow_style(), std::nullopt, w),
                 "image size should be measured before layout");
  });
}

TEST_F(InlineFlowLayoutTest, ObjectsSitOnTheirBaselineAndShrinkToTheWrapWidth) {
  MeasuredInlineObject wide;
  wide.text = zoda::SharedString("w");
  wide.width = px(300);
  wide.height = px(40);
  wide.baseline = px(30);
  wide.font_size = px(20);
  MeasureItem object{MeasureItem::Object{{}, zoda::SharedString("w"), nullptr, 1}};

  InlineFlowLayout layout = lay_out({text("a"), object}, std::nullopt, {}, {std::nullopt, wide});
  const auto& placed = std::get<PositionedFragment::Object>(layout.fragments.at(1).kind);
  EXPECT_EQ(placed.origin, (zoda::Point<Pixels>{px(10), px(0)}));  // baseline 30: row ascent 30
  EXPECT_EQ(placed.line_box, (zoda::Bounds<Pixels>{{px(10), px(0)}, {px(300), px(40)}}));
  EXPECT_EQ(layout.size, (Size<Pixels>{px(310), px(40)}));

  // A text-only object 300 px wide in a 150 px flow: half its size, on a row of its own.
  InlineFlowLayout fitted = lay_out({text("a "), object}, 150.0f, {}, {std::nullopt, wide});
  EXPECT_EQ(rows(fitted), (std::vector<std::string>{"a ", "#"}));
  const auto& half = std::get<PositionedFragment::Object>(fitted.fragments.at(1).kind).object;
  EXPECT_EQ(half.width, px(150));
  EXPECT_EQ(half.height, px(20));
  EXPECT_EQ(half.baseline, px(15));
  EXPECT_EQ(half.font_size, px(10));

  window.frame([&](Window& w, App&) {
    std::vector<MeasureItem> items{object};
    std::vector<std::optional<Size<Pixels>>> sizes(1);
    std::vector<std::optional<MeasuredInlineObject>> objects(1);
    EXPECT_FATAL((void)layout_measured_flow(items, sizes, objects, flow_style(), std::nullopt, w),
                 "inline object should be measured before layout");
  });
}

TEST_F(InlineFlowLayoutTest, LineHeightSnapsToDevicePixelsHalvesTowardsZero) {
  struct Case {
    float line_height, scale, snapped;
  };
  const Case cases[] = {{25.0f, 1.0f, 25.0f}, {25.5f, 1.0f, 25.0f}, {25.6f, 1.0f, 26.0f},
                        {25.25f, 2.0f, 25.0f}, {25.3f, 2.0f, 25.5f}, {-2.5f, 1.0f, -2.0f}};
  for (const Case& c : cases) {
    zoda::TextStyle style;
    style.line_height = px(c.line_height);
    EXPECT_EQ(inline_flow_layout::snapped_line_height(style, px(16), c.scale), px(c.snapped))
        << c.line_height << " at " << c.scale;
  }
}

// ---- measurement of images and objects

TEST_F(InlineFlowLayoutTest, ImageSizesFromLengthsAndNaturalSize) {
  auto loaded = std::make_shared<const zoda::RenderImage>(zoda::RenderImage::Frames{
      zoda::ImageFrame{std::vector<uint8_t>(400 * 100 * 4, 255), 400, 100, 0, 0, {}}});
  // A source still loading: its natural size is unknown.
  zoda::element::img::ImageSource loading = zoda::element::img::ImageSource::custom(
      [](Window&, App&) -> std::optional<zoda::element::img::ImageResult> { return std::nullopt; });
  struct Case {
    const char* name;
    bool is_loaded;
    zoda::Length width, height;
    Size<Pixels> size;
  };
  const Case cases[] = {
      {"auto, not loaded: 0.75 line square", false, {}, {}, {px(18.75f), px(18.75f)}},
      {"auto, loaded: the same height at the image's ratio", true, {}, {}, {px(75), px(18.75f)}},
      {"half width, not loaded: one line high", false, zoda::Length::fraction(0.5f), {}, {px(12.5f), px(25)}},
      {"200 px of 400 × 100", true, px(200), {}, {px(200), px(50)}},
      {"height in rems, not loaded: square", false, {}, zoda::rems(2), {px(32), px(32)}},
      {"height given, loaded", true, {}, px(10), {px(40), px(10)}},
      {"both given", false, px(7), zoda::Length::fraction(2), {px(7), px(50)}},
  };
  window.frame([&](Window& w, App& app) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      zoda::element::img::ImageSource source = c.is_loaded ? zoda::element::img::ImageSource(loaded) : loading;
      // As inside the root view's layout, which a loading image asks to redraw.
      w.with_rendered_view(w.root()->entity_id(), [&](Window& in_view) {
        EXPECT_EQ(inline_flow::measure_image_size(i, source, c.width, c.height, in_view, app, px(25), px(16)), c.size)
            << c.name;
      });
    }
  });
}

TEST_F(InlineFlowLayoutTest, ObjectsMeasureTheirTextOrAUsableElement) {
  auto object = [](std::string text, InlineObjectRender render = nullptr) {
    return MeasureItem::Object{{}, zoda::SharedString(text), std::move(render), 40};
  };
  auto element_of = [](float width, float height, std::optional<float> baseline) {
    return make_shared_fn<std::optional<InlineElement>(const InlineObjectRenderContext&, Window&, App&)>(
        [=](const InlineObjectRenderContext&, Window&, App&) -> std::optional<InlineElement> {
          zoda::Div box = zoda::div();
          box.style().size.width = px(width);
          box.style().size.height = px(height);
          std::optional<Pixels> b;
          if (baseline) b = px(*baseline);
          return InlineElement{zoda::element::into_any(std::move(box)), b};
        });
  };
  struct Case {
    const char* name;
    MeasureItem::Object object;
    std::string text;
    float width, height, baseline;
    bool has_element;
  };
  // Text is 10 px a character, 20 px high in a 25 px line: baseline 16 + 2.5.
  Case cases[] = {
      {"a line feed between two letters shows as a space", object("a\nb"), "a b", 30, 25, 18.5f, false},
      {"empty text: 1 px wide, one line high", object(""), "", 1, 25, 18.5f, false},
      {"an element with its own baseline", object("x", element_of(40, 30, 10.0f)), "x", 40, 30, 10, true},
      {"an element's bottom on the descent line", object("x", element_of(40, 30, std::nullopt)), "x", 40, 30, 23.5f,
       true},
      {"an element of no width shows the text", object("xy", element_of(0, 30, std::nullopt)), "xy", 20, 25, 18.5f,
       false},
      {"a baseline below the element shows the text", object("x", element_of(40, 30, 31.0f)), "x", 10, 25, 18.5f,
       false},
      {"a negative baseline shows the text", object("x", element_of(40, 30, -1.0f)), "x", 10, 25, 18.5f, false},
  };
  in_flow_style([&](Window& w, App& app) {
    for (const Case& c : cases) {
      MeasuredInlineObject m = inline_flow::measure_object(c.object, w, app);
      EXPECT_EQ(m.text.view(), c.text) << c.name;
      EXPECT_EQ(m.width, px(c.width)) << c.name;
      EXPECT_EQ(m.height, px(c.height)) << c.name;
      EXPECT_EQ(m.baseline, px(c.baseline)) << c.name;
      EXPECT_EQ(m.font_size, px(20)) << c.name;
      EXPECT_EQ(m.element.has_value(), c.has_element) << c.name;
    }
  });
}

TEST_F(InlineFlowLayoutTest, ObjectRendererSeesItsIdStyleAndContext) {
  std::vector<zoda::ElementId> stack;
  std::optional<InlineObjectRenderContext> seen;
  zoda::TextStyle window_style;
  MeasureItem::Object object{{}, zoda::SharedString("x"), nullptr, 2};
  object.style.font_weight = zoda::FontWeight::bold();
  object.render = make_shared_fn<std::optional<InlineElement>(const InlineObjectRenderContext&, Window&, App&)>(
      [&](const InlineObjectRenderContext& cx, Window& w, App&) -> std::optional<InlineElement> {
        stack.assign(w.element_id_stack().begin(), w.element_id_stack().end());
        seen = cx;
        window_style = w.text_style();
        return std::nullopt;
      });
  in_flow_style([&](Window& w, App& app) {
    size_t depth = w.element_id_stack().size();
    (void)inline_flow::measure_object(object, w, app);
    EXPECT_EQ(w.element_id_stack().size(), depth);
  });
  ASSERT_FALSE(stack.empty());
  EXPECT_EQ(stack.back(), zoda::ElementId::named_integer("inline-object", 2));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->font_size, px(20));
  EXPECT_EQ(seen->line_height, px(25));
  EXPECT_EQ(seen->rem_size, px(16));
  EXPECT_EQ(seen->text_style.font_weight, zoda::FontWeight::bold());
  EXPECT_EQ(window_style, seen->text_style);
}

TEST_F(InlineFlowLayoutTest, ZeroWrapWidthScalesTextObjectsAwayButNotElements) {
  std::vector<InlineFlowItem> items;
  items.push_back({InlineFlowItem::Object{{}, zoda::SharedString("abc"), {}, {}, nullptr, {}, 1}});
  InlineFlowItem with_element{InlineFlowItem::Object{{}, zoda::SharedString("x"), {}, {}, nullptr, {}, 2}};
  std::get<InlineFlowItem::Object>(with_element.kind).render =
      make_shared_fn<std::optional<InlineElement>(const InlineObjectRenderContext&, Window&, App&)>(
          [](const InlineObjectRenderContext&, Window&, App&) -> std::optional<InlineElement> {
            zoda::Div box = zoda::div();
            box.style().size.width = px(40);
            box.style().size.height = px(30);
            return InlineElement{zoda::element::into_any(std::move(box)), std::nullopt};
          });
  items.push_back(std::move(with_element));
  in_flow_style([&](Window& w, App& app) {
    MeasuredFlow flow = inline_flow::measure_flow(items, w, app);
    EXPECT_EQ(inline_flow::intrinsic_width(items, w, app), px(70));
    InlineFlowLayout layout =
        layout_measured_flow(flow.items, flow.image_sizes, flow.objects, w.text_style(), px(0), w);
    ASSERT_EQ(layout.fragments.size(), 2u);
    const auto& text_only = std::get<PositionedFragment::Object>(layout.fragments[0].kind).object;
    EXPECT_EQ(text_only.width, px(0));
    EXPECT_EQ(text_only.height, px(0));
    EXPECT_EQ(text_only.font_size, px(0));
    EXPECT_EQ(std::get<PositionedFragment::Object>(layout.fragments[1].kind).object.width, px(40));
  });
}

TEST(SliceRanges, CutsToTheWindowAndShiftsDown) {
  using Pairs = std::vector<std::pair<IndexRange, char>>;
  const Pairs ranges{{{2, 8}, 'x'}, {{10, 12}, 'y'}};
  EXPECT_EQ(inline_flow::slice_ranges(ranges, 5, 11), (Pairs{{{0, 3}, 'x'}, {{5, 6}, 'y'}}));
  EXPECT_EQ(inline_flow::slice_ranges(ranges, 20, 30), Pairs{});
  EXPECT_EQ(inline_flow::slice_ranges(ranges, 8, 10), Pairs{});  // touching is no overlap
}

}  // namespace inline_flow_layout_test
