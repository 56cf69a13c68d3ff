/*
 * Tests the functions that cut, split, clip and layer text runs and style ranges for the input
 * editor. Helpers at the top number the source runs by hue, so a result can be reduced to pairs
 * that show both where a cut fell and which run a piece came from. The table-driven tests feed
 * such lists through one function per test and name the case in the failure trace. The last two
 * tests build style layers instead: first decorations alone over a window, then the full
 * composition of sources, varied by copying one filled set of inputs. Offsets count bytes and
 * ranges are half-open.
 */
#include "kit/base/input/editor/text_runs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using dedo_rive::input::BackgroundSegment;
using dedo_rive::input::DecorationCollection;
using dedo_rive::input::DecorationCollections;
using dedo_rive::input::StyledRange;
using dedo_rive::input::TextDecoration;
using dedo_rive::input::VisibleStyleSources;
using zoda::Hsla;
using zoda::IndexRange;
using zoda::TextRun;
using zoda::UnderlineStyle;
using zoda::style::HighlightStyle;

// Runs told apart by the hue of their colour: run k of a list has hue k / 10.
std::vector<TextRun> runs(std::vector<size_t> lengths) {
  std::vector<TextRun> out;
  for (size_t k = 0; k < lengths.size(); ++k) {
    TextRun r;
    r.len = lengths[k];
    // Saturation 0.5 matters beyond the hue: the swatch test tells a run's own colour from forced
    // black or white, which have saturation 0, by this value.
    r.color = zoda::hsla(float(k) / 10.0f, 0.5f, 0.5f, 1.0f);
    // The same background for the whole list, so a test may compare any resulting run with in[0].
    r.background_color = zoda::hsla(0.3f, 0.3f, 0.3f, 1.0f);
    out.push_back(r);
  }
  return out;
}

// (length, the source run's number) of every run.
using Piece = std::pair<size_t, int>;
std::vector<Piece> pieces(std::span<const TextRun> list) {
  std::vector<Piece> out;
  // Adding 0.5 before the cast rounds to the nearest number. Hue 0.3 times 10 may come out just
  // below 3 in float, and a bare cast would then give run 2.
  for (const TextRun& r : list) out.push_back({r.len, int(r.color.h * 10.0f + 0.5f)});
  return out;
}

HighlightStyle colored(float hue) {
  HighlightStyle s;
  s.color = zoda::hsla(hue, 1.0f, 0.5f, 1.0f);
  return s;
}

HighlightStyle with_background(float hue) {
  HighlightStyle s;
  s.background_color = zoda::hsla(hue, 1.0f, 0.5f, 1.0f);
  return s;
}

// Drops the styles and keeps the order of the list, so a test can check positions apart from
// styling.
std::vector<IndexRange> ranges_of(const std::vector<StyledRange>& list) {
  std::vector<IndexRange> out;
  for (const StyledRange& s : list) out.push_back({s.first.start, s.first.end});
  return out;
}

// The window is the range shifted by base, in bytes from the start of the first run. With lengths
// 3, 0, 4, base 2 and range 0..3 it is 2..5: one byte is left of run 0 (0..3), and two bytes come
// from run 2 (3..7). A window that is empty, reversed or beyond the runs gives an empty list.
TEST(TextRuns, RunsForRangeCutsToTheWindow) {
  struct Case {
    const char* name;
    std::vector<size_t> lengths;
    size_t base;
    IndexRange range;
    std::vector<Piece> expected;
  };
  const Case cases[] = {
      {"an empty run is dropped", {3, 0, 4}, 2, {0, 3}, {{1, 0}, {2, 2}}},
      {"beyond every run", {3, 0, 4}, 7, {0, 5}, {}},
      {"the whole list", {3, 4}, 0, {0, 7}, {{3, 0}, {4, 1}}},
      {"inside one run", {10}, 3, {1, 4}, {{3, 0}}},
      {"past the end is cut at the end", {3, 4}, 5, {0, 9}, {{2, 1}}},
      {"an empty window", {3, 4}, 1, {2, 2}, {}},
      {"a reversed window", {10}, 0, {5, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TextRun> in = runs(c.lengths);
    std::vector<TextRun> out = dedo_rive::input::runs_for_range(in, c.base, c.range);
    EXPECT_EQ(pieces(out), c.expected);
    // A cut run keeps everything but its length.
    for (const TextRun& r : out) EXPECT_EQ(r.background_color, in[0].background_color);
  }
}

// A line feed uses up a byte of its run but belongs to no line. In "ab\ncd" with lengths 4 and 1,
// run 0 covers "ab", the feed and "c", so the second line starts with one byte of run 0 followed
// by one of run 1. A run that holds only the feed's byte on one side leaves no empty piece there.
TEST(TextRuns, PlaceholderLinesSplitAtLineFeeds) {
  using Line = std::pair<std::string, std::vector<Piece>>;  // the line's text and runs
  struct Case {
    const char* name;
    std::string placeholder;
    std::vector<size_t> lengths;
    std::vector<Line> expected;
  };
  const Case cases[] = {
      {"a trailing line feed gives an empty line", "Type here\n", {10}, {{"Type here", {{9, 0}}}, {"", {}}}},
      {"runs follow the lines", "ab\ncd", {2, 3}, {{"ab", {{2, 0}}}, {"cd", {{2, 1}}}}},
      {"a run across the feed", "ab\ncd", {4, 1}, {{"ab", {{2, 0}}}, {"cd", {{1, 0}, {1, 1}}}}},
      {"an empty text is one empty line", "", {}, {{"", {}}}},
      {"carriage returns stay", "a\r\n\nb", {5}, {{"a\r", {{2, 0}}}, {"", {}}, {"b", {{1, 0}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Line> got;
    for (const auto& line : dedo_rive::input::placeholder_line_runs(c.placeholder, runs(c.lengths)))
      got.push_back({std::string(line.text.view()), pieces(line.runs)});
    EXPECT_EQ(got, c.expected);
  }
}

// Pieces come out style by style, and within a style by line range, so the result is not sorted by
// start. For styles 0..30, 2..3 and 21..22 the long style's pieces 0..4 and 20..25 both precede
// 2..3. Keeping the input order keeps the order in which overlapping styles are listed.
TEST(TextRuns, ClipStylesToLineRanges) {
  struct Case {
    const char* name;
    std::vector<IndexRange> styles;
    std::vector<IndexRange> lines;
    std::vector<IndexRange> expected;
  };
  const Case cases[] = {
      {"cut per line range", {{0, 10}, {12, 20}}, {{0, 4}, {6, 14}}, {{0, 4}, {6, 10}, {12, 14}}},
      {"a style between line ranges goes", {{4, 6}}, {{0, 4}, {6, 14}}, {}},
      {"a long style before shorter ones", {{0, 30}, {2, 3}, {21, 22}}, {{0, 4}, {20, 25}},
       {{0, 4}, {20, 25}, {2, 3}, {21, 22}}},
      {"no line ranges", {{0, 5}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StyledRange> in;
    for (size_t i = 0; i < c.styles.size(); ++i)
      in.push_back({{c.styles[i].start, c.styles[i].end}, colored(float(i) / 10.0f)});
    std::vector<StyledRange> out = dedo_rive::input::clip_styles_to_ranges(in, c.lines);
    EXPECT_EQ(ranges_of(out), c.expected);
  }
  // Each piece keeps its style.
  std::vector<StyledRange> out =
      dedo_rive::input::clip_styles_to_ranges({{{0, 10}, colored(0.1f)}, {{12, 20}, colored(0.2f)}}, std::vector<IndexRange>{{0, 4}, {6, 14}});
  // Stops here on a wrong count, as the next checks index into the list.
  ASSERT_EQ(out.size(), 3u);
  // The first style, 0..10, yields both 0..4 and 6..10, so piece 1 still has its colour; piece 2
  // is 12..14, cut from the second style.
  EXPECT_EQ(out[1].second, colored(0.1f));
  EXPECT_EQ(out[2].second, colored(0.2f));
}

// A run is split where a swatch starts or ends, and the covered part takes black or white text by
// the swatch's lightness: 0.2 gives white, 0.5 and 0.9 give black. Parts from different runs are
// not joined even when they get the same colour, as the swatch over 5..15 of two ten-byte runs
// shows.
TEST(TextRuns, SwatchesForceAContrastingTextColour) {
  const Hsla white = zoda::hsla(0, 0, 1, 1), black = zoda::hsla(0, 0, 0, 1);
  struct Case {
    const char* name;
    // Offset of the first run's first byte, in the same coordinates as the segments. With start
    // 100, segment 103..106 covers bytes 3..6 of the run, which gives lengths 3, 3 and 4.
    size_t start;
    std::vector<size_t> lengths;
    std::vector<BackgroundSegment> segments;
    std::vector<std::pair<size_t, std::optional<Hsla>>> expected;  // length, forced colour
  };
  const Case cases[] = {
      {"a dark swatch inside a run", 100, {10}, {{{103, 106}, zoda::hsla(0.6f, 1, 0.2f, 1)}},
       {{3, std::nullopt}, {3, white}, {4, std::nullopt}}},
      {"lightness 0.5 counts as light", 100, {10}, {{{103, 106}, zoda::hsla(0.6f, 1, 0.5f, 1)}},
       {{3, std::nullopt}, {3, black}, {4, std::nullopt}}},
      {"a swatch across two runs", 0, {10, 10}, {{{5, 15}, zoda::hsla(0, 0, 0.9f, 1)}},
       {{5, std::nullopt}, {5, black}, {5, black}, {5, std::nullopt}}},
      {"two swatches in one run, one starting it", 0, {10}, {{{0, 2}, black}, {{6, 8}, white}},
       {{2, white}, {4, std::nullopt}, {2, black}, {2, std::nullopt}}},
      {"a swatch covering many short runs", 0, {1, 1, 1, 1}, {{{1, 3}, black}},
       {{1, std::nullopt}, {1, white}, {1, white}, {1, std::nullopt}}},
      {"swatches outside the runs", 10, {5}, {{{0, 10}, black}, {{15, 20}, black}}, {{5, std::nullopt}}},
      {"an empty run gives nothing", 0, {0, 3}, {{{0, 1}, black}}, {{1, white}, {2, std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TextRun> in = runs(c.lengths);
    std::vector<TextRun> out = dedo_rive::input::split_runs_by_bg_segments(c.start, in, c.segments);
    // The loop below indexes both lists with one counter, so the sizes must agree first.
    ASSERT_EQ(out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(out[i].len, c.expected[i].first);
      if (c.expected[i].second) EXPECT_EQ(out[i].color, *c.expected[i].second);
      else EXPECT_NE(out[i].color.s, 0.0f);  // the run's own colour
      // Only the text colour is forced; the swatch's own colour does not go into the run.
      EXPECT_EQ(out[i].background_color, in[0].background_color);
    }
  }
}

TEST(TextRuns, ImeUnderlineSplitsARun) {
  const UnderlineStyle u = dedo_rive::input::ime_underline(zoda::hsla(0, 0, 0.1f, 1));
  EXPECT_EQ(u.thickness.value, 1.0f);
  EXPECT_FALSE(u.wavy);
  struct Case {
    const char* name;
    size_t len;
    // Where the run lies in the text; its width equals len, and marked uses the same offsets.
    IndexRange range;
    std::optional<IndexRange> marked;
    std::vector<std::pair<size_t, bool>> expected;  // length, underlined
  };
  const Case cases[] = {
      {"marked past the run's end", 10, {0, 10}, IndexRange{3, 20}, {{3, false}, {7, true}}},
      {"marked right after the run", 10, {0, 10}, IndexRange{10, 12}, {{10, false}}},
      {"marked inside", 10, {20, 30}, IndexRange{22, 25}, {{2, false}, {3, true}, {5, false}}},
      {"marked over all of it", 4, {6, 10}, IndexRange{0, 40}, {{4, true}}},
      {"no marked text", 4, {0, 4}, std::nullopt, {{4, false}}},
      {"an empty marked range", 4, {0, 4}, IndexRange{2, 2}, {{4, false}}},
      {"an empty run", 0, {5, 5}, IndexRange{0, 10}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied out, because the list it comes from is gone at the end of this statement.
    TextRun run = runs({c.len})[0];
    auto out = dedo_rive::input::split_run_for_ime_underline(run, c.range, c.marked, u);
    std::vector<std::pair<size_t, bool>> got;
    for (const TextRun& r : out) {
      got.push_back({r.len, r.underline.has_value()});
      if (r.underline) EXPECT_EQ(*r.underline, u);
      EXPECT_EQ(r.color, run.color);
    }
    EXPECT_EQ(got, c.expected);
  }
}

// A boundary inside a character moves forward to that character's end. Each one is worked out from
// its original offset, so a shift does not add up: lengths 2, 1, 1, 2 over the emoji text put
// boundaries at 2, 3, 4 and 6, which become 5, 5, 5 and 6. Runs 1 and 2 are then empty and go,
// leaving five bytes of run 0 and one of run 3. Runs that end before the text does are not
// stretched to its end.
TEST(TextRuns, BoundariesMoveToCharacterEdges) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<size_t> lengths;
    std::optional<std::vector<Piece>> expected;  // none: already aligned
  };
  // The literal is split because a hex escape takes in every hex digit after it, and "a" and "b"
  // are hex digits; the emoji string below needs the same split.
  const std::string e_ab = "\xC3\xA9" "ab";  // é is two bytes
  const std::string emoji = "a\xF0\x9F\x98\x80" "b";  // four bytes between a and b
  const Case cases[] = {
      {"inside é", e_ab, {1, 3}, std::vector<Piece>{{2, 0}, {2, 1}}},
      {"already aligned", e_ab, {2, 2}, std::nullopt},
      {"a run left empty is dropped", e_ab, {1, 1}, std::vector<Piece>{{2, 0}}},
      {"later boundaries keep their places", emoji, {2, 1, 1, 2}, std::vector<Piece>{{5, 0}, {1, 3}}},
      {"runs past the text are cut", "abc", {2, 5, 1}, std::vector<Piece>{{2, 0}, {1, 1}}},
      {"fewer bytes than the text", e_ab, {1}, std::vector<Piece>{{2, 0}}},
      {"no runs", "abc", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = dedo_rive::input::align_runs_to_char_boundaries(c.text, runs(c.lengths));
    // Once both agree on having a value, the expected one can be dereferenced whenever out is set.
    ASSERT_EQ(out.has_value(), c.expected.has_value());
    if (out) EXPECT_EQ(pieces(*out), *c.expected);
  }
}

// Takes the list by value so that the items can be moved into the collections. A key given twice
// would keep only its last items.
DecorationCollections<TextDecoration> decorations(
    std::vector<std::pair<uint64_t, std::vector<TextDecoration>>> collections) {
  DecorationCollections<TextDecoration> out;
  for (auto& [key, items] : collections)
    out.collections[key] = DecorationCollection<TextDecoration>::from_items(std::move(items));
  return out;
}

// Checks which pieces appear, how they are clipped and which style wins where decorations overlap.
TEST(TextRuns, DecorationsComposeOverTheWindow) {
  const HighlightStyle red = with_background(0.0f), green = with_background(0.3f), blue = with_background(0.6f);
  {
    SCOPED_TRACE("an empty list is seeded over the window");
    auto out = dedo_rive::input::compose_decoration_collections({}, decorations({{1, {{{5, 8}, red}}}}), {0, 20});
    ASSERT_TRUE(out);
    // With no styles to start from, the window itself is filled with an empty style, so the parts
    // beside the decoration appear as unstyled pieces.
    EXPECT_EQ(*out, (std::vector<StyledRange>{{{0, 5}, {}}, {{5, 8}, red}, {{8, 20}, {}}}));
  }
  {
    SCOPED_TRACE("nothing overlaps the window");
    // The second item ends at 5, exactly where the window starts, so it does not count as
    // overlapping.
    auto set = decorations({{1, {{{25, 28}, red}, {{0, 5}, red}}}});
    EXPECT_FALSE(dedo_rive::input::compose_decoration_collections({}, set, {5, 20}));
    std::vector<StyledRange> before{{{6, 9}, blue}};
    // Styles passed in come back unchanged when no decoration applies, whereas an empty list gives
    // no value at all.
    EXPECT_EQ(dedo_rive::input::compose_decoration_collections(before, set, {5, 20}), before);
  }
  {
    SCOPED_TRACE("no collections");
    EXPECT_FALSE(dedo_rive::input::compose_decoration_collections({}, {}, {0, 20}));
  }
  {
    SCOPED_TRACE("clipped to the window, earlier collections over later ones, later items over earlier");
    // Key 9 is listed first, yet key 2 lies on top, so the key decides the order. Inside key 2 the
    // later red item covers green at 6..8, and green shows again at 8..10, where the window cuts
    // it. Blue is left only at 2..4.
    auto set = decorations({{9, {{{0, 12}, blue}}}, {2, {{{4, 30}, green}, {{6, 8}, red}}}});
    auto out = dedo_rive::input::compose_decoration_collections({}, set, {2, 10});
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, (std::vector<StyledRange>{{{2, 4}, blue}, {{4, 6}, green}, {{6, 8}, red}, {{8, 10}, green}}));
  }
  {
    SCOPED_TRACE("decorations over the styles so far");
    auto out = dedo_rive::input::compose_decoration_collections({{{0, 4}, colored(0.5f)}},
                                                                decorations({{1, {{{2, 6}, red}}}}), {0, 10});
    ASSERT_TRUE(out);
    HighlightStyle both = colored(0.5f);
    both.background_color = red.background_color;
    // Where the two overlap, at 2..4, the fields merge: text colour from the style, background
    // from the decoration. Nothing is filled in for 6..10, because the list was not empty to begin
    // with.
    EXPECT_EQ(*out, (std::vector<StyledRange>{{{0, 2}, colored(0.5f)}, {{2, 4}, both}, {{4, 6}, red}}));
  }
}

// Every source lies over the ones before it in the composition: syntax, semantic tokens, the
// link, decorations, diagnostics; whatever the merge's argument order.
TEST(TextRuns, VisibleStylesLayerSourcesInCompositionOrder) {
  // Each layer has a background of its own, so the background of a resulting piece tells which
  // layer is on top there.
  const HighlightStyle syntax = with_background(0.1f), semantic = with_background(0.2f),
                       decoration = with_background(0.4f);
  HighlightStyle link = with_background(0.3f);
  link.underline = UnderlineStyle{zoda::px(3.0f), zoda::hsla(0.5f, 1, 0.5f, 1), true};
  // Sets no background, so the layer beneath stays recognisable under the diagnostic's underline.
  HighlightStyle diagnostic;
  diagnostic.underline = UnderlineStyle{zoda::px(1.0f), zoda::hsla(0.0f, 1, 0.5f, 1), true};
  HighlightStyle decoration_underlined = decoration;
  decoration_underlined.underline = UnderlineStyle{zoda::px(2.0f), std::nullopt, false};

  auto set = decorations({{1, {{{8, 10}, decoration_underlined}}}});
  VisibleStyleSources sources;
  sources.window = {0, 20};
  sources.highlighted = true;
  sources.syntax = {{{0, 20}, syntax}};
  sources.line_ranges = {{0, 9}, {11, 20}};
  sources.semantic_tokens = {{{2, 12}, semantic}};
  sources.link = StyledRange{{4, 10}, link};
  // Held by pointer: set must outlive sources and the copies made from it below, which share it.
  sources.decorations = &set;
  sources.diagnostics = {{{9, 14}, diagnostic}};

  auto out = dedo_rive::input::compose_visible_styles(sources);
  ASSERT_TRUE(out);
  HighlightStyle link_drawn = link;
  // The link keeps its background, but its own underline of 3 px, wavy and coloured, is replaced
  // by a plain one of 1 px without a colour.
  link_drawn.underline = UnderlineStyle{zoda::px(1.0f), std::nullopt, false};
  HighlightStyle semantic_with_diagnostic = semantic;
  semantic_with_diagnostic.underline = diagnostic.underline;
  // The layers overlap step by step. Semantic tokens cover 2..12, the link takes over from 4 and
  // the decoration from 8. The decoration reaches to 10 but is cut at 9, where the first line
  // range ends, so decorations are clipped to the line ranges too when a highlighter is present.
  EXPECT_EQ(*out, (std::vector<StyledRange>{
                      {{0, 2}, syntax},
                      {{2, 4}, semantic},
                      {{4, 8}, link_drawn},
                      {{8, 9}, decoration_underlined},
                      // 9..11 lies between the highlighted lines
                      {{11, 12}, semantic_with_diagnostic},
                      {{12, 14}, [&] {
                         // Semantic tokens end at 12, so from there the diagnostic underlines
                         // plain syntax until 14.
                         HighlightStyle s = syntax;
                         s.underline = diagnostic.underline;
                         return s;
                       }()},
                      {{14, 20}, syntax},
                  }));

  {
    SCOPED_TRACE("a masked field shows no decorations");
    VisibleStyleSources masked = sources;
    masked.masked = true;
    auto styles = dedo_rive::input::compose_visible_styles(masked);
    ASSERT_TRUE(styles);
    // With the decoration gone, the link runs on to the line range's end at 9; the diagnostic
    // still splits the pieces at 12 and 14.
    EXPECT_EQ(ranges_of(*styles), (std::vector<IndexRange>{{0, 2}, {2, 4}, {4, 9}, {11, 12}, {12, 14}, {14, 20}}));
    EXPECT_EQ((*styles)[2].second, link_drawn);
  }
  {
    SCOPED_TRACE("without a highlighter only decorations count");
    VisibleStyleSources plain = sources;
    plain.highlighted = false;
    auto styles = dedo_rive::input::compose_visible_styles(plain);
    ASSERT_TRUE(styles);
    // Syntax, semantic tokens, link and diagnostics are still set but ignored. The line ranges
    // play no part either: the decoration keeps 8..10 whole, and the rest of the window is filled
    // with the empty style.
    EXPECT_EQ(*styles, (std::vector<StyledRange>{{{0, 8}, {}}, {{8, 10}, decoration_underlined}, {{10, 20}, {}}}));
    plain.masked = true;
    EXPECT_FALSE(dedo_rive::input::compose_visible_styles(plain));
    // Unmasked again, so that the missing decorations alone account for the empty result below.
    plain.masked = false;
    plain.decorations = nullptr;
    EXPECT_FALSE(dedo_rive::input::compose_visible_styles(plain));
  }
  {
    SCOPED_TRACE("with a highlighter and nothing else the syntax styles stay, clipped");
    VisibleStyleSources bare;
    bare.window = {0, 20};
    bare.highlighted = true;
    bare.syntax = {{{0, 5}, syntax}, {{15, 30}, semantic}};
    bare.line_ranges = {{0, 20}};
    auto styles = dedo_rive::input::compose_visible_styles(bare);
    ASSERT_TRUE(styles);
    // The gap at 5..15 gets no empty piece, as the window is not filled in when syntax styles are
    // there to start from.
    EXPECT_EQ(*styles, (std::vector<StyledRange>{{{0, 5}, syntax}, {{15, 20}, semantic}}));
  }
}

}  // namespace
