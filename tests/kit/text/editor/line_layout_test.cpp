// Line layouts of text fields: hit tests with affinity, wrap indents, alignment and chips; columns
// past the end; whitespace markers; rows built around inline chips; painting where the hit tests
// place the rows. Shaped with the test text system: 7 px per ASCII character at 14 px.
#include "kit/base/input/editor/display_map/line_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/editor/display_map/text_wrapper.h"
#include "tests/kit/text/editor/wrap_fixture.h"
#include "zoda/app/app.h"
#include "zoda/base/color.h"
#include "zoda/scene/scene.h"
#include "zoda/style/style.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"
#include "zoda_test/element_conformance.h"
#include "zoda_test/expect_fatal.h"

namespace line_layout_test {

using dedo_rive::input::ByteRange;
using dedo_rive::input::ClosestIndex;
using dedo_rive::input::InlineChip;
using dedo_rive::input::InlineRowsInput;
using dedo_rive::input::InputLine;
using dedo_rive::input::LayoutParams;
using dedo_rive::input::LineLayout;
using dedo_rive::input::RowSegment;
using dedo_rive::input::RowSegments;
using dedo_rive::input::TextAlign;
using dedo_rive::input::TextWrapper;
using dedo_rive::input::WhitespaceGlyphs;
using dedo_rive::input::WhitespaceMarker;
using zoda::Pixels;
using zoda::px;
using zoda::SharedString;
using zoda::text_system::ShapedLine;
using Point = zoda::Point<Pixels>;

constexpr float kAdvance = 7;  // .VavMono at 14 px
constexpr float kLineHeight = 20;

LayoutParams params(TextAlign align = TextAlign::Left, float bounds = 0, float space = kAdvance) {
  return {px(kLineHeight), px(space), px(bounds), align};
}

std::vector<zoda::TextRun> mono_runs(size_t len) {
  zoda::TextRun run;
  run.len = len;
  run.font = wrap_fixture::mono();
  run.color = zoda::color::black();
  return {run};
}

ShapedLine shape(zoda::WindowTextSystem& texts, std::string_view text) {
  return texts.shape_line(SharedString(text), wrap_fixture::kSize, mono_runs(text.size()));
}

std::optional<Point> at(float x, float y) { return Point{px(x), px(y)}; }

class LineLayoutTest : public testing::Test {
 protected:
  LineLayoutTest() {
    app.with([&](zoda::App& cx) { texts = std::make_unique<zoda::WindowTextSystem>(cx.text_system()); });
  }

  ShapedLine shaped(std::string_view text) { return shape(*texts, text); }
  // A line of shaped rows.
  LineLayout rows(std::initializer_list<std::string_view> texts_of_rows, float wrap_indent = 0) {
    std::vector<ShapedLine> lines;
    for (std::string_view text : texts_of_rows) lines.push_back(shaped(text));
    LineLayout line;
    line.lines(lines);
    line.wrap_indent = px(wrap_indent);
    return line;
  }

  wrap_fixture::WrapApp app;
  std::unique_ptr<zoda::WindowTextSystem> texts;
};

TEST_F(LineLayoutTest, AnEmptyLineIsOneRowAtTheAlignmentOffset) {
  LineLayout fresh;
  EXPECT_TRUE(fresh.rows.empty());
  EXPECT_EQ(fresh.len, 0u);
  EXPECT_EQ(fresh.position_for_index(0, params(), false), std::nullopt);
  EXPECT_EQ(fresh.closest_index_for_x(px(30), params()), 0u);

  zoda::SmallVec<InputLine, 1> row;
  row.push_back(InputLine::segmented(SharedString(""), {}, 0));
  LineLayout empty;
  empty.inline_lines(std::move(row));
  ASSERT_EQ(empty.rows.size(), 1u);
  EXPECT_EQ(empty.len, 0u);
  EXPECT_EQ(empty.rows[0].width, px(0));
  EXPECT_EQ(empty.position_for_index(0, params(), false), at(0, 0));
  EXPECT_EQ(empty.position_for_index(0, params(TextAlign::Center, 100), true), at(50, 0));
  EXPECT_EQ(empty.position_for_index(1, params(), true), std::nullopt);
  EXPECT_EQ(empty.rows[0].index_for_x(px(0)), 0u);
  EXPECT_EQ(empty.rows[0].index_for_x(px(0.5f)), std::nullopt);
  EXPECT_EQ(empty.rows[0].index_for_x(px(-0.0f)), std::nullopt);
  EXPECT_EQ(empty.index_for_position({px(0), px(5)}, params()), 0u);
  EXPECT_EQ(empty.size(px(kLineHeight)), (zoda::Size<Pixels>{px(0), px(kLineHeight)}));
}

TEST_F(LineLayoutTest, AnOffsetOnAWrapBoundaryFollowsTheAffinity) {
  // "hello " then "world", the second row indented by 14 px.
  LineLayout line = rows({"hello ", "world"}, 14);
  EXPECT_EQ(line.len, 11u);
  EXPECT_EQ(line.max_width, px(6 * kAdvance));
  struct Case {
    size_t offset;
    bool affinity;
    std::optional<Point> point;
  };
  const Case cases[] = {
      {0, false, at(0, 0)},
      {6, true, at(42, 0)},    // the end of the earlier row
      {6, false, at(14, 20)},  // the start of the later one, at the indent
      {8, false, at(28, 20)},
      {11, true, at(49, 20)},  // the line's end is on the last row either way
      {11, false, at(49, 20)},
      {12, true, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line.position_for_index(c.offset, params(), c.affinity), c.point) << c.offset << " " << c.affinity;

  // Hits come back through the same rows.
  EXPECT_EQ(line.index_for_position({px(14 + 2 * kAdvance + 1), px(25)}, params()), 8u);
  EXPECT_EQ(line.index_for_position({px(10), px(25)}, params()), 6u);  // left of the indent: the row's start
  EXPECT_EQ(line.index_for_position({px(10), px(40)}, params()), std::nullopt);  // below every row
  EXPECT_EQ(line.closest_index_for_position({px(100), px(5)}, params()), (ClosestIndex{6, true}));
  EXPECT_EQ(line.closest_index_for_position({px(100), px(25)}, params()), (ClosestIndex{11, false}));
  EXPECT_EQ(line.closest_index_for_position({px(3), px(-1)}, params()), std::nullopt);

  // The line taken as one band: the first row that reaches x.
  EXPECT_EQ(line.closest_index_for_x(px(10), params()), 1u);
  EXPECT_EQ(line.closest_index_for_x(px(30), params()), 4u);  // still inside the first row
  EXPECT_EQ(line.closest_index_for_x(px(60), params()), 11u);
  LineLayout narrow_first = rows({"ab ", "cdefgh"}, 7);
  EXPECT_EQ(narrow_first.closest_index_for_x(px(30), params()), 6u);  // past the first row: the second's 23 px

  EXPECT_EQ(line.size(px(kLineHeight)), (zoda::Size<Pixels>{px(49), px(40)}));
}

TEST_F(LineLayoutTest, AlignmentShiftsEveryRowByTheWidestRowsOffset) {
  // Rows 42 and 14 px wide.
  LineLayout line = rows({"abcdef", "gh"});
  struct Case {
    TextAlign align;
    float bounds;
    float offset;
  };
  const Case cases[] = {
      {TextAlign::Left, 100, 0},  {TextAlign::Center, 100, 29}, {TextAlign::Right, 100, 58},
      {TextAlign::Center, 30, 0}, {TextAlign::Right, 30, 0},  // bounds narrower than the widest row
  };
  for (const Case& c : cases) {
    const LayoutParams p = params(c.align, c.bounds);
    EXPECT_EQ(line.alignment_offset(p), px(c.offset)) << int(c.align) << " " << c.bounds;
    // The narrow second row moves with the first, not by its own width.
    EXPECT_EQ(line.position_for_index(7, p, false), at(c.offset + kAdvance, 20));
    EXPECT_EQ(line.index_for_position({px(c.offset + kAdvance + 1), px(25)}, p), 7u);
    EXPECT_EQ(line.closest_index_for_position({px(c.offset + 2 * kAdvance + 1), px(5)}, p), (ClosestIndex{2, false}));
  }
}

TEST_F(LineLayoutTest, ColumnsPastTheEndCountOnTheLastRowWithHalvesAwayFromZero) {
  LineLayout line = rows({"abcdef", "gh"});  // the last row ends at 14
  struct Case {
    float x, y, space;
    uint32_t columns;
  };
  const Case cases[] = {
      {14 + 1.5f * kAdvance, 25, kAdvance, 2},
      {14 + 1.4f * kAdvance, 25, kAdvance, 1},
      {14 + 0.5f * kAdvance, 25, kAdvance, 1},
      {14, 25, kAdvance, 0},
      {3, 25, kAdvance, 0},
      {200, 5, kAdvance, 0},  // not the last row
      {200, 45, kAdvance, 0},  // below the line
      {200, 25, 0, 0},         // no column width
  };
  for (const Case& c : cases)
    EXPECT_EQ(line.columns_past_line_end({px(c.x), px(c.y)}, params(TextAlign::Left, 0, c.space)), c.columns)
        << c.x << "," << c.y;
}

TEST_F(LineLayoutTest, ChipGapsAnswerByTheirHalves) {
  // "ab", a chip over "[x]" 30 px wide, "cd".
  RowSegments segments;
  segments.push_back({std::make_shared<const ShapedLine>(shaped("ab")), 0, 2, px(0), px(14)});
  segments.push_back({nullptr, 2, 5, px(14), px(30)});
  segments.push_back({std::make_shared<const ShapedLine>(shaped("cd")), 5, 7, px(44), px(14)});
  InputLine row = InputLine::segmented(SharedString("ab[x]cd"), std::move(segments), 7);
  EXPECT_EQ(row.width, px(58));

  struct XCase {
    size_t index;
    float x;
  };
  for (XCase c : {XCase{0, 0}, XCase{2, 14}, XCase{3, 44}, XCase{4, 44}, XCase{5, 44}, XCase{6, 51}, XCase{7, 58},
                  XCase{9, 58}})
    EXPECT_EQ(row.x_for_index(c.index), px(c.x)) << c.index;

  struct HitCase {
    float x;
    std::optional<size_t> index;
  };
  for (HitCase c : {HitCase{5, 1}, HitCase{28.9f, 2}, HitCase{29, 5}, HitCase{40, 5}, HitCase{58, 7},
                    HitCase{58.5f, std::nullopt}, HitCase{-0.0f, std::nullopt}, HitCase{-3, std::nullopt}})
    EXPECT_EQ(row.index_for_x(px(c.x)), c.index) << c.x;

  zoda::SmallVec<InputLine, 1> one;
  one.push_back(row);
  LineLayout line;
  line.inline_lines(std::move(one));
  EXPECT_EQ(line.len, 7u);
  EXPECT_EQ(line.max_width, px(58));
  EXPECT_EQ(line.closest_index_for_position({px(20), px(5)}, params()), (ClosestIndex{2, false}));
  EXPECT_EQ(line.closest_index_for_position({px(35), px(5)}, params()), (ClosestIndex{5, false}));
  EXPECT_EQ(line.closest_index_for_position({px(90), px(5)}, params()), (ClosestIndex{7, false}));
}

TEST_F(LineLayoutTest, WhitespaceMarkersCentreOverSpacesAndStartAtTabs) {
  LineLayout line = rows({"a b", "\tc d"});
  WhitespaceGlyphs glyphs{std::make_shared<const ShapedLine>(shaped("\xC2\xB7")),
                          std::make_shared<const ShapedLine>(shaped("\xE2\x86\x92"))};
  line.with_whitespaces(glyphs);
  // A space spans [7, 14): its 7 px marker starts at 7. The tab draws nothing itself, so "c"
  // starts at 0 and the space after it spans [7, 14) again.
  const std::vector<WhitespaceMarker> expected{{0, px(7), false}, {1, px(0), true}, {1, px(7), false}};
  EXPECT_EQ(line.whitespace, expected);

  line.with_whitespaces(std::nullopt);
  EXPECT_TRUE(line.whitespace.empty());
  EXPECT_FALSE(line.markers.has_value());

  // Around a chip: "a b", a 30 px chip over "[x]", " c".
  RowSegments segments;
  segments.push_back({std::make_shared<const ShapedLine>(shaped("a b")), 0, 3, px(0), px(21)});
  segments.push_back({nullptr, 3, 6, px(21), px(30)});
  segments.push_back({std::make_shared<const ShapedLine>(shaped(" c")), 6, 8, px(51), px(14)});
  zoda::SmallVec<InputLine, 1> row;
  row.push_back(InputLine::segmented(SharedString("a b[x] c"), std::move(segments), 8));
  LineLayout chipped;
  chipped.inline_lines(std::move(row));
  chipped.with_whitespaces(glyphs);
  EXPECT_EQ(chipped.whitespace, (std::vector<WhitespaceMarker>{{0, px(7), false}, {0, px(51), false}}));
}

TEST_F(LineLayoutTest, RowsAroundChipsLeaveGapsAndIndentContinuations) {
  // A chip over "[x]" on the first line; the second line's leading spaces indent its rows.
  const std::string text = "ab[x]cd\n    aaaa bbbb cccc";
  TextWrapper wrapper = app.filled(text, 10 * kAdvance);
  const InlineChip chips[] = {{{2, 5}, px(30)}};
  std::vector<std::pair<size_t, ByteRange>> asked;
  auto runs_for = [&](size_t line_offset, ByteRange range) {
    asked.push_back({line_offset, range});
    return mono_runs(range.size());
  };
  InlineRowsInput input{text, wrapper, chips, runs_for, wrap_fixture::kSize, *texts};

  size_t running = 0;
  LineLayout first = dedo_rive::input::layout_line_with_chips(input, 0, running);
  EXPECT_EQ(running, 8u);
  ASSERT_EQ(first.rows.size(), 1u);
  const auto& segments = std::get<RowSegments>(first.rows[0].content);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[1].is_element(), true);
  EXPECT_EQ((std::pair{segments[1].start, segments[1].end}), (std::pair<size_t, size_t>{2, 5}));
  EXPECT_EQ(segments[1].x, px(14));
  EXPECT_EQ(segments[2].x, px(44));
  EXPECT_EQ(first.rows[0].width, px(58));
  EXPECT_EQ(first.wrap_indent, px(0));

  LineLayout second = dedo_rive::input::layout_line_with_chips(input, 1, running);
  EXPECT_EQ(running, text.size() + 1);
  ASSERT_GE(second.rows.size(), 2u);
  // Continuation rows start under the first character after the four spaces.
  EXPECT_EQ(second.wrap_indent, px(4 * kAdvance));
  const size_t row0 = second.rows[0].len;
  EXPECT_EQ(second.position_for_index(row0, params(), false), at(4 * kAdvance, kLineHeight));
  EXPECT_EQ(second.index_for_position({px(4 * kAdvance + kAdvance + 1), px(25)}, params()), row0 + 1);
  EXPECT_EQ(second.index_for_position({px(kAdvance), px(25)}, params()), std::nullopt);
  // The runs were asked for each piece, at each line's offset.
  ASSERT_GE(asked.size(), 4u);
  EXPECT_EQ(asked[0], (std::pair<size_t, ByteRange>{0, {0, 2}}));
  EXPECT_EQ(asked[1], (std::pair<size_t, ByteRange>{0, {5, 7}}));
  EXPECT_EQ(asked[2].first, 8u);
  EXPECT_EQ(asked[2].second.start, 0u);

  // A single-line field keeps the whole line in one row whatever the wrapper holds, unindented.
  input.single_line = true;
  running = 8;
  LineLayout single = dedo_rive::input::layout_line_with_chips(input, 1, running);
  ASSERT_EQ(single.rows.size(), 1u);
  EXPECT_EQ(single.len, text.size() - 8);
  EXPECT_EQ(single.wrap_indent, px(0));

  // Every visible line has its wrap rows; one without is a fault of the caller.
  EXPECT_FATAL((void)dedo_rive::input::layout_line_with_chips(input, 5, running), "prepared line");
}

TEST(LineStartOffsets, LinesPastTheEndStartAtTheTextsEnd) {
  dedo_rive::input::Rope text("a\nbb\nccc");
  const size_t lines[] = {0, 1, 2, 7};
  EXPECT_EQ(dedo_rive::input::line_start_offsets(text, lines), (std::vector<size_t>{0, 2, 5, 8}));
}

// ---- painting

// The left edges of the glyph sprites and the background quads of the frame, in paint order.
struct Painted {
  std::vector<float> glyph_lefts;
  std::vector<float> glyph_tops;
  std::vector<float> quad_lefts;
};

TEST(LineLayoutPaint, RowsMarkersAndBackgroundsDrawWhereTheHitTestsPlaceThem) {
  zoda_test::ElementWindow w;
  LineLayout line;
  Painted painted;
  const Point origin{px(10), px(20)};
  const LayoutParams centred = params(TextAlign::Center, 100);
  w.frame([&](zoda::Window& window, zoda::App& app) {
    zoda::WindowTextSystem& texts = window.text_system();
    // "abcdef" (42 px) on a red background, then "a b" (21 px) with a marker over its space.
    std::vector<zoda::TextRun> marked = mono_runs(6);
    marked[0].background_color = zoda::color::rgb(0xff0000).to_hsla();
    std::vector<ShapedLine> shaped{texts.shape_line(SharedString("abcdef"), wrap_fixture::kSize, marked),
                                   shape(texts, "a b")};
    line.lines(shaped);
    line.with_whitespaces(WhitespaceGlyphs{std::make_shared<const ShapedLine>(shape(texts, "x")),
                                           std::make_shared<const ShapedLine>(shape(texts, "y"))});
    window.next_frame_scene().clear();
    line.paint_backgrounds(origin, px(kLineHeight), TextAlign::Center, px(100), window, app);
    line.paint(origin, px(kLineHeight), TextAlign::Center, px(100), window, app);
    for (const zoda::MonochromeSprite& sprite : window.next_frame_scene().monochrome_sprites()) {
      painted.glyph_lefts.push_back(sprite.bounds.origin.x.value);
      painted.glyph_tops.push_back(sprite.bounds.origin.y.value);
    }
    for (const zoda::Quad& quad : window.next_frame_scene().quads())
      painted.quad_lefts.push_back(quad.bounds.origin.x.value);
  });

  // Both rows start at the one offset 29 (from the 42 px row), where the hit tests put them; the
  // 21 px row is not centred on its own. Sprites reach a device pixel left of the glyph box.
  const float left = origin.x.value + 29;
  ASSERT_EQ(line.position_for_index(8, centred, false), at(29 + 2 * kAdvance, kLineHeight));
  const std::vector<float> expected{left - 1,      left + 6,  left + 13, left + 20, left + 27, left + 34,  // abcdef
                                    left - 1,      left + 13,                                              // a b
                                    left + 7 - 1};                                                         // marker
  EXPECT_EQ(painted.glyph_lefts, expected);
  ASSERT_EQ(painted.glyph_tops.size(), expected.size());
  EXPECT_GT(painted.glyph_tops[6], painted.glyph_tops[0]);
  EXPECT_EQ(painted.quad_lefts, std::vector<float>{left});
}

TEST(LineLayoutPaint, ChipRowsPaintTheirTextPiecesAroundTheGaps) {
  zoda_test::ElementWindow w;
  std::vector<float> through_line, through_row;
  w.frame([&](zoda::Window& window, zoda::App& app) {
    zoda::WindowTextSystem& texts = window.text_system();
    // "ab", a 30 px gap, "cd": 58 px.
    RowSegments segments;
    segments.push_back({std::make_shared<const ShapedLine>(shape(texts, "ab")), 0, 2, px(0), px(14)});
    segments.push_back({nullptr, 2, 5, px(14), px(30)});
    segments.push_back({std::make_shared<const ShapedLine>(shape(texts, "cd")), 5, 7, px(44), px(14)});
    zoda::SmallVec<InputLine, 1> row;
    row.push_back(InputLine::segmented(SharedString("ab[x]cd"), std::move(segments), 7));
    LineLayout line;
    line.inline_lines(std::move(row));
    auto lefts = [&] {
      std::vector<float> out;
      for (const zoda::MonochromeSprite& sprite : window.next_frame_scene().monochrome_sprites())
        out.push_back(sprite.bounds.origin.x.value);
      window.next_frame_scene().clear();
      return out;
    };
    window.next_frame_scene().clear();
    line.paint({px(10), px(0)}, px(kLineHeight), TextAlign::Right, px(100), window, app);
    through_line = lefts();
    (void)line.rows[0].paint_pass({px(10), px(0)}, px(kLineHeight), TextAlign::Center, px(100), false, window, app);
    through_row = lefts();
  });
  // Right-aligned in 100 px the row starts at 42; centred on its own at 21. Nothing in the gap.
  EXPECT_EQ(through_line, (std::vector<float>{10 + 42 - 1, 10 + 42 + 6, 10 + 42 + 43, 10 + 42 + 50}));
  EXPECT_EQ(through_row, (std::vector<float>{10 + 21 - 1, 10 + 21 + 6, 10 + 21 + 43, 10 + 21 + 50}));
}

}  // namespace line_layout_test
