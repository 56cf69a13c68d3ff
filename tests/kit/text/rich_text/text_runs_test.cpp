// Runs, relative sizes, glyph and line boxes, the character selection test and multi-click
// selection, on the test platform's text system (every ASCII character 10 px wide at 20 px).
#include "kit/base/text/text_runs.h"

#include <gtest/gtest.h>

#include "zoda/elements/text_layout.h"
#include "zoda/text_system/text_system.h"
#include "zoda_test/text_system.h"

namespace text_runs_test {

using namespace dedo_rive::text::inline_text;
using zoda::Hsla;
using WindowPoint = zoda::Point<zoda::Pixels>;
using zoda::px;
using zoda::style::TextAlign;

// An empty `size` leaves the highlight without one, so the same helper serves tests that look only
// at ranges and tests that look at relative sizes.
HighlightRange sized(size_t start, size_t end, std::optional<float> size) {
  InlineHighlight h;
  h.size = size;
  return {IndexRange{start, end}, h};
}

std::vector<size_t> run_lengths(const std::vector<zoda::style::TextRun>& runs) {
  std::vector<size_t> out;
  for (const auto& run : runs) out.push_back(run.len);
  return out;
}

TEST(InlineTextRuns, GapsTakeTheBaseStyleAndHighlightsApplyOverIt) {
  zoda::TextStyle base;
  base.color = Hsla{0, 0, 0, 1};
  struct Case {
    const char* name;
    size_t len;
    std::vector<HighlightRange> highlights;
    std::vector<size_t> lengths;
  };
  // Gaps and highlights alternate from 0 to the text's length: over 10 bytes, {2, 4} and {6, 7}
  // leave gaps 0–2, 4–6 and 7–10, hence 2, 2, 2, 1, 3. The reversed {3, 1} has length 0 instead of
  // a wrapped `size_t`, and the gap after it starts at its end, so 4 - 1 gives the final 3.
  const Case cases[] = {
      {"no highlights", 7, {}, {7}},
      {"empty text", 0, {}, {}},
      {"gaps before, between and after", 10, {sized(2, 4, {}), sized(6, 7, {})}, {2, 2, 2, 1, 3}},
      {"a reversed highlight gives an empty run", 4, {sized(3, 1, {})}, {3, 0, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_lengths(text_runs(c.len, base, c.highlights)), c.lengths) << c.name;
  }

  InlineHighlight h;
  h.style.font_weight = zoda::FontWeight::bold();
  h.style.fade_out = 1.0f;
  h.style.background_color = Hsla{0.3f, 1, 0.5f, 1};
  h.font_family = zoda::SharedString("Mono");
  // The highlight over 1–3 splits five bytes into runs of 1, 2 and 2, so `runs[1]` is the
  // highlighted one.
  std::vector<zoda::style::TextRun> runs = text_runs(5, base, {{IndexRange{1, 3}, h}});
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], base.to_run(1));
  EXPECT_EQ(runs[1].font.weight, zoda::FontWeight::bold());
  EXPECT_EQ(runs[1].font.family, zoda::SharedString("Mono"));
  EXPECT_EQ(runs[1].color.a, 0.0f);  // fully faded
  // Fading takes the alpha of the text colour to 0 but leaves the background as the highlight gave
  // it.
  EXPECT_EQ(runs[1].background_color, h.style.background_color);

  InlineHighlight tinted;
  // An alpha of one half tells blending from replacing: the expected colour mixes the tint into
  // the base, where an opaque tint could not show the difference.
  tinted.style.color = Hsla{0, 0, 1, 0.5f};
  EXPECT_EQ(text_runs(2, base, {{IndexRange{0, 2}, tinted}})[0].color, base.color.blend(*tinted.style.color));
}

TEST(TextSizeRanges, CoverTheTextAndMergeEqualNeighbours) {
  using Ranges = std::vector<std::pair<IndexRange, float>>;
  // Empty text gives no range at all, not one empty range, while text without highlights gives a
  // single range of size 1.
  EXPECT_EQ(text_size_ranges(0, {}), Ranges{});
  EXPECT_EQ(text_size_ranges(6, {}), (Ranges{{{0, 6}, 1.0f}}));
  // The two highlights meet at 4 with the same size and become one range, 2–6. The gaps on either
  // side have size 1 and stay apart from it.
  EXPECT_EQ(text_size_ranges(10, {sized(2, 4, 2.0f), sized(4, 6, 2.0f)}),
            (Ranges{{{0, 2}, 1.0f}, {{2, 6}, 2.0f}, {{6, 10}, 1.0f}}));
  // A highlight without a size merges with the plain gap before it; an empty one adds nothing.
  EXPECT_EQ(text_size_ranges(8, {sized(2, 5, {}), sized(5, 5, 3.0f), sized(5, 8, 0.5f)}),
            (Ranges{{{0, 5}, 1.0f}, {{5, 8}, 0.5f}}));
}

struct LaidOutInline : ::testing::Test {
  std::shared_ptr<zoda_test::text_system::TestTextSystem> platform =
      std::make_shared<zoda_test::text_system::TestTextSystem>();
  // Built from `platform`, so it must stay declared after it: members are initialised in the order
  // of their declaration.
  zoda::WindowTextSystem texts{zoda::TextSystem::create(platform)};
  zoda::element::TextLayout layout;

  // Lays `text` out at 20 px with 25 px lines, wrapped at `width`, at the window origin.
  void lay_out(const std::string& text, std::optional<float> width) {
    layout = zoda::element::TextLayout();  // a layout reuses its size while the width holds
    zoda::element::TextMeasureInput in;
    zoda::TextStyle style;
    style.font_size = px(20);
    // One run spans the whole text. Its length is in bytes, which equals the character count for
    // the ASCII texts used here.
    in.runs = {style.to_run(text.size())};
    in.style = style;
    in.text = zoda::SharedString(text);
    in.font_size = px(20);
    in.line_height = px(25);
    using Space = zoda::layout_engine::AvailableSpace;
    // Without a width nothing wraps, and rows then come from newlines alone.
    Space available = width ? Space::definite(px(*width)) : Space::max_content();
    zoda::Size<zoda::Pixels> size =
        layout.measure(in, {std::nullopt, std::nullopt}, {available, Space::max_content()}, texts);
    // Must follow `measure`, whose size becomes the bounds here. The tests below read boxes and
    // `bounds()` from the layout after this step.
    layout.prepaint({{px(0), px(0)}, size}, in.text);
  }
};

TEST_F(LaidOutInline, GlyphBoxesFollowWrapsAlignmentAndLogicalLines) {
  lay_out("ab cd", 30.0f);  // "ab " and "cd"
  std::vector<GlyphBox> left = glyph_boxes(TextAlign::Left, px(30), layout);
  ASSERT_EQ(left.size(), 5u);
  EXPECT_EQ(left[0], (GlyphBox{0, 1, 0, px(0), px(10)}));
  // The space before the wrap keeps its own 10 px box, so the first row is a full 30 px wide and
  // has no slack to align.
  EXPECT_EQ(left[2], (GlyphBox{2, 3, 0, px(20), px(30)}));
  EXPECT_EQ(left[3], (GlyphBox{3, 4, 1, px(0), px(10)}));
  EXPECT_EQ(left[4], (GlyphBox{4, 5, 1, px(10), px(20)}));

  // A range over the wrap gives one box per visual line.
  EXPECT_EQ(range_boxes(left, 1, 4), (std::vector<LineBox>{{0, px(10), px(30)}, {1, px(0), px(10)}}));
  // An empty range at the end of the text touches no glyph and gives no box, not one of zero
  // width.
  EXPECT_TRUE(range_boxes(left, 5, 5).empty());

  // The second row is 10 px short of the width: right alignment shifts it by 10, centring by 5.
  std::vector<GlyphBox> right = glyph_boxes(TextAlign::Right, px(30), layout);
  EXPECT_EQ(right[0].left, px(0));
  // The row "cd" is 20 px wide, so 30 - 20 leaves 10 px in front of it. Centring, checked next,
  // puts half of that there.
  EXPECT_EQ(right[3].left, px(10));
  EXPECT_EQ(glyph_boxes(TextAlign::Center, px(30), layout)[3].left, px(5));

  // Later logical lines count the newline and continue the visual line numbers.
  lay_out("ab\ncd", std::nullopt);
  std::vector<GlyphBox> lines = glyph_boxes(TextAlign::Left, px(100), layout);
  // Five bytes give four boxes: the newline at index 2 has none, yet it is counted, so "c" starts
  // at 3.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], (GlyphBox{1, 2, 0, px(10), px(20)}));
  EXPECT_EQ(lines[2], (GlyphBox{3, 4, 1, px(0), px(10)}));
}

TEST(PointInTextSelection, ByRowAndCharacterCentre) {
  // A 10 px character at x 20 (centre 25) in the row from y 100 to 120.
  struct Case {
    const char* name;
    WindowPoint anchor;
    WindowPoint focus;
    bool selected;
  };
  auto at = [](float x, float y) { return WindowPoint{px(x), px(y)}; };
  // The end with the smaller y is the upper one, whichever was the anchor. An upper end in the row
  // selects the character if it lies before the centre at 25, a lower end if it lies after it.
  // With both in the row the centre must lie between them, and an end exactly on 25 still counts.
  // The row's bottom, y 120, no longer belongs to the row.
  const Case cases[] = {
      {"both in the row around the centre", at(22, 105), at(28, 110), true},
      {"both in the row, reversed", at(30, 110), at(25, 105), true},
      {"both in the row past the centre", at(26, 105), at(40, 110), false},
      {"from above to below", at(0, 50), at(0, 200), true},
      {"from below to above", at(0, 200), at(0, 50), true},
      {"upper in the row, before the centre", at(24, 110), at(0, 200), true},
      {"upper in the row, after the centre", at(26, 110), at(0, 200), false},
      {"lower in the row, after the centre", at(0, 50), at(26, 110), true},
      {"lower in the row, before the centre", at(0, 50), at(24, 110), false},
      {"both above", at(0, 10), at(0, 99), false},
      {"upper at the row bottom", at(0, 120), at(0, 200), false},
      {"one height: the focus is upper", at(10, 130), at(40, 130), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(point_in_text_selection(px(20), px(100), px(10), c.anchor, c.focus, px(20)), c.selected) << c.name;
  }
}

TEST_F(LaidOutInline, MultiClickGivesTheWordOrTheWholeText) {
  lay_out("hello world", std::nullopt);
  zoda::Bounds<zoda::Pixels> bounds = layout.bounds();
  // "hello " takes 60 px, so x 75 falls on the "o" at index 7, inside the word that spans bytes 6
  // to 11.
  WindowPoint on_world{px(75), px(10)};
  EXPECT_EQ(selection_for_multi_click("hello world", layout, bounds, 0, on_world), (IndexRange{6, 11}));
  EXPECT_EQ(selection_for_multi_click("hello world", layout, bounds, 2, on_world), (IndexRange{0, 11}));
  // The single line is 25 px high, so y 40 misses the text although x is over a word.
  EXPECT_EQ(selection_for_multi_click("hello world", layout, bounds, 0, {px(75), px(40)}), std::nullopt);
  // The right edge itself, x 110, is outside: the bounds are half open.
  WindowPoint right_edge{bounds.origin.x + bounds.size.width, px(10)};
  EXPECT_EQ(selection_for_multi_click("hello world", layout, bounds, 0, right_edge), std::nullopt);

  lay_out("", std::nullopt);
  // These bounds are made by hand so that the point lies inside them. The missing result then
  // comes from the empty text and not from a click beside it.
  zoda::Bounds<zoda::Pixels> empty{{px(0), px(0)}, {px(50), px(25)}};
  EXPECT_EQ(selection_for_multi_click("", layout, empty, 2, {px(0), px(5)}), std::nullopt);
}

}  // namespace text_runs_test
