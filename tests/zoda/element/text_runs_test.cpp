// The runs a text element hands the text system: checked against the text, made from highlights,
// with family overrides on whole runs only; and the snapped line height.
#include "zoda/elements/text_runs.h"

#include <gtest/gtest.h>

#include "zoda/base/color.h"
#include "zoda_test/expect_fatal.h"

namespace {

using namespace zoda;
using namespace zoda::element::text_runs;

TextRun run_of(size_t len, const char* family = "Sans") {
  TextRun r;
  r.len = len;
  r.font = font(SharedString(family));
  return r;
}

TEST(TextRuns, RunsMustEndOnCharacterBoundariesAndCoverTheText) {
  const std::string text = "ab\xC3\xA9" "cd";  // "abécd": é is two bytes at 2..4
  struct Case {
    std::vector<size_t> lens;
    bool fits;
  };
  const Case cases[] = {
      {{6}, true},
      {{2, 2, 2}, true},
      {{0, 2, 0, 4, 0}, true},  // empty runs anywhere
      {{5}, false},             // one byte short
      {{3, 3}, false},          // ends inside é
      {{4, 3}, false},          // past the end
      {{}, false},
  };
  for (const Case& c : cases) {
    std::vector<TextRun> runs;
    for (size_t len : c.lens) runs.push_back(run_of(len));
    EXPECT_EQ(runs_fit_text(text, runs), c.fits) << ::testing::PrintToString(c.lens);
  }
  EXPECT_TRUE(runs_fit_text("", {}));
  std::vector<TextRun> short_runs{run_of(5)};
  EXPECT_FATAL(check_runs(text, short_runs), "invalid text run");
}

TEST(TextRuns, HighlightsBecomeRunsBetweenDefaultOnes) {
  TextStyle base;
  base.color = color::black();
  Hsla red = color::rgb(0xff0000).to_hsla();
  HighlightStyle in_red;
  in_red.color = red;
  HighlightStyle in_bold;
  in_bold.font_weight = FontWeight::bold();
  std::vector<Highlight> highlights{{{0, 3}, in_red}, {{5, 7}, in_bold}};

  std::vector<TextRun> runs = runs_from_highlights(10, base, highlights);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].len, 3u);
  EXPECT_EQ(runs[0].color, base.color.blend(red));
  EXPECT_EQ(runs[1], base.to_run(2));
  EXPECT_EQ(runs[2].len, 2u);
  EXPECT_EQ(runs[2].font.weight, FontWeight::bold());
  EXPECT_EQ(runs[2].color, base.color);
  EXPECT_EQ(runs[3], base.to_run(3));

  // A range that ends before it starts gives an empty run; the cursor still moves to its end.
  std::vector<Highlight> backwards{{{4, 2}, in_bold}};
  runs = runs_from_highlights(6, base, backwards);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].len, 4u);
  EXPECT_EQ(runs[1].len, 0u);
  EXPECT_EQ(runs[2].len, 4u);
}

TEST(TextRuns, HighlightFieldsAreLaidOverTheDefault) {
  TextStyle base;
  base.color = Hsla{0, 0, 0, 1};
  HighlightStyle h;
  h.fade_out = 1.5f;  // clamped to 1
  h.font_style = FontStyle::Italic;
  h.background_color = color::rgb(0x00ff00).to_hsla();
  TextStyle out = highlighted(base, h);
  EXPECT_EQ(out.color.a, 0.0f);
  EXPECT_EQ(out.font_style, FontStyle::Italic);
  EXPECT_EQ(out.background_color, h.background_color);
  EXPECT_EQ(out.font_weight, base.font_weight);

  h = {};
  h.fade_out = 0.25f;
  EXPECT_FLOAT_EQ(highlighted(base, h).color.a, 0.75f);
}

TEST(TextRuns, FamilyOverridesApplyOnlyToRunsTheyCoverWhole) {
  std::vector<TextRun> runs{run_of(4), run_of(3), run_of(3)};
  std::vector<FontFamilyOverride> overrides{{{2, 8}, SharedString("Mono")}};
  apply_font_family_overrides(runs, overrides);
  EXPECT_EQ(runs[0].font.family, SharedString("Sans"));
  EXPECT_EQ(runs[1].font.family, SharedString("Mono"));
  EXPECT_EQ(runs[2].font.family, SharedString("Sans"));

  // Overrides ending at or before a run are passed by; only the next one is considered.
  runs = {run_of(2), run_of(2), run_of(2)};
  overrides = {{{0, 2}, SharedString("A")}, {{2, 3}, SharedString("B")}, {{4, 6}, SharedString("C")}};
  apply_font_family_overrides(runs, overrides);
  EXPECT_EQ(runs[0].font.family, SharedString("A"));
  EXPECT_EQ(runs[1].font.family, SharedString("Sans"));  // B covers it only partly
  EXPECT_EQ(runs[2].font.family, SharedString("C"));     // B ends before it and is passed by
}

TEST(TextRuns, LineHeightSnapsToDevicePixelsWithHalvesTowardZero) {
  struct Case {
    float height, scale, snapped;
  };
  const Case cases[] = {
      {1.625f, 2, 1.5f},  // 3.25 → 3
      {1.25f, 2, 1.0f},   // 2.5 → 2
      {1.75f, 2, 1.5f},   // 3.5 → 3
      {-1.25f, 2, -1.0f},
      {20.0f, 1, 20.0f},
      {22.66f, 1.5f, 22.666666f},  // 33.99 → 34
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(snap_line_height(px(c.height), c.scale).value, c.snapped) << c.height << " at " << c.scale;
  }
}

}  // namespace
