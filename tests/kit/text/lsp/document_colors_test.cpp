/*
 * Checks the steps that turn a colour service's answer into painted swatches: RGBA becomes HSLA,
 * the converted list replaces the stored one, and the stored list is cut into byte ranges over a
 * rope. The functions are called directly with plain values, so no editor or clock takes part. The
 * store tests read the returned bool as "the list changed" and keep one vector across calls, so
 * their calls depend on order. The segment test builds its colours with the conversion that the
 * first test checks.
 */
#include "kit/base/input/editor/lsp/document_colors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "kit/base/input/base/rope.h"

namespace {

using dedo_rive::input::BackgroundSegment;
using dedo_rive::input::convert_document_colors;
using dedo_rive::input::document_color_segments;
using dedo_rive::input::document_color_to_hsla;
using dedo_rive::input::DocumentColor;
using dedo_rive::input::kMaxDocumentColors;
using dedo_rive::input::Rope;
using dedo_rive::input::store_document_colors;
using dedo_rive::input::lsp::Color;
using dedo_rive::input::lsp::ColorInformation;
using dedo_rive::input::lsp::Range;

TEST(DocumentColorToHsla, ConversionTable) {
  struct Case {
    const char* name;
    Color rgba;
    float h, s, l, a;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Hue is a fraction of a full turn. For magenta, (g - b) / (max - min) is -1, a sixth of which
  // is -1/6, and adding one turn gives 5/6. For the light row, max 1 and min 0.5 give l = 0.75 and
  // s = 0.5 / (2 - 1.5) = 1. In the last row 2, -1 and NaN become 1, 0 and 0, which is plain red.
  const std::vector<Case> cases = {
      {"red", {1, 0, 0, 1}, 0, 1, 0.5f, 1},
      {"green", {0, 1, 0, 1}, 1.0f / 3, 1, 0.5f, 1},
      {"blue", {0, 0, 1, 1}, 2.0f / 3, 1, 0.5f, 1},
      {"magenta: a negative hue wraps", {1, 0, 1, 1}, 5.0f / 6, 1, 0.5f, 1},
      {"white", {1, 1, 1, 1}, 0, 0, 1, 1},
      {"black", {0, 0, 0, 1}, 0, 0, 0, 1},
      {"grey", {0.5f, 0.5f, 0.5f, 1}, 0, 0, 0.5f, 1},
      {"light: saturation over 2 - 2l", {1, 0.5f, 0.5f, 0.25f}, 0, 1, 0.75f, 0.25f},
      {"dark: saturation over 2l", {0.5f, 0, 0, 0.5f}, 0, 1, 0.25f, 0.5f},
      {"out of range and not a number come into 0 to 1", {2, -1, nan, 7}, 0, 1, 0.5f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zoda::Hsla got = document_color_to_hsla(c.rgba);
    EXPECT_FLOAT_EQ(got.h, c.h);
    EXPECT_FLOAT_EQ(got.s, c.s);
    EXPECT_FLOAT_EQ(got.l, c.l);
    EXPECT_FLOAT_EQ(got.a, c.a);
  }
}

ColorInformation info(uint32_t line, uint32_t start, uint32_t end, Color color = {1, 0, 0, 1}) {
  return ColorInformation{Range{{line, start}, {line, end}}, color};
}

TEST(StoreDocumentColors, TooManyEntriesLeaveThePreviousList) {
  std::vector<DocumentColor> stored;
  std::vector<ColorInformation> answer(kMaxDocumentColors, info(0, 0, 7));
  EXPECT_TRUE(store_document_colors(stored, answer));
  EXPECT_EQ(stored.size(), 10'000u);

  // One entry over the limit refuses the whole answer; it is not cut down to the first 10,000.
  answer.push_back(info(1, 0, 7));
  EXPECT_FALSE(convert_document_colors(answer).has_value());
  EXPECT_FALSE(store_document_colors(stored, answer));
  EXPECT_EQ(stored.size(), 10'000u);
}

TEST(StoreDocumentColors, SortedByStartAndEqualListsChangeNothing) {
  std::vector<DocumentColor> stored;
  const Color green{0, 1, 0, 1};
  std::vector<ColorInformation> answer = {info(2, 0, 7), info(0, 9, 16, green), info(0, 2, 9), info(0, 9, 12)};
  EXPECT_TRUE(store_document_colors(stored, answer));
  std::vector<Range> ranges;
  for (const DocumentColor& c : stored) ranges.push_back(c.range);
  // Stable: of the two starting at (0, 9) the green one came first.
  EXPECT_EQ(ranges, (std::vector<Range>{info(0, 2, 9).range, info(0, 9, 16).range, info(0, 9, 12).range,
                                        info(2, 0, 7).range}));
  EXPECT_FLOAT_EQ(stored[1].color.h, 1.0f / 3);

  // The answer is still in its unsorted order here, so the comparison has to be made on the sorted
  // list.
  EXPECT_FALSE(store_document_colors(stored, answer));
  // Entry 1 is the green one; a change of alpha alone, with the same ranges, counts as a different
  // list.
  answer[1].color.alpha = 0.5f;
  EXPECT_TRUE(store_document_colors(stored, answer));
  EXPECT_TRUE(store_document_colors(stored, {}));
  EXPECT_TRUE(stored.empty());
}

TEST(DocumentColorSegments, SwatchesAsDisjointByteRanges) {
  // Line 0 "a #ff0000 é #00ff00" (é is two bytes), line 1 "#0000ff".
  Rope rope("a #ff0000 é #00ff00\n#0000ff");
  const zoda::Hsla red = document_color_to_hsla({1, 0, 0, 1});
  const zoda::Hsla green = document_color_to_hsla({0, 1, 0, 1});
  const zoda::Hsla blue = document_color_to_hsla({0, 0, 1, 1});
  std::vector<DocumentColor> colors = {
      {info(0, 2, 9).range, red},   {info(0, 4, 6).range, blue},   {info(0, 10, 10).range, blue},
      {info(0, 12, 19).range, green}, {info(1, 0, 7).range, blue}, {info(1, 5, 90).range, red},
  };
  struct Case {
    const char* name;
    zoda::IndexRange range;
    std::vector<BackgroundSegment> expected;
  };
  const std::vector<Case> cases = {
      {"the whole text: overlapping and empty swatches are left out",
       {0, rope.len()},
       {{{2, 9}, red}, {{13, 20}, green}, {{21, 28}, blue}}},
      {"the second line", {21, 28}, {{{21, 28}, blue}}},
      {"a range inside a swatch", {4, 5}, {{{2, 9}, red}}},
      {"between swatches", {9, 13}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(document_color_segments(rope, colors, c.range), c.expected);
  }
}

}  // namespace
