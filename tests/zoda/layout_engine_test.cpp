/*
 * Checks how styles become the layout library's styles and where the engine then places the nodes.
 * A tree is built from the bottom up, because requesting a node takes the ids of its children; the
 * root is then computed for an available space, and rectangles are read per node. Callers work in
 * logical pixels while the engine lays out in device pixels, so the scale given when requesting,
 * computing and reading has to agree unless a test varies it on purpose. Rectangles are cached as
 * they are read, and clearing the engine ends the frame, after which its ids are refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "zoda/style/layout_engine.h"
#include "zoda/style/style.h"
#include "zoda_layout/layout.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_layout_engine_test {

using namespace zoda;
using zoda::layout_engine::border_widths_to_layout;
using zoda::layout_engine::snap;
using zoda::layout_engine::to_layout;
namespace el = zoda_layout;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Compared with the engine's fatal message, so the two texts have to change together.
constexpr const char* kNotANode = "layout node id is not a node of the current tree";

// The engine only hands the window and the app on to measure callbacks, so the tests give it
// stand-ins that nothing dereferences and check that the callbacks receive exactly these.
struct StandIns {
  alignas(64) unsigned char window_storage[64];
  alignas(64) unsigned char app_storage[64];
  // Gives the same address on each call, so a test can compare it with the pointer that a callback
  // received. The storage holds no Window, so the reference may be passed on but not used.
  Window& window() { return *reinterpret_cast<Window*>(window_storage); }
  App& app() { return *reinterpret_cast<App*>(app_storage); }
};

// The numbers are logical pixels; the engine applies the scale.
Size<AvailableSpace> definite(float w, float h) {
  return {AvailableSpace::definite(px(w)), AvailableSpace::definite(px(h))};
}

Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }

// A row that leaves its children at their own size.
Style row() {
  Style s;
  s.display = style::Display::Flex;
  // Without this a child of automatic height would be stretched to the row's height.
  s.align_items = style::AlignItems::Start;
  return s;
}

Style sized(Length w, Length h) {
  Style s;
  s.size = {w, h};
  return s;
}

// GoogleTest makes a new fixture object for each test, so ids, cached rectangles and callbacks do
// not carry over from one test to the next.
class LayoutEngineTest : public ::testing::Test {
 protected:
  // The rem size is fixed at 16 here. The children must have been requested already in the current
  // frame, and the scale is applied to the style's lengths at this point, not when the layout is
  // computed.
  LayoutId node(Style s, std::vector<LayoutId> children = {}, float scale = 1) {
    return engine.request_layout(std::move(s), px(16), scale, children);
  }
  // Converts only the available space with its scale; the nodes keep the device lengths they were
  // requested with.
  void compute(LayoutId root, Size<AvailableSpace> space, float scale = 1) {
    engine.compute_layout(root, space, scale, cx.window(), cx.app());
  }

  LayoutEngine engine;
  StandIns cx;
};

TEST(LayoutEngineSnap, HalvesGoTowardZero) {
  // An exact half goes to the neighbour nearer zero, on both sides of it: 2.5 gives 2 and -2.5
  // gives -2, while 2.51 already gives 3.
  struct Case {
    float in, out;
  } cases[] = {{2.5f, 2}, {2.51f, 3}, {-2.5f, -2}, {-2.51f, -3}, {0.3f, 0}, {0.5f, 0}, {20.5f, 20}, {20.6f, 21}, {7, 7}};
  for (const Case& c : cases) EXPECT_EQ(snap(c.in), c.out) << c.in;
  // NaN is not equal to itself, so the table's comparison could not check it.
  EXPECT_TRUE(std::isnan(snap(kNaN)));
  EXPECT_EQ(snap(kInf), kInf);
}

TEST(LayoutEngineConversion, LengthsAreScaledAndSnapped) {
  // The scale is applied before snapping: 10.3 * 2 = 20.6 becomes 21, and 0.5 rem at scale 1.5 is
  // 0.5 * 16 * 1.5 = 12. Snapping first would give 20 for the former.
  struct Case {
    Length in;
    float scale;
    el::Length out;
  } cases[] = {
      {px(10.25f), 2, el::Length::points(20)},  // 20.5 snaps down
      {px(10.3f), 2, el::Length::points(21)},
      {px(-2.5f), 1, el::Length::points(-2)},   // negative lengths keep their sign
      {rems(1.5f), 1, el::Length::points(24)},  // rems times the rem size (16) first
      {rems(0.5f), 1.5f, el::Length::points(12)},
      {Length::fraction(0.5f), 2, el::Length::percent(0.5f)},  // fractions are not scaled
      {Length::fraction(0), 2, el::Length::percent(0)},        // 0% of an indefinite size is not 0
      {px(0), 2, el::Length::zero()},
      {Length::auto_(), 2, el::Length::auto_()},
  };
  for (const Case& c : cases) {
    Style s;
    s.size.width = c.in;
    s.margin.left = c.in;
    el::Style out = to_layout(s, px(16), c.scale);
    EXPECT_EQ(out.size.width, c.out) << c.in.value << " at " << c.scale;
    EXPECT_EQ(out.margin.left, c.out) << c.in.value << " at " << c.scale;
    // The same length is sent through a size, a margin and a bare set of edges, which all have to
    // convert alike.
    Edges<Length> edges = Edges<Length>::all(c.in);
    EXPECT_EQ(to_layout(edges, px(16), c.scale).right, c.out);
  }
  Style s;
  s.padding.top = rems(0.25f);
  s.gap = {relative(0.1f), px(3.4f)};
  s.scrollbar_width = rems(0.5f);
  el::Style out = to_layout(s, px(16), 2);
  // Both factors apply: 0.25 * 16 * 2 = 8, and the scrollbar below is 0.5 * 16 * 2 = 16.
  EXPECT_EQ(out.padding.top, el::Length::points(8));
  EXPECT_EQ(out.gap.width, el::Length::percent(0.1f));
  EXPECT_EQ(out.gap.height, el::Length::points(7));  // 6.8
  EXPECT_EQ(out.scrollbar_width, 16);
}

TEST(LayoutEngineConversion, BordersAreAtLeastOneDevicePixel) {
  // A width other than zero is not allowed to vanish: 0.2 would snap to 0 and is raised to 1, as
  // are -3 and NaN. Zero and negative zero stay zero, so an absent border takes no room. Larger
  // widths follow the usual snapping, 2.5 to 2.
  struct Case {
    AbsoluteLength width;
    float scale;
    el::Length out;
  } cases[] = {
      {px(0.2f), 1, el::Length::points(1)}, {px(0), 1, el::Length::zero()},   {px(-3), 1, el::Length::points(1)},
      {px(-0.0f), 2, el::Length::zero()},   {px(2.5f), 1, el::Length::points(2)}, {px(1.5f), 2, el::Length::points(3)},
      {rems(0.05f), 1, el::Length::points(1)}, {rems(0.25f), 2, el::Length::points(8)}, {px(kNaN), 1, el::Length::points(1)},
  };
  for (const Case& c : cases) {
    el::Edges<el::Length> out = border_widths_to_layout(Edges<AbsoluteLength>::all(c.width), px(16), c.scale);
    EXPECT_EQ(out.top, c.out) << c.width.value << " at " << c.scale;
    EXPECT_EQ(out.left, c.out) << c.width.value << " at " << c.scale;
  }
}

TEST(LayoutEngineConversion, KeywordsMatchByName) {
  // Fields that share an enum get different values here, such as align_items and align_self or the
  // two overflow axes, so a conversion that swapped them would fail.
  Style s;
  s.display = style::Display::Grid;
  s.overflow = {style::Overflow::Clip, style::Overflow::Scroll};
  s.position = style::Position::Absolute;
  s.aspect_ratio = 1.5f;
  s.align_items = style::AlignItems::Baseline;
  s.align_self = style::AlignItems::FlexEnd;
  s.align_content = style::AlignContent::SpaceEvenly;
  s.justify_content = style::AlignContent::SpaceAround;
  s.flex_direction = style::FlexDirection::ColumnReverse;
  s.flex_wrap = style::FlexWrap::WrapReverse;
  s.flex_basis = px(7);
  s.flex_grow = 2;
  s.flex_shrink = 0.5f;
  el::Style out = to_layout(s, px(16), 1);
  EXPECT_EQ(out.display, el::Display::Grid);
  EXPECT_EQ(out.overflow_x, el::Overflow::Clip);
  EXPECT_EQ(out.overflow_y, el::Overflow::Scroll);
  EXPECT_EQ(out.position, el::Position::Absolute);
  EXPECT_EQ(out.aspect_ratio, 1.5f);
  EXPECT_EQ(out.align_items, el::AlignItems::Baseline);
  EXPECT_EQ(out.align_self, el::AlignItems::FlexEnd);
  EXPECT_EQ(out.align_content, el::AlignContent::SpaceEvenly);
  EXPECT_EQ(out.justify_content, el::AlignContent::SpaceAround);
  EXPECT_EQ(out.flex_direction, el::FlexDirection::ColumnReverse);
  EXPECT_EQ(out.flex_wrap, el::FlexWrap::WrapReverse);
  EXPECT_EQ(out.flex_basis, el::Length::points(7));
  EXPECT_EQ(out.flex_grow, 2);
  EXPECT_EQ(out.flex_shrink, 0.5f);

  // Optional fields left unset must stay unset, because the layout library chooses its own
  // behaviour for those; a default filled in here would override it.
  el::Style defaults = to_layout(Style(), px(16), 1);
  EXPECT_EQ(defaults.display, el::Display::Block);
  EXPECT_FALSE(defaults.align_items || defaults.align_self || defaults.align_content || defaults.justify_content);
  EXPECT_FALSE(defaults.aspect_ratio);
  EXPECT_TRUE(defaults.size.width.is_auto() && defaults.inset.top.is_auto() && defaults.flex_basis.is_auto());
}

TEST(LayoutEngineConversion, GridTemplatesAndPlacements) {
  using K = el::TrackSize::Kind;
  // Zero and MinContent both give tracks that take one fraction of the free space and differ in
  // how they begin, while MaxContent uses no fraction at all.
  struct Case {
    style::TemplateMinSize min_size;
    el::TrackSize track;
  } templates[] = {
      {style::TemplateMinSize::Zero, {K::Fixed, el::Length::zero(), K::Fr, el::Length::zero(), 1}},
      {style::TemplateMinSize::MinContent, {K::MinContent, el::Length::zero(), K::Fr, el::Length::zero(), 1}},
      {style::TemplateMinSize::MaxContent, {K::Fixed, el::Length::zero(), K::MaxContent, el::Length::zero(), 0}},
  };
  for (const Case& c : templates) {
    Style s;
    // Different counts for rows and columns, so that exchanging the two would be noticed. The
    // tracks are expected unchanged at scale 2, as they contain no lengths other than zero.
    s.grid_rows = style::GridTemplate{3, c.min_size};
    s.grid_cols = style::GridTemplate{12, c.min_size};
    el::Style out = to_layout(s, px(16), 2);
    EXPECT_EQ(out.grid_template_rows, (el::GridTemplate{3, c.track}));
    EXPECT_EQ(out.grid_template_columns, (el::GridTemplate{12, c.track}));
  }
  el::Style none = to_layout(Style(), px(16), 1);
  // No template is expressed by a count of zero.
  EXPECT_EQ(none.grid_template_rows.count, 0);
  EXPECT_EQ(none.grid_template_columns.count, 0);
  EXPECT_EQ(none.grid_row_start, el::GridLine::auto_());
  EXPECT_EQ(none.grid_column_end, el::GridLine::auto_());

  Style s;
  // The row comes first, then the column. A negative line number is kept as it is.
  s.grid_location = style::GridLocation{{style::GridPlacement::line(2), style::GridPlacement::span(3)},
                                        {style::GridPlacement::line(-1), style::GridPlacement::auto_()}};
  el::Style out = to_layout(s, px(16), 1);
  EXPECT_EQ(out.grid_row_start, el::GridLine::at(2));
  EXPECT_EQ(out.grid_row_end, el::GridLine::spanning(3));
  EXPECT_EQ(out.grid_column_start, el::GridLine::at(-1));
  EXPECT_EQ(out.grid_column_end, el::GridLine::auto_());

  // Numbers set past 16 bits saturate instead of wrapping around to other lines.
  s.grid_location->row = {{style::GridPlacement::Kind::Line, 70000}, {style::GridPlacement::Kind::Span, -5}};
  out = to_layout(s, px(16), 1);
  // Wrapping around would have given 70000 - 65536 = 4464, a line number that looks valid.
  EXPECT_EQ(out.grid_row_start, el::GridLine::at(32767));
  // Spans have zero as their lower end, so -5 becomes 0 and not a large positive number.
  EXPECT_EQ(out.grid_row_end, el::GridLine::spanning(0));
}

TEST_F(LayoutEngineTest, LeafWithoutCallbackHasNoContent) {
  LayoutId leaf = node(Style());
  LayoutId root = node(row(), {leaf});
  compute(root, definite(300, 200));
  EXPECT_EQ(engine.layout_bounds(leaf, 1), rect(0, 0, 0, 0));
  // The root takes the definite width of 300, but its height is that of its content, which is zero
  // here in spite of the 200 available.
  EXPECT_EQ(engine.layout_bounds(root, 1), rect(0, 0, 300, 0));
}

TEST_F(LayoutEngineTest, BoundsAreRelativeToTheTopOfTheTreeInLogicalPixels) {
  Style inner = sized(px(20), px(10));
  inner.margin.left = px(5);
  LayoutId leaf = node(inner, {}, 2);
  Style middle = row();
  middle.padding = Edges<DefiniteLength>::all(px(3));
  middle.margin.top = px(7);
  LayoutId mid = node(middle, {leaf}, 2);
  LayoutId root = node(row(), {mid}, 2);
  compute(root, definite(300, 200), 2);
  // The width is the padding, margin and leaf together, 3 + 5 + 20 + 3 = 31, and the height 3 + 10
  // + 3 = 16. The margin of 7 moves the box down and is not part of it.
  EXPECT_EQ(engine.layout_bounds(mid, 2), rect(0, 7, 31, 16));
  // Measured from the root and not from the parent: x is 3 + 5 = 8 and y is 7 + 3 = 10.
  EXPECT_EQ(engine.layout_bounds(leaf, 2), rect(8, 10, 20, 10));
}

TEST_F(LayoutEngineTest, EdgesAreSnappedNotSizes) {
  // 0.3% of 100 and 10.3% of it place the siblings at 0.3 (10.3 wide) and 10.6 (10 wide).
  for (float scale : {1.0f, 2.0f}) {
    Style a = sized(relative(0.103f), px(10));
    a.margin.left = relative(0.003f);
    LayoutId first = node(a, {}, scale);
    LayoutId second = node(sized(relative(0.1f), px(10)), {}, scale);
    Style r = row();
    // Divided by the scale, so the row is 100 device pixels wide both times and the percentages
    // give the same device positions.
    r.size.width = px(100 / scale);
    LayoutId root = node(r, {first, second}, scale);
    compute(root, definite(500, 500), scale);
    Bounds<Pixels> b1 = engine.layout_bounds(first, scale), b2 = engine.layout_bounds(second, scale);
    // The left edge 0.3 snaps to 0 and the right edge 10.6 to 11, so the width is 11. Snapping the
    // size 10.3 by itself would give 10 and leave a gap before the next box, which starts at 11
    // and ends at 20.6, snapped to 21.
    EXPECT_EQ(b1, rect(0, 0, 11 / scale, 10)) << scale;
    EXPECT_EQ(b2, rect(11 / scale, 0, 10 / scale, 10)) << scale;
    EXPECT_EQ(b1.right(), b2.origin.x) << "touching at scale " << scale;
    // The next round builds its tree anew at the other scale.
    engine.clear();
  }
}

TEST_F(LayoutEngineTest, MeasureCallbacksWorkInLogicalPixels) {
  // What one call of a measure callback received, kept so that it can be checked after the layout
  // is done.
  struct Call {
    Size<std::optional<Pixels>> known;
    Size<AvailableSpace> available;
    Window* window;
    App* app;
  };
  std::vector<Call> calls;
  auto measure = [&calls](Pixels w, Pixels h) {
    // The sizes are captured by value, since the outer lambda has returned by the time the engine
    // calls this one. The list is captured by reference, because the calls have to arrive in the
    // vector above.
    return [&calls, w, h](Size<std::optional<Pixels>> known, Size<AvailableSpace> available, Window& window, App& app) {
      calls.push_back({known, available, &window, &app});
      return Size<Pixels>{w, h};
    };
  };
  // 10.2 logical pixels at scale 2 is 20.4 device pixels, rounded up to 21.
  LayoutId text = engine.request_measured_layout(Style(), px(16), 2, measure(px(10.2f), px(-4)));
  Style r = row();
  r.padding.left = px(10);
  LayoutId root = node(r, {text}, 2);
  compute(root, definite(200, 100), 2);
  // The measured width of 21 device pixels reads back as 10.5, and the negative height of -4
  // counts as zero.
  EXPECT_EQ(engine.layout_bounds(text, 2), rect(10, 0, 10.5f, 0));
  // Guards the access to the last element below, which is undefined on an empty vector.
  ASSERT_FALSE(calls.empty());
  for (const Call& c : calls) {
    EXPECT_EQ(c.window, &cx.window());
    EXPECT_EQ(c.app, &cx.app());
  }
  // Known sizes and definite space arrive in logical pixels: the 21 device pixels measured and
  // the row's 200 device pixels of height.
  const Call& last = calls.back();
  // By the last call the width has been settled from an earlier measurement and is passed back as
  // known.
  EXPECT_EQ(last.known.width, px(10.5f));
  EXPECT_EQ(last.available.height, AvailableSpace::definite(px(100)));
  engine.clear();

  // A fixed width reaches the callback as a known dimension; NaN counts as zero.
  calls.clear();
  text = engine.request_measured_layout(sized(px(50), Length::auto_()), px(16), 2, measure(px(kNaN), px(7.1f)));
  root = node(row(), {text}, 2);
  compute(root, {AvailableSpace::min_content(), AvailableSpace::max_content()}, 2);
  // The styled width of 50 wins over the NaN that was measured. The height is 7.1 * 2 = 14.2
  // device pixels, rounded up to 15, which is 7.5 logical pixels.
  EXPECT_EQ(engine.layout_bounds(text, 2), rect(0, 0, 50, 7.5f));
  ASSERT_FALSE(calls.empty());
  // Already known at the first call, because it comes from the style and not from a measurement.
  EXPECT_EQ(calls.front().known.width, px(50));
  EXPECT_EQ(calls.front().available.height, AvailableSpace::max_content());
}

TEST_F(LayoutEngineTest, MeasureCallbacksAreReleasedAtClear) {
  // Serves as a witness: its count shows how many copies of the callback's capture are still
  // alive.
  auto token = std::make_shared<int>(0);
  engine.request_measured_layout(Style(), px(16), 1, [token](auto, auto, Window&, App&) { return Size<Pixels>{}; });
  // One owner is this test and the other is the callback kept by the engine, so no further copy
  // was left behind on the way in.
  EXPECT_EQ(token.use_count(), 2);
  engine.clear();
  EXPECT_EQ(token.use_count(), 1);
}

TEST_F(LayoutEngineTest, RootComputedAgainForOtherSpaceReportsTheNewLayout) {
  LayoutId half = node(sized(relative(0.5f), px(10)));
  LayoutId root = node(row(), {half});
  compute(root, definite(300, 100));
  // Half of 300. Reading it also puts the rectangle in the cache, so the computation for 200 below
  // has to drop it, or 150 would be reported again.
  EXPECT_EQ(engine.layout_bounds(half, 1), rect(0, 0, 150, 10));
  EXPECT_EQ(engine.layout_bounds(root, 1), rect(0, 0, 300, 10));
  compute(root, definite(200, 100));
  EXPECT_EQ(engine.layout_bounds(half, 1), rect(0, 0, 100, 10));
  EXPECT_EQ(engine.layout_bounds(root, 1), rect(0, 0, 200, 10));
  // The same space again gives the same rectangles.
  compute(root, definite(200, 100));
  EXPECT_EQ(engine.layout_bounds(half, 1), rect(0, 0, 100, 10));
  // One rectangle for each of the two nodes, however often the root was computed.
  EXPECT_EQ(engine.cached_rectangles(), 2u);
}

TEST_F(LayoutEngineTest, RootComputedAgainInTheSameSpaceAfterChangesReportsTheNewLayout) {
  // Both lengths are relative to the parent, so this leaf shows at once whether the size of inner
  // has changed.
  LayoutId half = node(sized(relative(0.5f), relative(1)));
  LayoutId inner = node(row(), {half});
  LayoutId root = node(row(), {inner});
  compute(root, definite(300, 100));
  EXPECT_EQ(engine.layout_bounds(half, 1), rect(0, 0, 0, 0));  // the row sizes `inner` to content

  // Stretched between two computations in the same space.
  engine.stretch_auto_size_to_fill(inner, {px(200), px(40)}, 1);
  compute(root, definite(300, 100));
  // Half of the 200 that inner was stretched to, and all of its 40. The space is the same as
  // before, so the engine cannot decide by the space alone that the earlier layout still holds.
  EXPECT_EQ(engine.layout_bounds(half, 1), rect(0, 0, 100, 40));

  // Another root computed in between.
  compute(half, definite(50, 50));
  // Computed as a root, the node resolves its percentages against the space itself: half of 50 is
  // 25, and the full height is 50.
  EXPECT_EQ(engine.layout_bounds(half, 1), rect(0, 0, 25, 50));
  compute(root, definite(300, 100));
  // The layout of half as a root has replaced its place in the tree, and computing the old root
  // again must restore it.
  EXPECT_EQ(engine.layout_bounds(half, 1), rect(0, 0, 100, 40));

  // Another scale factor for the same logical space.
  compute(root, definite(300, 100), 2);
  EXPECT_EQ(engine.layout_bounds(half, 2), rect(0, 0, 50, 20));  // device lengths stay as styled
}

TEST_F(LayoutEngineTest, DeepNodeFillsTheTablesForEveryAncestor) {
  // The chain runs from the innermost leaf at the front to the outermost row at the back, 21 nodes
  // in all.
  std::vector<LayoutId> chain{node(sized(px(4), px(4)))};
  for (int i = 0; i < 20; i++) {
    Style s = row();
    s.padding.left = px(1);
    chain.push_back(node(s, {chain.back()}));
  }
  compute(chain.back(), definite(300, 100));
  // Computing fills no rectangles by itself; that happens when one is read.
  EXPECT_EQ(engine.cached_rectangles(), 0u);
  // Each of the 20 rows adds one pixel of padding on the left, which puts the leaf at x = 20.
  EXPECT_EQ(engine.layout_bounds(chain.front(), 1), rect(20, 0, 4, 4));
  // A position depends on all ancestors, so reading the leaf alone has stored the rectangles of
  // the whole chain.
  EXPECT_EQ(engine.cached_rectangles(), chain.size());
  for (size_t i = 0; i < chain.size(); i++)
    EXPECT_EQ(engine.layout_bounds(chain[i], 1).origin.x, px(float(20 - i))) << i;
  // The reads in the loop were answered from the cache and added nothing.
  EXPECT_EQ(engine.cached_rectangles(), chain.size());
  engine.clear();
  EXPECT_EQ(engine.cached_rectangles(), 0u);
}

// A frame of many nodes (a list measuring all its items) grows the tables; the small frames after
// it, once the tables are cut back at a clear, still find every rectangle.
TEST_F(LayoutEngineTest, SmallFramesAfterALargeOneFindTheirRectangles) {
  // A large frame comes before a tiny one, and then again a middle-sized one, so the tables are
  // used both after growing and after being cut back.
  for (size_t frame_nodes : {size_t(20000), size_t(3), size_t(5000), size_t(1)}) {
    SCOPED_TRACE(frame_nodes);
    std::vector<LayoutId> leaves;
    for (size_t i = 0; i < frame_nodes; i++) leaves.push_back(node(sized(px(2), px(1))));
    LayoutId root = node(row(), leaves);
    // Wider than the largest row, 20000 * 2 = 40000, so that no leaf is shrunk to fit.
    compute(root, definite(100000, 10));
    // An ASSERT, so a broken table stops at the first wrong rectangle and does not print thousands
    // of failures.
    for (size_t i = 0; i < leaves.size(); i++) ASSERT_EQ(engine.layout_bounds(leaves[i], 1), rect(2.0f * i, 0, 2, 1)) << i;
    EXPECT_EQ(engine.cached_rectangles(), leaves.size() + 1);  // the root's too
    engine.clear();
    EXPECT_EQ(engine.cached_rectangles(), 0u);
  }
}

TEST_F(LayoutEngineTest, StretchingFillsOnlyAutoSizes) {
  LayoutId fixed = node(sized(px(100), px(50)));
  // Neither side is automatic, so the request changes nothing and the styled 100 x 50 is kept.
  engine.stretch_auto_size_to_fill(fixed, {px(300), px(400)}, 1);
  compute(fixed, {AvailableSpace::max_content(), AvailableSpace::max_content()});
  EXPECT_EQ(engine.layout_bounds(fixed, 1), rect(0, 0, 100, 50));

  LayoutId auto_width = node(sized(Length::auto_(), px(25)), {}, 2);
  engine.stretch_auto_size_to_fill(auto_width, {px(300.25f), px(400)}, 2);
  compute(auto_width, {AvailableSpace::max_content(), AvailableSpace::max_content()}, 2);
  // The width was automatic and is filled, 300.25 * 2 = 600.5 in device pixels; the height is
  // fixed and keeps its 25.
  EXPECT_EQ(engine.layout_bounds(auto_width, 2), rect(0, 0, 300, 25));  // 600.5 snaps to 600

  // A root whose cached measurement depended on its auto size is measured again.
  LayoutId child = node(sized(relative(1), relative(1)));
  LayoutId root = node(row(), {child});
  // This first computation matters: it leaves a measurement made with the automatic size, which
  // the stretching below has to invalidate.
  compute(root, {AvailableSpace::max_content(), AvailableSpace::max_content()});
  engine.stretch_auto_size_to_fill(root, {px(80), px(60)}, 1);
  compute(root, {AvailableSpace::max_content(), AvailableSpace::max_content()});
  // The child fills its parent, so it shows the new 80 x 60 only if the root was measured again.
  EXPECT_EQ(engine.layout_bounds(child, 1), rect(0, 0, 80, 60));
}

TEST_F(LayoutEngineTest, IdsOfAnEarlierFrameAreFatal) {
  LayoutId leaf = node(Style());
  LayoutId root = node(row(), {leaf});
  compute(root, definite(10, 10));
  // From here on the ids above belong to a past frame. Each entry point that takes an id has to
  // notice that for itself, including the list of children given with a new node.
  engine.clear();
  EXPECT_FATAL(engine.layout_bounds(leaf, 1), kNotANode);
  EXPECT_FATAL(compute(root, definite(10, 10)), kNotANode);
  EXPECT_FATAL(engine.stretch_auto_size_to_fill(root, {px(1), px(1)}, 1), kNotANode);
  EXPECT_FATAL(node(row(), {leaf}), kNotANode);
  // An id that no request returned is refused in the same way as a stale one.
  EXPECT_FATAL(engine.layout_bounds(LayoutId{0x7777'0000'0000'0001}, 1), kNotANode);
  // The engine goes on working in the new frame.
  LayoutId fresh = node(sized(px(3), px(4)));
  compute(fresh, definite(10, 10));
  EXPECT_EQ(engine.layout_bounds(fresh, 1), rect(0, 0, 3, 4));
}

TEST_F(LayoutEngineTest, ScriptValuesGiveFiniteRectangles) {
  // Styles reach the engine from mods: nothing they hold may crash it or leak into rectangles.
  const float values[] = {kNaN, kInf, -kInf, 3e38f, -3e38f, -50, 1e-30f};
  std::vector<LayoutId> kids;
  // Puts each value into nearly every length and factor of a style at once, in pixels, rems and
  // fractions, so that they also meet in sums and products inside the layout.
  for (float v : values) {
    Style s = sized(px(v), rems(v));
    s.margin = Edges<Length>::all(px(v));
    s.padding = Edges<DefiniteLength>::all(relative(v));
    s.border_widths = Edges<AbsoluteLength>::all(rems(v));
    s.min_size = {px(v), relative(v)};
    s.max_size = {rems(v), px(v)};
    s.flex_grow = v;
    s.flex_shrink = v;
    s.aspect_ratio = v;
    s.gap = {px(v), relative(v)};
    s.inset = Edges<Length>::all(px(v));
    // NaN < 0 is false, so NaN takes the relative branch; the three negative values take the
    // absolute one.
    s.position = v < 0 ? style::Position::Absolute : style::Position::Relative;
    s.scrollbar_width = px(v);
    s.overflow = {style::Overflow::Scroll, style::Overflow::Scroll};
    // The callback returns the value and its negation, so one of the two sides is negative for
    // each number. The value is used as the rem size as well.
    kids.push_back(engine.request_measured_layout(s, px(v), 1, [v](auto, auto, Window&, App&) {
      return Size<Pixels>{px(v), px(-v)};
    }));
    // The same style once more as a leaf without a callback, at the usual rem size. Seven values
    // thus give 14 nodes.
    kids.push_back(node(s, {}, 1));
  }
  Style grid;
  grid.display = style::Display::Grid;
  grid.grid_cols = style::GridTemplate{3, style::TemplateMinSize::MinContent};
  // The first six nodes, those for NaN and both infinities, go into the grid and the other eight
  // directly into the wrapping row. Each node has one parent, and both kinds of layout meet the
  // odd values.
  std::vector<LayoutId> top{node(grid, {kids.begin(), kids.begin() + 6})};
  top.insert(top.end(), kids.begin() + 6, kids.end());
  Style wrap = row();
  wrap.flex_wrap = style::FlexWrap::Wrap;
  LayoutId root = node(wrap, top);
  // The available space holds such values too, so they reach the layout from above as well as from
  // the styles.
  for (Size<AvailableSpace> space :
       {definite(kNaN, kInf), definite(-5, 3e38f), Size<AvailableSpace>{AvailableSpace::min_content(), AvailableSpace::max_content()}}) {
    compute(root, space);
    for (LayoutId id : kids) {
      Bounds<Pixels> b = engine.layout_bounds(id, 1);
      // Only finiteness is required, since there is no meaningful position to expect for such
      // styles.
      EXPECT_TRUE(std::isfinite(b.origin.x.value) && std::isfinite(b.origin.y.value) &&
                  std::isfinite(b.size.width.value) && std::isfinite(b.size.height.value));
    }
  }
}

// A box of style `style` holding two 30 x 20 leaves, beside a 30 x 20 leaf in a 200 x 100 row,
// its layout requested right after that of a box of style `before` (when given): the rectangles
// of the box, its leaves and the leaf beside it.
struct Request {
  // A style together with the two numbers that its conversion depends on.
  Style style;
  float rem_size = 16;
  float scale = 1;
};
std::vector<Bounds<Pixels>> placed_after(const std::optional<Request>& before, const Request& box_request) {
  LayoutEngine engine;
  StandIns cx;
  auto request = [&](const Request& r, std::vector<LayoutId> children) {
    return engine.request_layout(r.style, px(r.rem_size), r.scale, children);
  };
  auto leaf = [&] { return request({sized(px(30), px(20))}, {}); };
  // All leaves are requested up front. One requested between the two boxes would itself be the
  // request before the box, and the pair under test would no longer be neighbours.
  LayoutId first_a = leaf(), first_b = leaf(), a = leaf(), b = leaf(), beside = leaf();
  // This box is left out of the tree, so it can affect the result only through what the engine
  // remembers of its request.
  if (before) (void)request(*before, {first_a, first_b});
  LayoutId box = request(box_request, {a, b});
  Style root = row();
  root.size = {px(200), px(100)};
  LayoutId top = request({root}, {box, beside});
  // Computed and read at scale 1 even when the box was requested at another scale, so a difference
  // in scale shows in the rectangles.
  engine.compute_layout(top, definite(200, 100), 1, cx.window(), cx.app());
  // The leaves and the neighbour are included because many fields, such as gap or alignment, move
  // these and leave the box itself unchanged.
  return {engine.layout_bounds(box, 1), engine.layout_bounds(a, 1), engine.layout_bounds(b, 1),
          engine.layout_bounds(beside, 1)};
}

// Siblings often share a style, and the engine may reuse the conversion of the one before; a
// style that differs from the one before in any single field, or comes at another rem size or
// scale, is still laid out as its own.
TEST_F(LayoutEngineTest, StylesComingBackAmongOthersKeepTheirOwnLayout) {
  // Two styles in turn (as a container and its panel alternate), then twelve widths in turn
  // twice over, more than the conversions kept: each leaf is laid out with the style it asked
  // for, whether that was converted afresh or served again.
  Style narrow = sized(px(10), px(5));
  Style tall = sized(px(20), px(30));
  // The margin moves the box to the right by 3 and shows that more than the size is taken from the
  // right style.
  tall.margin.left = px(3);
  std::vector<LayoutId> leaves;
  std::vector<Bounds<Pixels>> expected;
  // The top edge of the next leaf. The leaves are stacked in a column, so it grows by the height
  // of each.
  float y = 0;
  for (int i = 0; i < 4; ++i) {
    // The turns are narrow, tall, narrow, tall, which end at y = 5 + 30 + 5 + 30 = 70.
    const bool odd = i % 2 == 1;
    leaves.push_back(node(odd ? tall : narrow));
    expected.push_back(odd ? rect(3, y, 20, 30) : rect(0, y, 10, 5));
    y += odd ? 30 : 5;
  }
  // In the second round each width comes back after eleven others, when its conversion may have
  // been replaced. The 24 leaves add 48 to the 70, so the column stays well inside the 500
  // available and nothing shrinks.
  for (int round = 0; round < 2; ++round) {
    for (int w = 0; w < 12; ++w) {
      leaves.push_back(node(sized(px(float(w + 1)), px(2))));
      expected.push_back(rect(0, y, float(w + 1), 2));
      y += 2;
    }
  }
  Style column = row();
  column.flex_direction = style::FlexDirection::Column;
  LayoutId root = node(column, leaves);
  compute(root, definite(500, 500));
  for (size_t i = 0; i < leaves.size(); ++i) EXPECT_EQ(engine.layout_bounds(leaves[i], 1), expected[i]) << i;
}

TEST(LayoutEngineConversion, AStyleRequestedAfterAnotherIsItsOwn) {
  Style base = row();
  // A fixed height leaves free room above and below the leaves, without which the alignment cases
  // would change nothing.
  base.size.height = px(50);
  base.scrollbar_width = px(6);
  // Works on a copy, so a change made for one case does not reach the others.
  auto with = [&](auto change) {
    Style s = base;
    change(s);
    return s;
  };
  // The scrollbar's width takes up room only when the box scrolls, so that case needs a scrolling
  // style on both sides.
  Style scrolling = with([](Style& s) { s.overflow.y = style::Overflow::Scroll; });
  Style wide = with([](Style& s) { s.size.width = px(100); });
  Style narrow = with([](Style& s) { s.size.width = px(40); });
  // Two leaves of 30 do not fit side by side in 40, so they wrap onto two lines. The align content
  // case starts from here, as it needs lines to distribute.
  Style narrow_wrapping = with([](Style& s) {
    s.size.width = px(40);
    s.flex_wrap = style::FlexWrap::Wrap;
  });
  // Together with the neighbour's 30 this asks for 220 of the 200 available, so the shrink factor
  // has something to act on.
  Style wider_than_room = with([](Style& s) { s.size.width = px(190); });
  Style grid = with([](Style& s) { s.display = style::Display::Grid; });
  // Its padding is 16 at the usual rem size and 20 at the other one, although the style itself is
  // the same.
  Style rem_padded = with([](Style& s) { s.padding.top = rems(1); });
  // The width converts to 10 at scale 1 and to 21 at scale 2, as 20.6 snaps up.
  Style fractional = with([](Style& s) { s.size.width = px(10.3f); });
  struct Case {
    const char* name;
    // The two requests of a row differ in one respect only, so a comparison that overlooked that
    // field would let the earlier conversion be used for the later style. A new style field needs
    // a row of its own here.
    Request before, after;
  } cases[] = {
      {"display", {base}, {with([](Style& s) { s.display = style::Display::Block; })}},
      {"display none", {base}, {with([](Style& s) { s.display = style::Display::None; })}},
      {"overflow", {base}, {scrolling}},
      {"scrollbar width", {scrolling}, {with([](Style& s) {
         s.overflow.y = style::Overflow::Scroll;
         s.scrollbar_width = px(9);
       })}},
      {"position", {base}, {with([](Style& s) { s.position = style::Position::Absolute; })}},
      {"inset", {base}, {with([](Style& s) { s.inset.left = px(5); })}},
      {"size", {base}, {wide}},
      {"min size", {base}, {with([](Style& s) { s.min_size.width = px(100); })}},
      {"max size", {base}, {with([](Style& s) { s.max_size.width = px(40); })}},
      {"aspect ratio", {base}, {with([](Style& s) { s.aspect_ratio = 2.0f; })}},
      {"margin", {base}, {with([](Style& s) { s.margin.left = px(5); })}},
      {"padding", {base}, {with([](Style& s) { s.padding.top = px(3); })}},
      {"border", {base}, {with([](Style& s) { s.border_widths.left = px(2); })}},
      {"align items", {base}, {with([](Style& s) { s.align_items = style::AlignItems::End; })}},
      {"align self", {base}, {with([](Style& s) { s.align_self = style::AlignItems::End; })}},
      {"align content", {narrow_wrapping}, {with([](Style& s) {
         s.size.width = px(40);
         s.flex_wrap = style::FlexWrap::Wrap;
         s.align_content = style::AlignContent::End;
       })}},
      {"justify content", {wide}, {with([](Style& s) {
         s.size.width = px(100);
         s.justify_content = style::AlignContent::Center;
       })}},
      {"gap", {base}, {with([](Style& s) { s.gap.width = px(4); })}},
      {"direction", {base}, {with([](Style& s) { s.flex_direction = style::FlexDirection::Column; })}},
      {"wrap", {narrow}, {narrow_wrapping}},
      {"basis", {base}, {with([](Style& s) { s.flex_basis = px(100); })}},
      {"grow", {base}, {with([](Style& s) { s.flex_grow = 1; })}},
      {"shrink", {wider_than_room}, {with([](Style& s) {
         s.size.width = px(190);
         s.flex_shrink = 0;
       })}},
      {"grid columns", {grid}, {with([](Style& s) {
         s.display = style::Display::Grid;
         s.grid_cols = style::GridTemplate{2, style::TemplateMinSize::Zero};
       })}},
      {"grid rows", {grid}, {with([](Style& s) {
         s.display = style::Display::Grid;
         s.grid_rows = style::GridTemplate{2, style::TemplateMinSize::MaxContent};
       })}},
      {"rem size", {rem_padded}, {rem_padded, 20}},
      {"scale", {fractional}, {fractional, 16, 2}},
  };
  for (const Case& c : cases) {
    // The reference: the same box in an engine that saw no differing box before it.
    std::vector<Bounds<Pixels>> own = placed_after(std::nullopt, c.after);
    // Guards the table itself. If both styles gave the same rectangles, a wrongly reused
    // conversion would go unnoticed in that row.
    EXPECT_NE(own, placed_after(std::nullopt, c.before)) << c.name << ": the case changes nothing";
    EXPECT_EQ(placed_after(c.before, c.after), own) << c.name;
    // The style right after itself, where reuse is allowed and has to give the same rectangles.
    EXPECT_EQ(placed_after(c.after, c.after), own) << c.name;
  }

  // A grid item's place, requested right after a sibling in another place.
  LayoutEngine engine;
  StandIns cx;
  Style cell = sized(px(30), px(20));
  Style placed = cell;
  // The two cells differ in nothing but this field, so a reused conversion would lose the place.
  placed.grid_location = style::GridLocation{{style::GridPlacement::line(2), style::GridPlacement::auto_()},
                                             {style::GridPlacement::line(2), style::GridPlacement::auto_()}};
  LayoutId first = engine.request_layout(cell, px(16), 1, {});
  LayoutId second = engine.request_layout(placed, px(16), 1, {});
  Style grid_root = sized(px(200), px(100));
  grid_root.display = style::Display::Grid;
  grid_root.grid_cols = style::GridTemplate{2, style::TemplateMinSize::Zero};
  grid_root.grid_rows = style::GridTemplate{2, style::TemplateMinSize::Zero};
  LayoutId root = engine.request_layout(grid_root, px(16), 1, std::vector{first, second});
  engine.compute_layout(root, definite(200, 100), 1, cx.window(), cx.app());
  EXPECT_EQ(engine.layout_bounds(first, 1), rect(0, 0, 30, 20));
  EXPECT_EQ(engine.layout_bounds(second, 1), rect(100, 50, 30, 20));

  // A request that failed leaves its style to be laid out when it comes again.
  LayoutEngine again;
  // Its only use is to be out of date after the clear, so that the request below fails on its
  // child.
  LayoutId stale = again.request_layout(sized(px(1), px(1)), px(16), 1, {});
  again.clear();
  Style wide_row = row();
  wide_row.size = {px(50), px(5)};
  // The style is new to this engine, so the failure comes while it is being requested for the
  // first time.
  EXPECT_FATAL(again.request_layout(wide_row, px(16), 1, std::vector{stale}), kNotANode);
  // The same style straight after the failure: if the engine had noted it as converted without
  // finishing, the box would get the wrong size.
  LayoutId fresh = again.request_layout(wide_row, px(16), 1, {});
  again.compute_layout(fresh, definite(200, 100), 1, cx.window(), cx.app());
  EXPECT_EQ(again.layout_bounds(fresh, 1), rect(0, 0, 50, 5));
}

}  // namespace zoda_layout_engine_test
