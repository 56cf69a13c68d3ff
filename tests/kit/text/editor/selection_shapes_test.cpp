// Shapes that follow laid-out text: the rectangles a range touches (wrapped rows, line ends,
// alignment), the outline around them, the filled path, frames stroked on the device grid at
// several scales, decoration colours and the merged line ranges. Shaped with the test text
// system: 8 px per ASCII character at 16 px.
#include "kit/base/input/editor/selection_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "tests/kit/text/editor/wrap_fixture.h"
#include "zoda/base/color.h"
#include "zoda/text_system/text_system.h"

namespace selection_shapes_test {

using dedo_rive::input::ByteRange;
using dedo_rive::input::CornerQuad;
using dedo_rive::input::LayoutParams;
using dedo_rive::input::LineLayout;
using dedo_rive::input::ShapePoint;
using dedo_rive::input::TextAlign;
using dedo_rive::input::VisibleLayout;
using zoda::Pixels;
using zoda::px;
using zoda::SharedString;
using zoda::text_system::ShapedLine;

constexpr float kAdvance = 8;
constexpr float kLineHeight = 20;

ShapePoint pt(float x, float y) { return {px(x), px(y)}; }

CornerQuad rect(float x0, float x1, float y0, float y1) { return {pt(x0, y0), pt(x1, y0), pt(x1, y1), pt(x0, y1)}; }

// Laid-out lines, each a list of row texts with a wrap indent, starting at the given offsets.
class ShapesTest : public testing::Test {
 protected:
  ShapesTest() {
    app.with([&](zoda::App& cx) { texts = std::make_unique<zoda::WindowTextSystem>(cx.text_system()); });
  }

  void add_line(size_t start, std::initializer_list<std::string_view> row_texts, float wrap_indent = 0) {
    std::vector<ShapedLine> shaped;
    for (std::string_view text : row_texts) {
      zoda::TextRun run;
      run.len = text.size();
      run.font = wrap_fixture::mono();
      shaped.push_back(texts->shape_line(SharedString(text), px(16), std::span(&run, 1)));
    }
    LineLayout line;
    line.lines(std::move(shaped));
    line.wrap_indent = px(wrap_indent);
    lines.push_back(std::move(line));
    starts.push_back(start);
  }

  VisibleLayout layout(ByteRange visible, TextAlign align = TextAlign::Left, float bounds = 0) const {
    return {visible, starts, lines, px(0), LayoutParams{px(kLineHeight), px(kAdvance), px(bounds), align}, px(0)};
  }

  wrap_fixture::WrapApp app;
  std::unique_ptr<zoda::WindowTextSystem> texts;
  std::vector<LineLayout> lines;
  std::vector<size_t> starts;
};

TEST(FrameOutline, StackedRectanglesBecomeOneClosedOutline) {
  const CornerQuad two[] = {rect(50, 100, 0, 20), rect(0, 30, 20, 40)};
  EXPECT_EQ(dedo_rive::input::frame_outline_points(two),
            (std::vector<ShapePoint>{pt(50, 0), pt(100, 0), pt(100, 20), pt(30, 20), pt(30, 40), pt(0, 40), pt(0, 20),
                                     pt(50, 20), pt(50, 0)}));
  const CornerQuad one[] = {rect(0, 10, 0, 20)};
  EXPECT_EQ(dedo_rive::input::frame_outline_points(one),
            (std::vector<ShapePoint>{pt(0, 0), pt(10, 0), pt(10, 20), pt(0, 20), pt(0, 0)}));
}

TEST_F(ShapesTest, RangesTouchRowsUpToTheirTextOrPastTheLineEnd) {
  // "abc" and "de" (bytes 4..6), then a line wrapped into "abcd " and "efg" (bytes 7..15) with its
  // continuation indented 16 px.
  add_line(0, {"abc"});
  add_line(4, {"de"});
  add_line(7, {"abcd ", "efg"}, 16);
  const VisibleLayout visible = layout({0, 16});
  struct Case {
    ByteRange range;
    std::optional<std::vector<CornerQuad>> quads;
  };
  const Case cases[] = {
      {{1, 3}, std::vector{rect(8, 24, 0, 20)}},
      // Past the line feed: the first line gains a column, the next starts at its text.
      {{1, 5}, std::vector{rect(8, 24 + kAdvance, 0, 20), rect(0, 8, 20, 40)}},
      // Both rows of the wrapped line, to its end: each stops at its text.
      {{7, 15}, std::vector{rect(0, 40, 40, 60), rect(16, 40, 60, 80)}},
      // On past its end: only the last row gains the column.
      {{7, 16}, std::vector{rect(0, 40, 40, 60), rect(16, 40 + kAdvance, 60, 80)}},
      {{12, 13}, std::vector{rect(16, 24, 60, 80)}},
      {{20, 30}, std::nullopt},  // outside the visible range
      {{2, 2}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dedo_rive::input::layout_range_corners(c.range, visible), c.quads) << c.range.start << ".." << c.range.end;
}

TEST_F(ShapesTest, AlignedLinesShiftTheirQuadsUnlessWiderThanTheBounds) {
  add_line(0, {"abcde"});          // 40 px
  add_line(6, {"abcdefghijklm"});  // 104 px, wider than the bounds
  struct Case {
    TextAlign align;
    float shift;
  };
  for (Case c : {Case{TextAlign::Left, 0}, Case{TextAlign::Center, 30}, Case{TextAlign::Right, 60}}) {
    EXPECT_EQ(dedo_rive::input::layout_range_corners({0, 2}, layout({0, 19}, c.align, 100)),
              std::vector{rect(c.shift, c.shift + 16, 0, 20)})
        << int(c.align);
    EXPECT_EQ(dedo_rive::input::layout_range_corners({6, 8}, layout({0, 19}, c.align, 100)),
              std::vector{rect(0, 16, 20, 40)})
        << int(c.align);
  }
}

TEST_F(ShapesTest, AMatchIsFilledWhereItsOutlineLiesAfterTheOriginAndGutter) {
  add_line(0, {"abc"});
  VisibleLayout visible = layout({0, 3});
  visible.gutter_width = px(10);
  std::optional<zoda::Path<Pixels>> path = dedo_rive::input::layout_match_range({1, 3}, visible, pt(100, 50));
  ASSERT_TRUE(path.has_value());
  EXPECT_FALSE(path->vertices.empty());
  EXPECT_EQ(path->bounds.origin, pt(118, 50));
  EXPECT_EQ(path->bounds.size, (zoda::Size<Pixels>{px(16), px(20)}));
  EXPECT_EQ(dedo_rive::input::layout_match_range({3, 3}, visible, pt(0, 0)), std::nullopt);
}

TEST_F(ShapesTest, FramesAreStrokedInWholeDevicePixelsOnTheGrid) {
  add_line(0, {"abc"});
  const VisibleLayout visible = layout({0, 3});
  const zoda::Bounds<Pixels> wide{pt(0, 0), {px(500), px(500)}};
  struct Case {
    float scale;
    float device_width;  // of the stroke
    float left, right;   // of the first edge: 8..24 widened by a pixel, from x 0.3
  };
  const Case cases[] = {{1, 1, 7.5f, 25.5f}, {1.5f, 1, 7, 25}, {2, 2, 7.5f, 25.5f}};
  for (const Case& c : cases) {
    std::optional<dedo_rive::input::FrameOutline> frame =
        dedo_rive::input::frame_outline({1, 3}, visible, pt(0.3f, 0.2f), c.scale, wide);
    ASSERT_TRUE(frame.has_value());
    EXPECT_FLOAT_EQ(frame->width.value * c.scale, c.device_width) << c.scale;
    ASSERT_EQ(frame->points.size(), 5u);
    EXPECT_FLOAT_EQ(frame->points[0].x.value, c.left) << c.scale;
    EXPECT_FLOAT_EQ(frame->points[1].x.value, c.right) << c.scale;
    // Odd widths sit on pixel centres, even ones on pixel edges.
    const float half = std::fmod(c.device_width, 2.0f) == 1.0f ? 0.5f : 0.0f;
    for (ShapePoint p : frame->points)
      for (float v : {p.x.value, p.y.value})
        EXPECT_NEAR(std::remainder(v * c.scale - half, 1.0f), 0.0f, 1e-4f) << c.scale << " " << v;
    EXPECT_TRUE(dedo_rive::input::layout_frame_range({1, 3}, visible, pt(0.3f, 0.2f), c.scale, wide).has_value());
  }

  // Edges outside the content mask are kept half a stroke inside it.
  const zoda::Bounds<Pixels> narrow{pt(10, 0), {px(10), px(500)}};
  std::optional<dedo_rive::input::FrameOutline> clamped =
      dedo_rive::input::frame_outline({1, 3}, visible, pt(0, 0), 1, narrow);
  ASSERT_TRUE(clamped.has_value());
  EXPECT_EQ(clamped->points[0].x, px(10.5f));
  EXPECT_EQ(clamped->points[1].x, px(19.5f));
}

TEST_F(ShapesTest, DecorationsFillOrFrameInTheirColourOrTheForeground) {
  add_line(0, {"abc"});
  const VisibleLayout visible = layout({0, 3});
  const zoda::Bounds<Pixels> mask{pt(0, 0), {px(500), px(500)}};
  const zoda::Hsla foreground{0.5f, 0.5f, 0.5f, 1};
  const zoda::Hsla own{0.1f, 0.9f, 0.4f, 0.8f};
  zoda::Hsla faint = foreground;
  faint.a = 0.12f;
  struct Case {
    std::optional<zoda::Hsla> color;
    bool framed;
    zoda::Hsla expected;
  };
  for (const Case& c : {Case{std::nullopt, false, faint}, Case{own, false, own}, Case{std::nullopt, true, foreground},
                        Case{own, true, own}}) {
    auto shape = dedo_rive::input::decoration_shape({0, 2}, c.color, c.framed, foreground, visible, pt(0, 0), 2, mask);
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->color, c.expected) << c.framed;
    EXPECT_FALSE(shape->path.vertices.empty());
  }
  EXPECT_FALSE(
      dedo_rive::input::decoration_shape({9, 12}, std::nullopt, true, foreground, visible, pt(0, 0), 1, mask));
}

TEST_F(ShapesTest, LaidOutLineRangesTakeTheLineFeedAndMergeNeighbours) {
  add_line(0, {"abc"});
  add_line(4, {"de"});
  add_line(20, {"f"});  // after folded lines
  EXPECT_EQ(dedo_rive::input::laid_out_line_ranges(layout({0, 21})), (std::vector<ByteRange>{{0, 7}, {20, 22}}));
}

}  // namespace selection_shapes_test
