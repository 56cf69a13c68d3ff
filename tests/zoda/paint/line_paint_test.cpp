// Shaped and wrapped lines: positions and indices, paint bounds, and painting runs row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "paint_fixture.h"
#include "zoda/style/style.h"
#include "zoda/text_system/text_system.h"

namespace zoda_paint_test {
namespace {

using style::TextAlign;
using text_system::GlyphRun;
using text_system::line_paint_bounds;
using text_system::LineLayout;
using text_system::PaintRun;
using text_system::PositionedGlyph;
using text_system::ShapedLine;
using text_system::StrikethroughStyle;
using text_system::UnderlineStyle;
using text_system::WrappedLine;
using text_system::WrappedLineLayout;
using text_system::WrapPoint;

// With ascent 8 and descent 2, a 20 px row has 10 px to spare, 5 above the text and 5 below, so
// the baseline is at 13 in the first row and 33 in the second. The y values expected by the
// painting tests all rest on this height and on the metrics set in layout_of.
constexpr float kLineHeight = 20;
const Hsla kRed{0, 1, 0.5f, 1};
const Hsla kBlue{0.66f, 1, 0.5f, 1};

// One run of glyphs 'a' at the given x positions, index i for glyph i; 10 px, ascent 8, descent 2.
std::shared_ptr<LineLayout> layout_of(FontId font, std::vector<float> xs, float width) {
  auto layout = std::make_shared<LineLayout>();
  layout->font_size = px(10);
  layout->width = px(width);
  layout->ascent = px(8);
  layout->descent = px(2);
  // One index per glyph. A test that gives glyphs other indices must set len again to match, since
  // len is also what closest_index_for_x returns past the end.
  layout->len = xs.size();
  GlyphRun run{font, {}};
  for (size_t i = 0; i < xs.size(); ++i) run.glyphs.push_back(PositionedGlyph{GlyphId{'a'}, {px(xs[i]), px(0)}, i});
  layout->runs.push_back(std::move(run));
  return layout;
}

// Six glyphs 10 px apart, 60 px wide; wrapped before the fourth when `wrapped`.
std::shared_ptr<WrappedLineLayout> wrapped_of(std::shared_ptr<LineLayout> line, bool wrapped,
                                              std::optional<Pixels> wrap_width = std::nullopt) {
  auto layout = std::make_shared<WrappedLineLayout>();
  layout->unwrapped_layout = std::move(line);
  // Run 0, glyph 3: the second row begins with the glyph at x 30, so both rows are 30 px wide.
  if (wrapped) layout->wrap_boundaries = {WrapPoint{0, 3}};
  layout->wrap_width = wrap_width;
  return layout;
}

// The length counts text indices, not glyphs, so a run may hold no glyph start at all. Decorations
// start out unset, and a test fills in those it needs.
PaintRun run(uint32_t len, Hsla color = Hsla{0, 0, 0, 1}) { return PaintRun{len, color, {}, {}, {}}; }

class LinePaint : public PaintFixture {
 protected:
  FontId font() {
    return t.update([](App& app) { return app.text_system()->resolve_font(text_system::font(".VavMono")); });
  }
  // Builds a fresh layout on each call, so a test can alter its glyphs without touching another
  // line's.
  std::shared_ptr<LineLayout> six() { return layout_of(font(), {0, 10, 20, 30, 40, 50}, 60); }
  // Copies the runs into the line, so changing a PaintRun afterwards leaves a line already built
  // as it was.
  ShapedLine shaped(std::shared_ptr<LineLayout> layout, std::vector<PaintRun> runs) {
    ShapedLine line;
    line.layout = std::move(layout);
    for (const PaintRun& r : runs) line.paint_runs.push_back(r);
    return line;
  }
};

TEST_F(LinePaint, IndexForX) {
  // The first glyph starts at 2 rather than 0, which leaves room for an x inside the line but
  // before any glyph.
  auto line = layout_of(font(), {2, 10, 20, 30, 40, 50}, 60);
  // The width is exclusive: 60 is already past the end, while 59.9 still belongs to the last
  // glyph.
  EXPECT_EQ(line->index_for_x(px(60)), std::nullopt);
  EXPECT_EQ(line->index_for_x(px(1.5f)), 0u);  // before the first glyph
  EXPECT_EQ(line->index_for_x(px(25)), 2u);
  // A glyph's own start counts as inside it, so 10 gives glyph 1 and not glyph 0.
  EXPECT_EQ(line->index_for_x(px(10)), 1u);
  EXPECT_EQ(line->index_for_x(px(59.9f)), 5u);
}

TEST_F(LinePaint, ClosestIndexForX) {
  auto line = six();
  EXPECT_EQ(line->closest_index_for_x(px(15)), 1u);  // halfway: the earlier one
  EXPECT_EQ(line->closest_index_for_x(px(16)), 2u);
  // Past the width the answer is len, the position after the last glyph.
  EXPECT_EQ(line->closest_index_for_x(px(70)), 6u);
  // With one glyph the line's end is the only other candidate: 6 is 4 px from the end and 6 from
  // the start, so it gives 1, while 4 gives 0.
  auto one = layout_of(font(), {0}, 10);
  EXPECT_EQ(one->closest_index_for_x(px(6)), 1u);
  EXPECT_EQ(one->closest_index_for_x(px(4)), 0u);
}

TEST_F(LinePaint, PositionsAndIndicesOfAWrappedLine) {
  // The wrap width of 45 differs from both the 30 px rows and the 60 px line, so the size check
  // below shows which one is reported.
  auto layout = wrapped_of(six(), true, px(45));
  Pixels lh = px(kLineHeight);
  // Index 3 is both the end of row 0 and the start of row 1.
  EXPECT_EQ(layout->position_for_index(3, lh), (Point<Pixels>{px(30), px(0)}));  // the earlier row's end
  // Glyph 4 is at x 40 in the unwrapped line; less the row's start at 30, that leaves 10, one row
  // down.
  EXPECT_EQ(layout->position_for_index(4, lh), (Point<Pixels>{px(10), px(20)}));
  // The index equal to len is still valid and gives the end of the last row, 60 - 30 = 30. One
  // more has no position.
  EXPECT_EQ(layout->position_for_index(6, lh), (Point<Pixels>{px(30), px(20)}));
  EXPECT_EQ(layout->position_for_index(7, lh), std::nullopt);

  using R = std::expected<size_t, size_t>;
  // A hit comes back as the value; a miss comes back as the error, which carries the index to fall
  // back on. Here 45 / 20 selects row 2, and the rows are only 0 and 1.
  EXPECT_EQ(layout->_index_for_position({px(5), px(45)}, lh), R(std::unexpected(0u)));  // below the last row
  // Left of row 1 falls back to that row's first index, 3, not to the start of the line.
  EXPECT_EQ(layout->_index_for_position({px(-5), px(25)}, lh), R(std::unexpected(3u)));
  EXPECT_EQ(layout->_index_for_position({px(30), px(25)}, lh), R(std::unexpected(6u)));
  // 12 px into row 1 is x 42 in the unwrapped line, inside glyph 4.
  EXPECT_EQ(layout->_index_for_position({px(12), px(25)}, lh), R(4u));
  EXPECT_EQ(layout->_index_for_position({px(0), px(-5)}, lh), R(0u));  // above: row 0
  // Row 0 ends at x 30, though the unwrapped line has a glyph at 31, so the miss carries the row's
  // end.
  EXPECT_EQ(layout->_index_for_position({px(31), px(5)}, lh), R(std::unexpected(3u)));

  EXPECT_EQ(layout->size(lh), (Size<Pixels>{px(45), px(40)}));
  // Without a wrap width the size takes the line's own width.
  EXPECT_EQ(wrapped_of(six(), false)->size(lh), (Size<Pixels>{px(60), px(20)}));
}

TEST_F(LinePaint, PaintBoundsFollowTheAlignment) {
  auto line = six();
  Pixels lh = px(kLineHeight);
  // Centring puts the text at 20 to 80, but the bounds still start at the origin, so the width is
  // 80 and not 60.
  EXPECT_EQ(line_paint_bounds(*line, TextAlign::Center, px(100), {}, {px(0), px(0)}, lh), rect(0, 0, 80, 20));
  // The text ends at 5 + 100 = 105, which is 100 wide measured from the origin at 5.
  EXPECT_EQ(line_paint_bounds(*line, TextAlign::Right, px(100), {}, {px(5), px(0)}, lh), rect(5, 0, 100, 20));
  EXPECT_EQ(line_paint_bounds(*line, TextAlign::Left, px(100), {}, {px(5), px(0)}, lh), rect(5, 0, 60, 20));
  WrapPoint wrap{0, 3};
  // One wrap point makes two rows, hence the height of 40.
  EXPECT_EQ(line_paint_bounds(*line, TextAlign::Right, px(100), {&wrap, 1}, {px(0), px(0)}, lh), rect(0, 0, 100, 40));
}

TEST_F(LinePaint, CentredGlyphsInOpaqueBlackWithoutRuns) {
  ShapedLine line = shaped(six(), {});
  paint([&](Window& w, App& app) {
    // An ASSERT in this lambda ends only the lambda; the fixture's update around it still
    // finishes.
    ASSERT_TRUE(line.paint({px(0), px(0)}, px(kLineHeight), TextAlign::Center, px(100), w, app));
    line.paint_background({px(0), px(0)}, px(kLineHeight), TextAlign::Center, px(100), w, app);
    Scene& scene = w.next_frame_scene();
    ASSERT_EQ(scene.monochrome_sprites().size(), 6u);
    // Centred: from x 20; on the baseline 13 (leading 5 + ascent 8). Raster origin (-1, -9).
    EXPECT_EQ(scene.monochrome_sprites()[0].bounds.origin, (Point<ScaledPixels>{ScaledPixels(19), ScaledPixels(4)}));
    // The sixth glyph: 20 + 50, less 1 for the raster origin.
    EXPECT_EQ(scene.monochrome_sprites()[5].bounds.origin.x, ScaledPixels(69));
    for (const MonochromeSprite& sprite : scene.monochrome_sprites()) EXPECT_EQ(sprite.color, (Hsla{0, 0, 0, 1}));
    EXPECT_EQ(scene.underlines().size(), 0u);
    EXPECT_EQ(scene.quads().size(), 0u);
    EXPECT_EQ(scene.layer_depth(), 0u);
  });
}

// Strikethroughs are recorded among the scene's underlines too, so they show up here. The bounds
// are copied out and outlast a later clear of the scene.
std::vector<Bounds<ScaledPixels>> underline_bounds(Scene& scene) {
  std::vector<Bounds<ScaledPixels>> out;
  for (const Underline& u : scene.underlines()) out.push_back(u.bounds);
  return out;
}

TEST_F(LinePaint, EqualExplicitUnderlinesMergeAndRunColouredOnesAbut) {
  PaintRun first = run(3, kRed), second = run(3, kBlue);
  // The text colours differ but the underlines are equal, and that is enough for them to merge.
  first.underline = second.underline = UnderlineStyle{px(1), kRed, false};
  ShapedLine merged = shaped(six(), {first, second});
  // Without a colour of its own an underline takes its run's, so the two now differ and must stay
  // apart.
  first.underline->color = second.underline->color = std::nullopt;
  ShapedLine abutting = shaped(six(), {first, second});
  paint([&](Window& w, App& app) {
    ASSERT_TRUE(merged.paint({px(0), px(0)}, px(kLineHeight), TextAlign::Left, std::nullopt, w, app));
    // Underline offset: baseline 13 + descent 2 x 0.618 -> y 14.
    EXPECT_EQ(underline_bounds(w.next_frame_scene()), (std::vector{device(0, 14, 60, 1)}));
    // Both lines are painted into the same frame; without the clear the merged underline would
    // still be first in the list.
    w.next_frame_scene().clear();
    ASSERT_TRUE(abutting.paint({px(0), px(0)}, px(kLineHeight), TextAlign::Left, std::nullopt, w, app));
    EXPECT_EQ(underline_bounds(w.next_frame_scene()), (std::vector{device(0, 14, 30, 1), device(30, 14, 30, 1)}));
    EXPECT_EQ(w.next_frame_scene().underlines()[0].color, kRed);  // the run's colour
    EXPECT_EQ(w.next_frame_scene().underlines()[1].color, kBlue);
  });
}

TEST_F(LinePaint, ZeroWidthRunsGetHalfAGlyphOfDecoration) {
  // The second glyph draws nothing: it sits where the third starts.
  auto layout = layout_of(font(), {0, 10, 10, 20}, 30);
  PaintRun marked = run(1);
  marked.underline = UnderlineStyle{px(1), kRed, false};
  marked.strikethrough = StrikethroughStyle{px(1), kRed};
  marked.background_color = kBlue;
  // Glyphs 1 and 2 both start at x 10, so the marked run, which covers only glyph 1, is zero
  // pixels wide.
  ShapedLine line = shaped(layout, {run(1), marked, run(2)});
  paint([&](Window& w, App& app) {
    ASSERT_TRUE(line.paint({px(0), px(0)}, px(kLineHeight), TextAlign::Left, std::nullopt, w, app));
    // Backgrounds are a separate pass: paint draws glyphs and lines, and the quads come from this
    // call.
    line.paint_background({px(0), px(0)}, px(kLineHeight), TextAlign::Left, std::nullopt, w, app);
    Scene& scene = w.next_frame_scene();
    // Half the 10 px glyph box left of x 10. The strikethrough sits at (13 + 4) / 2 = 8.5 -> 8.
    EXPECT_EQ(underline_bounds(scene), (std::vector{device(5, 14, 5, 1), device(5, 8, 5, 1)}));
    ASSERT_EQ(scene.quads().size(), 1u);
    // The same half box as the lines, but over the full height of the row.
    EXPECT_EQ(scene.quads()[0].bounds, device(5, 0, 5, 20));
    EXPECT_EQ(scene.quads()[0].background.solid, kBlue);
  });
}

TEST_F(LinePaint, DecorationsContinueAcrossARowBreakAtTheOriginsX) {
  PaintRun all = run(6);
  all.underline = UnderlineStyle{px(1), kRed, false};
  all.background_color = kBlue;
  // The layout has no wrap width, so the 100 px to align within come from the box passed to paint.
  WrappedLine line{{all}, "abcdef", wrapped_of(six(), true)};
  paint([&](Window& w, App& app) {
    std::optional<Bounds<Pixels>> box = rect(0, 0, 100, 40);
    ASSERT_TRUE(line.paint({px(0), px(0)}, px(kLineHeight), TextAlign::Right, box, w, app));
    line.paint_background({px(0), px(0)}, px(kLineHeight), TextAlign::Right, box, w, app);
    Scene& scene = w.next_frame_scene();
    // Rows of 30 right-aligned in 100 start at 70; the continuation starts at the origin.
    EXPECT_EQ(underline_bounds(scene), (std::vector{device(70, 14, 30, 1), device(0, 34, 100, 1)}));
    ASSERT_EQ(scene.quads().size(), 2u);
    EXPECT_EQ(scene.quads()[0].bounds, device(70, 0, 30, 20));
    // The second row's background runs from x 0 to the aligned text's end at 100, not just under
    // the 30 px of glyphs.
    EXPECT_EQ(scene.quads()[1].bounds, device(0, 20, 100, 20));
    // The glyphs themselves stay aligned: x 70 - 1, and y 20 + 13 - 9 = 24.
    EXPECT_EQ(scene.monochrome_sprites()[3].bounds.origin, (Point<ScaledPixels>{ScaledPixels(69), ScaledPixels(24)}));
  });
}

TEST_F(LinePaint, CulledGlyphsKeepTheirDecoration) {
  PaintRun all = run(6);
  all.underline = UnderlineStyle{px(1), std::nullopt, false};
  ShapedLine line = shaped(six(), {all});
  paint([&](Window& w, App& app) {
    w.with_content_mask(ContentMask<Pixels>{rect(0, 0, 25, 100)}, [&](Window&) {
      ASSERT_TRUE(line.paint({px(0), px(0)}, px(kLineHeight), TextAlign::Left, std::nullopt, w, app));
    });
    Scene& scene = w.next_frame_scene();
    EXPECT_EQ(scene.monochrome_sprites().size(), 3u);  // boxes at 0, 10 and 20 reach into the mask
    // The underline still spans all six glyphs, although only three were drawn.
    EXPECT_EQ(underline_bounds(scene), (std::vector{device(0, 14, 60, 1)}));
  });
}

// A long line seen through a narrow mask, scrolled into its middle: it draws what shows, glyphs
// and decorations, as if every glyph had been walked.
TEST_F(LinePaint, ALongLineDrawsWhatShowsThroughTheMask) {
  std::vector<float> xs;
  for (int i = 0; i < 2'000; ++i) xs.push_back(float(i) * 10);
  auto layout = layout_of(font(), xs, 20'000);
  // Runs of 100 glyphs, red and blue by turns; underlined across the mask's left edge (glyphs
  // 400-599) and its right edge (600-799).
  std::vector<PaintRun> runs;
  for (int i = 0; i < 20; ++i) {
    PaintRun r = run(100, i % 2 ? kBlue : kRed);
    // Runs 4 and 5 share a red underline and runs 6 and 7 a blue one, while their text colours
    // alternate. Each pair can therefore merge, and the colour changes at glyph 600.
    if (i >= 4 && i < 8) r.underline = UnderlineStyle{px(1), i < 6 ? kRed : kBlue, false};
    runs.push_back(r);
  }
  ShapedLine line = shaped(layout, runs);
  paint([&](Window& w, App& app) {
    // The line's origin at -5,800: the mask [0, 500) shows glyphs 580 to 629.
    w.with_content_mask(ContentMask<Pixels>{rect(0, 0, 500, 100)}, [&](Window&) {
      // Glyph 580 lands on x 0 and glyph 629 on x 490. The red underline would run from -1,800 to
      // 200 and the blue from 200 to 2,200.
      ASSERT_TRUE(line.paint({px(-5'800), px(0)}, px(kLineHeight), TextAlign::Left, std::nullopt, w, app));
    });
    Scene& scene = w.next_frame_scene();
    std::vector<float> shown;
    for (const MonochromeSprite& sprite : scene.monochrome_sprites()) {
      const float x = sprite.bounds.origin.x.value + 1 + 5'800;  // the raster origin is 1 left
      shown.push_back(x);
      // A run is 100 glyphs of 10 px, so x / 1,000 is the run's number: 5,800 is in run 5, blue,
      // and 6,000 in run 6, red.
      EXPECT_EQ(sprite.color, int(x / 1'000) % 2 ? kBlue : kRed) << x;
    }
    // Must stop here on a mismatch, since front and back need a vector that is not empty.
    ASSERT_EQ(shown.size(), 50u);
    EXPECT_EQ(shown.front(), 5'800.0f);
    EXPECT_EQ(shown.back(), 6'290.0f);
    // The two underlines cover the shown part of their runs: [0, 200) red, [200, 500) blue.
    std::vector<std::pair<float, float>> covered;
    for (const Underline& u : scene.underlines()) {
      // Clamped to the mask, so the test accepts an underline drawn whole as well as one trimmed
      // to what shows.
      const float a = std::max(u.bounds.origin.x.value, 0.0f);
      const float b = std::min(u.bounds.origin.x.value + u.bounds.size.width.value, 500.0f);
      if (a < b) covered.emplace_back(a, b);
      // Told apart by where they start: the red one begins left of 200 and the blue one exactly
      // there.
      EXPECT_EQ(u.color, u.bounds.origin.x.value < 200 ? kRed : kBlue);
    }
    EXPECT_EQ(covered, (std::vector<std::pair<float, float>>{{0, 200}, {200, 500}}));
  });
}

TEST_F(LinePaint, PaintingStopsAtTheFirstGlyphErrorWithTheLayerClosed) {
  auto layout = six();
  layout->runs[0].glyphs[2].id = GlyphId{zoda_test::text_system::TestTextSystem::kUnrasterizableGlyph};
  ShapedLine line = shaped(layout, {run(6)});
  paint([&](Window& w, App& app) {
    Result<void> painted = line.paint({px(0), px(0)}, px(kLineHeight), TextAlign::Left, std::nullopt, w, app);
    ASSERT_FALSE(painted);
    EXPECT_EQ(painted.error().detail(), "glyph cannot be drawn");
    // The two glyphs before the failing one stay in the scene; an error does not take them back.
    EXPECT_EQ(w.next_frame_scene().monochrome_sprites().size(), 2u);
    EXPECT_EQ(w.next_frame_scene().layer_depth(), 0u);
  });
}

TEST_F(LinePaint, RunsSkippedAndColoursFollowTheGlyphs) {
  auto layout = layout_of(font(), {0, 10, 20}, 30);
  layout->runs[0].glyphs[1].index = 3;  // a glyph drawing two characters, the second a run of its own
  layout->runs[0].glyphs[2].index = 5;
  layout->len = 6;
  // The runs cover indices 0-1, 2, 3-4 and 5, and the glyphs start at 0, 3 and 5. No glyph starts
  // in the second run, so painting has to pass over it. Moving on by just one run per glyph would
  // leave the last glyph in the third run, blue instead of red.
  ShapedLine line = shaped(layout, {run(2, kRed), run(1, kBlue), run(2, kBlue), run(1, kRed)});
  paint([&](Window& w, App& app) {
    ASSERT_TRUE(line.paint({px(0), px(0)}, px(kLineHeight), TextAlign::Left, std::nullopt, w, app));
    auto sprites = w.next_frame_scene().monochrome_sprites();
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(sprites[0].color, kRed);
    EXPECT_EQ(sprites[1].color, kBlue);
    EXPECT_EQ(sprites[2].color, kRed);
  });
}

}  // namespace
}  // namespace zoda_paint_test
