// Layers of inline formatting merged into segments, and fades layered over them.
#include "kit/base/text/highlights.h"

#include <gtest/gtest.h>

namespace highlights_test {

using namespace dedo_rive::text::inline_text;
using zoda::FontWeight;
using zoda::Hsla;

// The bounds are taken as given, so tests can build empty or reversed ranges as input. A field
// left at nullopt stays unset, which lets a lower layer's value show through when layers merge.
HighlightRange layer(size_t start, size_t end, std::optional<float> size = std::nullopt,
                     std::optional<FontWeight> weight = std::nullopt) {
  InlineHighlight h;
  h.size = size;
  h.style.font_weight = weight;
  return {IndexRange{start, end}, h};
}

// Drops the styles, leaving only where the segments were cut, in the order they came.
std::vector<IndexRange> ranges(const std::vector<HighlightRange>& list) {
  std::vector<IndexRange> out;
  for (const auto& entry : list) out.push_back(entry.first);
  return out;
}

TEST(CombineHighlights, SegmentsCoverExactlyTheLayeredBytes) {
  struct Case {
    const char* name;
    std::vector<HighlightRange> first;
    std::vector<HighlightRange> second;
    std::vector<IndexRange> expected;
  };
  // Segments are cut at every start and end: 0-10 with 3-6 inside has the bounds 0, 3, 6 and 10,
  // hence three segments. Where one layer ends and the next starts at 5, no empty 5-5 segment may
  // appear.
  const Case cases[] = {
      {"nothing", {}, {}, {}},
      {"only empty and reversed ranges", {layer(3, 3)}, {layer(5, 2)}, {}},
      {"touching layers leave no gap segment", {layer(0, 5)}, {layer(5, 10)}, {{0, 5}, {5, 10}}},
      {"an inner layer splits the outer", {layer(0, 10)}, {layer(3, 6)}, {{0, 3}, {3, 6}, {6, 10}}},
      {"uncovered bytes give no segment", {layer(0, 2), layer(5, 7)}, {}, {{0, 2}, {5, 7}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ranges(combine_highlights(c.first, c.second)), c.expected) << c.name;
  }
}

TEST(CombineHighlights, TheLaterLayerWinsEveryReplacingField) {
  HighlightRange outer = layer(0, 10, 1.5f, FontWeight::bold());
  // Only the outer layer names a family, so the middle segment shows whether an unset field keeps
  // the value beneath it.
  outer.second.font_family = zoda::SharedString("Outer");
  outer.second.style.color = Hsla{0, 0, 0, 1};
  HighlightRange inner = layer(3, 6, 2.0f, FontWeight{300});
  inner.second.style.color = Hsla{0, 0, 1, 1};

  std::vector<HighlightRange> out = combine_highlights({outer}, {inner});
  ASSERT_EQ(out.size(), 3u);
  // Outside 3-6 the outer highlight must come back whole. The third segment checks that nothing of
  // the inner layer stays behind once it has ended.
  EXPECT_EQ(out[0].second, outer.second);
  const InlineHighlight& middle = out[1].second;
  EXPECT_EQ(middle.size, 2.0f);
  EXPECT_EQ(middle.style.font_weight, FontWeight{300});
  EXPECT_EQ(middle.font_family, zoda::SharedString("Outer"));  // the inner layer has none
  EXPECT_EQ(middle.style.color, (Hsla{0, 0, 1, 1}));           // opaque colour blended over
  EXPECT_EQ(out[2].second, outer.second);
}

TEST(CombineHighlights, ManyEventsStillGiveOrderedDisjointSegments) {
  // Fifteen layers of three bytes each, every one starting where an earlier one ends: thirty
  // events, sorted without the small-list path. Each byte's segment takes the size of the layer
  // that started last over it.
  std::vector<HighlightRange> first;
  // The size holds the layer's index, so each segment tells which layer won it.
  for (size_t i = 0; i < 15; ++i) first.push_back(layer(i, i + 3, static_cast<float>(i)));
  std::vector<HighlightRange> out = combine_highlights(first, {});
  // The last layer covers 14-17, so the bounds run from 0 to 17 and give 17 one-byte segments.
  ASSERT_EQ(out.size(), 17u);
  for (size_t k = 0; k < out.size(); ++k) {
    EXPECT_EQ(out[k].first, (IndexRange{k, k + 1}));
    // Byte 5 lies under layers 3, 4 and 5, and 5 started last. No layer starts at 15 or 16, so
    // layer 14 still wins there, hence the cap.
    EXPECT_EQ(out[k].second.size, static_cast<float>(std::min<size_t>(k, 14))) << k;
  }
}

TEST(FadeHighlights, FadesComposeOverHighlightsAndFadeTheirDecorations) {
  HighlightRange marked = layer(0, 4);
  marked.second.style.background_color = Hsla{0.5f, 1, 0.5f, 1};
  marked.second.style.underline = zoda::style::UnderlineStyle{zoda::px(1), Hsla{0, 0, 0, 1}, false};
  marked.second.style.strikethrough = zoda::style::StrikethroughStyle{zoda::px(1), Hsla{0, 0, 0, 0.5f}};

  // The fade reaches past the highlight, so it is cut at 4: the first part carries both, the
  // second only the fade.
  std::vector<HighlightRange> out = fade_highlights({marked}, {{IndexRange{0, 8}, 0.5f}});
  ASSERT_EQ(ranges(out), (std::vector<IndexRange>{{0, 4}, {4, 8}}));
  const zoda::HighlightStyle& faded = out[0].second.style;
  EXPECT_EQ(faded.fade_out, 0.5f);
  // Each alpha is multiplied by what the fade leaves, 1 - 0.5: the opaque colours drop to 0.5 and
  // the half-transparent strikethrough to 0.25.
  EXPECT_FLOAT_EQ(faded.background_color->a, 0.5f);
  EXPECT_FLOAT_EQ(faded.underline->color->a, 0.5f);
  EXPECT_FLOAT_EQ(faded.strikethrough->color->a, 0.25f);
  // Over unhighlighted text only the fade-out is there.
  InlineHighlight only_fade;
  only_fade.style.fade_out = 0.5f;
  EXPECT_EQ(out[1].second, only_fade);

  // A fade over a stretch that already fades composes with it.
  HighlightRange fading = layer(0, 2);
  fading.second.style.fade_out = 0.5f;
  // The remaining opacities multiply: 0.5 * 0.5 leaves 0.25, so the fade-out is 0.75 and not the
  // sum, 1.
  EXPECT_FLOAT_EQ(*fade_highlights({fading}, {{IndexRange{0, 2}, 0.5f}})[0].second.style.fade_out, 0.75f);
}

// With no fades the input comes back as it is, its order and its empty and reversed ranges
// included, whereas combine_highlights gives no segments for such ranges.
TEST(FadeHighlights, NoFadesLeaveTheListUntouched) {
  std::vector<HighlightRange> list = {layer(4, 4), layer(0, 3, 2.0f), layer(9, 1)};
  EXPECT_EQ(fade_highlights(list, {}), list);
  EXPECT_TRUE(fade_highlights({}, {}).empty());
}

}  // namespace highlights_test
