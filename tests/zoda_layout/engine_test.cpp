/*
 * Builds small trees in the layout engine, lays them out and compares positions, sizes, styles and
 * work counters with values worked out by hand. Trees grow from the leaves up, because a container
 * takes the ids of children that exist already; compute_layout then fills in the results that
 * layout() reads back. Measured leaves get their size from a callback, which the tests also use to
 * watch what the engine asks. The fixture turns the engine's fatal errors into exceptions, so that
 * misuse can be checked by its message. Later tests cover caching, hostile numbers, the reuse of a
 * previous or named style, and very deep trees.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "zoda_layout/layout.h"

namespace {

using namespace zoda_layout;

// Its own type, so that fatal_of catches the engine's fatal errors and lets other exceptions
// through to gtest. It copies the text and so does not depend on the handler's pointer afterwards.
struct LayoutFatal {
  std::string message;
};

// Fatal errors of the engine become exceptions for the length of a test.
class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    // The handler leaves by throwing, so the engine call that failed does not go on. The handler
    // it replaces is kept for TearDown.
    previous_ = set_fatal_handler([](const char* m) { throw LayoutFatal{m}; });
  }
  // The handler is set by a free function and not on the engine, so without this step it would
  // stay in place after the test.
  void TearDown() override { set_fatal_handler(previous_); }

  // Runs f and returns the message of the fatal error it ended with. The call must be made inside
  // f: one made before fatal_of would throw outside the try block.
  static std::string fatal_of(auto&& f) {
    try {
      f();
    } catch (const LayoutFatal& e) {
      return e.message;
    }
    return "";
  }

  // gtest makes a new fixture object for each test, so node ids, caches and the previous style do
  // not carry over from one test to the next.
  Engine engine;
  FatalHandler previous_ = nullptr;
};

// The space most tests lay out in. Its width of 800 is the number behind many expected values,
// such as 80 for one of ten equal cells.
constexpr Size<AvailableSpace> kSpace{AvailableSpace::definite(800), AvailableSpace::definite(600)};
constexpr char kBadId[] = "layout node id is not a node of the current tree";

// Sets only the two sizes; the other fields keep the defaults of Style.
Style sized(float w, float h) {
  Style s;
  s.size = {Length::points(w), Length::points(h)};
  return s;
}

// Checks position, size and content size for NaN and infinity. The scrollbar size is not looked
// at.
bool finite(const Layout& l) {
  for (float v : {l.location.x, l.location.y, l.size.width, l.size.height, l.content_size.width, l.content_size.height})
    if (!std::isfinite(v)) return false;
  return true;
}

TEST_F(EngineTest, NodesKnowTheirChildrenParentsAndContexts) {
  int text = 0;
  NodeId a = engine.new_leaf(sized(10, 10));
  NodeId b = engine.new_measured_leaf(Style{}, &text);
  NodeId c = engine.new_leaf(Style{});
  // A node has one parent, so b and c belong to inner from here on and root may take only a and
  // inner.
  NodeId inner = engine.new_node(Style{}, std::vector{b, c});
  NodeId root = engine.new_node(Style{}, std::vector{a, inner});
  EXPECT_EQ(engine.node_count(), 5u);
  ASSERT_EQ(engine.children(root).size(), 2u);
  EXPECT_EQ(engine.children(root)[0], a);
  EXPECT_EQ(engine.children(root)[1], inner);
  EXPECT_EQ(engine.parent(b), inner);
  EXPECT_EQ(engine.parent(inner), root);
  EXPECT_FALSE(engine.parent(root));
  EXPECT_EQ(engine.measure_context(b), &text);
  EXPECT_EQ(engine.measure_context(a), nullptr);
  std::vector<NodeId> subtree{a};  // appended to
  engine.collect_subtree(inner, subtree);
  // What was in the vector stays in front, then a node comes before its children: inner, b, c.
  EXPECT_EQ(subtree, (std::vector{a, inner, b, c}));
}

TEST_F(EngineTest, IdsEndWithClearAndBadIdsAreFatal) {
  NodeId leaf = engine.new_leaf(Style{});
  NodeId root = engine.new_node(Style{}, std::vector{leaf});
  EXPECT_TRUE(engine.contains(root));
  EXPECT_EQ(fatal_of([&] { engine.new_node(Style{}, std::vector{leaf}); }), "layout node already has a parent");
  NodeId twice = engine.new_leaf(Style{});
  // One list naming the same child twice is refused just like a child that another container
  // holds.
  EXPECT_EQ(fatal_of([&] { engine.new_node(Style{}, std::vector{twice, twice}); }), "layout node already has a parent");
  engine.clear();
  EXPECT_EQ(engine.node_count(), 0u);
  EXPECT_FALSE(engine.contains(root));
  // Made before the stale ids are tried, so that both kinds of stale id occur: leaf names a slot
  // that is in use again, root one that has not been filled since the clear.
  NodeId fresh = engine.new_leaf(Style{});
  EXPECT_NE(fresh, leaf);  // the same slot, another generation
  EXPECT_EQ(fatal_of([&] { engine.layout(leaf); }), kBadId);
  // Stale ids are refused wherever they come in: reading a layout, computing one, setting a style
  // and as a child of a new node.
  EXPECT_EQ(fatal_of([&] { engine.compute_layout(root, kSpace); }), kBadId);
  EXPECT_EQ(fatal_of([&] { engine.set_style(root, Style{}); }), kBadId);
  EXPECT_EQ(fatal_of([&] { engine.new_node(Style{}, std::vector{leaf}); }), kBadId);
  EXPECT_EQ(fatal_of([&] { engine.children(NodeId{}); }), kBadId);
}

TEST_F(EngineTest, MeasuredLeavesGetContentBoxQuestionsAndAnswers) {
  struct Call {
    MeasureInput input;
  };
  std::vector<Call> calls;
  // The answer is read through the context pointer at each call, so assigning to the variable
  // below changes what the leaf measures without making a new leaf.
  auto measure = [&](NodeId, void* context, const MeasureInput& in) -> Size<float> {
    calls.push_back({in});
    return *static_cast<Size<float>*>(context);
  };
  Size<float> answer{40.5f, 12.25f};
  Style leaf_style;
  // The second and fourth values are the horizontal ones, 2 + 4 = 6, and the first and third the
  // vertical ones, 1 + 3 = 4. Four different values show up a mixed-up axis.
  leaf_style.padding = {Length::points(1), Length::points(2), Length::points(3), Length::points(4)};
  NodeId leaf = engine.new_measured_leaf(leaf_style, &answer);
  Style row;
  row.align_items = AlignItems::FlexStart;
  NodeId root = engine.new_node(row, std::vector{leaf});
  engine.compute_layout(root, kSpace, MeasureFunction::of(measure));
  // 40.5 + 6 = 46.5 wide and 12.25 + 4 = 16.25 high.
  EXPECT_EQ(engine.layout(leaf).size, (Size<float>{46.5f, 16.25f}));  // unrounded, padding added
  ASSERT_FALSE(calls.empty());
  // The flex base size: the content's max-content width, nothing known yet.
  EXPECT_FALSE(calls[0].input.known_width);
  EXPECT_EQ(calls[0].input.available_width.kind, AvailableSpace::Kind::MaxContent);
  // Later questions know the width that the flex algorithm settled, without the padding.
  bool saw_width = false;
  // The width to look for is that of the content, 40.5, and not the 46.5 of the whole box.
  for (const Call& c : calls) saw_width |= c.input.known_width == 40.5f;
  EXPECT_TRUE(saw_width);
  // One question settles the width and at most one more asks for the height at that width.
  EXPECT_LE(engine.stats().measure_calls, 2u);

  // Negative and non-finite answers count as zero.
  for (Size<float> bad : {Size<float>{-5, -1}, Size<float>{std::nanf(""), std::numeric_limits<float>::infinity()}}) {
    answer = bad;
    // The style is the same, but giving it again makes the engine drop what it has cached for the
    // leaf. The engine cannot see that the callback's answer changed, and would otherwise keep the
    // 46.5 from before.
    engine.set_style(leaf, leaf_style);
    engine.compute_layout(root, kSpace, MeasureFunction::of(measure));
    EXPECT_TRUE(finite(engine.layout(leaf)));
    // With no content width only the padding is left: 2 + 4 = 6.
    EXPECT_EQ(engine.layout(leaf).size.width, 6);
  }
  // A leaf with both sizes fixed is never asked.
  calls.clear();
  NodeId fixed = engine.new_measured_leaf(sized(10, 10), &answer);
  // The calls were cleared just before, so any call seen after this layout comes from the fixed
  // leaf's tree.
  engine.compute_layout(engine.new_node(Style{}, std::vector{fixed}), kSpace, MeasureFunction::of(measure));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(engine.layout(fixed).size, (Size<float>{10, 10}));
}

TEST_F(EngineTest, AWrappingRowOfMeasuredLeavesMeasuresEachAtMostTwice) {
  auto measure = [](NodeId, void*, const MeasureInput& in) -> Size<float> {
    // Unasked for a width, a leaf is 37 wide and 555 / 37 = 15 high.
    float w = in.known_width.value_or(37);
    return {w, 555.0f / w};  // text-like: narrower is taller
  };
  std::vector<NodeId> leaves;
  for (int i = 0; i < 1000; i++) leaves.push_back(engine.new_measured_leaf(Style{}, nullptr));
  Style row;
  row.flex_wrap = FlexWrap::Wrap;
  NodeId root = engine.new_node(row, leaves);
  engine.compute_layout(root, kSpace, MeasureFunction::of(measure));
  // Two questions for each of 1000 leaves. A count that grew with the number of lines or leaves
  // per line would go past this.
  EXPECT_LE(engine.stats().measure_calls, 2000u);
  // 21 x 37 = 777 fits and 22 x 37 = 814 does not, so the leaf with index 21 is the first of the
  // second line.
  EXPECT_EQ(engine.layout(leaves[21]).location.x, 0);  // 21 leaves of 37 fit in 800
  // The second line starts below the first, which is as high as its leaves: 15.
  EXPECT_EQ(engine.layout(leaves[21]).location.y, 15);
}

TEST_F(EngineTest, MinAndMaxContentSpacesSizeRootsByTheirContent) {
  // Text-like: 20 wide at the narrowest, 60 at the widest.
  auto measure = [](NodeId, void*, const MeasureInput& in) -> Size<float> {
    // A width that the engine has settled wins over the available space. Otherwise the kind of
    // space decides: a definite 800, for example, is clamped to 60.
    float w = in.known_width.value_or(in.available_width.kind == AvailableSpace::Kind::MinContent ? 20.0f
                                      : in.available_width.kind == AvailableSpace::Kind::Definite
                                          ? std::clamp(in.available_width.value, 20.0f, 60.0f)
                                          : 60.0f);
    return {w, 1200 / w};
  };
  // The space is the one given for the width; the width is what the root must come out at.
  struct Case {
    Display display;
    AvailableSpace space;
    float width;
  };
  const Case cases[] = {
      {Display::Flex, AvailableSpace::max_content(), 120},   // side by side at their widest
      {Display::Flex, AvailableSpace::min_content(), 40},    // side by side at their narrowest
      {Display::Block, AvailableSpace::max_content(), 60},   // stacked: the widest child
      {Display::Block, AvailableSpace::min_content(), 20},
      {Display::Grid, AvailableSpace::max_content(), 60},    // one auto column
      {Display::Grid, AvailableSpace::min_content(), 20},
  };
  for (const Case& c : cases) {
    // Drops the tree of the case before, so that neither its nodes nor its cached results play a
    // part in this one.
    engine.clear();
    Style root;
    root.display = c.display;
    root.size.width = Length::auto_();
    NodeId a = engine.new_measured_leaf(Style{}, nullptr), b = engine.new_measured_leaf(Style{}, nullptr);
    NodeId r = engine.new_node(root, std::vector{a, b});
    // Only the width's space varies between the cases; the height is always max-content.
    engine.compute_layout(r, {c.space, AvailableSpace::max_content()}, MeasureFunction::of(measure));
    EXPECT_EQ(engine.layout(r).size.width, c.width) << int(c.display) << " " << int(c.space.kind);
  }
}

TEST_F(EngineTest, CachesAnswerUnchangedTreesAndStyleChangesAreSeen) {
  std::vector<NodeId> rows;
  for (int r = 0; r < 10; r++) {
    std::vector<NodeId> cells;
    for (int c = 0; c < 10; c++) {
      Style cell;
      // Ten cells with an equal share of an 800 wide row are 80 wide each.
      cell.flex_grow = 1;
      cell.size.height = Length::points(5);
      cells.push_back(engine.new_leaf(cell));
    }
    rows.push_back(engine.new_node(Style{}, cells));
  }
  Style column;
  column.flex_direction = FlexDirection::Column;
  NodeId root = engine.new_node(column, rows);
  engine.compute_layout(root, kSpace);
  // Ten rows and the root make the 11 containers that have to be computed at least once.
  const uint64_t cold = engine.stats().node_computations;  // containers; plain leaves are not cached
  EXPECT_GE(cold, 11u);
  engine.compute_layout(root, kSpace);
  // The counters are those of the latest compute_layout, not a running total, which would still
  // hold the cold run here.
  EXPECT_EQ(engine.stats().node_computations, 0u);

  NodeId cell = engine.children(rows[3])[4];
  // A copy of the cell's present style, so that only flex_grow differs when it is given back.
  Style wide = engine.style(cell);
  wide.flex_grow = 11;
  engine.set_style(cell, wide);
  engine.compute_layout(root, kSpace);
  EXPECT_LE(engine.stats().node_computations, 4u);  // the changed row and the root
  // The other nine cells keep one share each: 11 + 9 = 20 shares of 40, and 11 x 40 = 440.
  EXPECT_EQ(engine.layout(cell).size.width, 440);  // 11 of 20 shares
  // A cell of the next row, which did not change, is still a tenth of 800.
  EXPECT_EQ(engine.layout(engine.children(rows[4])[4]).size.width, 80);

  // Another space is another layout.
  engine.compute_layout(root, {AvailableSpace::definite(400), AvailableSpace::definite(600)});
  // 400 / 20 shares = 20, times 11.
  EXPECT_EQ(engine.layout(cell).size.width, 220);
  // Laying out a subtree alone and then the whole tree again gives the whole tree's layout.
  engine.compute_layout(rows[3], {AvailableSpace::definite(100), AvailableSpace::max_content()});
  // The row is now laid out as a root of its own, 100 wide: 100 / 20 x 11 = 55. This overwrites
  // the results it had within the whole tree.
  EXPECT_EQ(engine.layout(cell).size.width, 55);
  engine.compute_layout(root, {AvailableSpace::definite(400), AvailableSpace::definite(600)});
  EXPECT_EQ(engine.layout(cell).size.width, 220);
  // Three rows of height 5 lie above it. The position has to be restored along with the widths,
  // since the row was a root in the layout before.
  EXPECT_EQ(engine.layout(rows[3]).location.y, 15);
}

TEST_F(EngineTest, ResultsAreUnroundedAndCarryContentAndScrollbarSizes) {
  std::vector<NodeId> thirds;
  for (int i = 0; i < 3; i++) {
    Style s;
    s.flex_grow = 1;
    thirds.push_back(engine.new_leaf(s));
  }
  Style scroller = sized(100, 50);
  scroller.overflow_y = Overflow::Scroll;
  scroller.scrollbar_width = 15;
  scroller.padding.right = Length::points(5);
  NodeId tall = engine.new_leaf(sized(60, 200));
  NodeId scroll = engine.new_node(scroller, std::vector{tall});
  NodeId row = engine.new_node(sized(100, 10), thirds);
  Style column;
  column.flex_direction = FlexDirection::Column;
  column.align_items = AlignItems::FlexStart;
  NodeId root = engine.new_node(column, std::vector{row, scroll});
  engine.compute_layout(root, kSpace);
  // A third of 100 is 33.33; an engine that rounded to whole pixels would give 33.
  EXPECT_FLOAT_EQ(engine.layout(thirds[1]).location.x, 100.0f / 3);
  EXPECT_FLOAT_EQ(engine.layout(thirds[2]).size.width, 100.0f / 3);
  const Layout& l = engine.layout(scroll);
  // Scrolling up and down puts the bar at the side, so it takes 15 of the width and nothing of the
  // height.
  EXPECT_EQ(l.scrollbar_size, (Size<float>{15, 0}));
  // The content is as tall as the child, 200, although the box itself is only 50 high.
  EXPECT_EQ(l.content_size.height, 200);
  EXPECT_EQ(l.content_size.width, 100);
  EXPECT_EQ(engine.layout(tall).size.width, 60);
}

TEST_F(EngineTest, DisplayNoneEmptiesTheSubtree) {
  NodeId deep = engine.new_leaf(sized(10, 10));
  Style none = sized(50, 50);
  none.display = Display::None;
  NodeId hidden = engine.new_node(none, std::vector{deep});
  NodeId shown = engine.new_leaf(sized(20, 20));
  NodeId root = engine.new_node(Style{}, std::vector{hidden, shown});
  engine.compute_layout(root, kSpace);
  // The fixed size of 50 x 50 does not count: an undisplayed node has the layout of a node that
  // was given none, and so has its child.
  EXPECT_EQ(engine.layout(hidden), Layout{});
  EXPECT_EQ(engine.layout(deep), Layout{});
  // The hidden sibling comes first and would push this one to 50 if it still took up room.
  EXPECT_EQ(engine.layout(shown).location.x, 0);
  engine.compute_layout(hidden, kSpace);  // a hidden root too
  EXPECT_EQ(engine.layout(hidden), Layout{});
}

TEST_F(EngineTest, HostileStylesGiveFiniteLayouts) {
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  const float values[] = {nan, inf, -inf, 3e38f, -3e38f, -50, 1e-30f};
  std::vector<NodeId> nodes;
  for (float v : values) {
    for (int kind = 0; kind < 2; kind++) {
      // Each value is tried once in points and once as a percentage, which gives 14 containers and
      // 14 leaves in all.
      Length l = kind ? Length::percent(v) : Length::points(v);
      Style s;
      // Converting NaN or a float too large for int is undefined in C++, so those values are
      // replaced by 7 before the cast. The comparison is false for NaN, which sends it there too.
      const int pick = std::fabs(v) < 1e6f ? int(std::fabs(v)) : 7;  // NaN and the huge ones too
      // The picks 7, 50 and 0 give the enumerators 1, 2 and 0: 7 % 4 is 3, 50 % 3 is 2 and 0 % 3
      // is 0.
      s.display = Display(pick % 4 == 3 ? 1 : pick % 3);
      s.size = {l, l};
      s.min_size = {l, Length::auto_()};
      s.max_size = {Length::auto_(), l};
      s.margin = {l, l, l, l};
      s.padding = {l, l, l, l};
      s.border = {l, l, l, l};
      s.inset = {l, l, l, l};
      s.gap = {l, l};
      s.flex_basis = l;
      s.flex_grow = v;
      s.flex_shrink = v;
      s.aspect_ratio = v;
      s.scrollbar_width = v;
      s.overflow_y = Overflow::Scroll;
      s.position = kind ? Position::Absolute : Position::Relative;
      s.flex_wrap = FlexWrap::Wrap;
      // The grid counts and line numbers are at the ends of the 16-bit ranges, so that sums and
      // products of them would overflow if they were not limited.
      s.grid_template_columns = {65535, {}};
      s.grid_column_start = GridLine::at(-32768);
      s.grid_row_end = GridLine::spanning(65535);
      std::vector<NodeId> kids;
      // The container made before becomes the first child of this one, so the trees nest into a
      // single one whose root is the last container.
      if (!nodes.empty()) kids.push_back(nodes.back());
      kids.push_back(engine.new_leaf(s));
      nodes.push_back(engine.new_node(s, kids));
    }
  }
  for (AvailableSpace space : {AvailableSpace::definite(nan), AvailableSpace::definite(inf), AvailableSpace::definite(-5),
                               AvailableSpace::min_content(), AvailableSpace::max_content()}) {
    engine.compute_layout(nodes.back(), {space, space});
    for (size_t i = 0; i < engine.node_count(); i++) {
      // Builds the id of each slot: the upper 32 bits, the generation, come from a live node and
      // the lower 32 are the slot's index. Nothing was cleared since the nodes were made, so they
      // share one generation.
      NodeId id{(engine.children(nodes.back())[0].value & ~0xffffffffull) | i};
      EXPECT_TRUE(finite(engine.layout(id))) << i;
    }
  }
}

// Nodes are often made with the style of the node before; each must still get its own style's
// sanitised form, whichever single field differs from the one before, and a later change of one
// node's style must not reach the others.
TEST_F(EngineTest, ANodeGetsItsOwnStyleWhateverTheNodeBeforeHad) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  Style base = sized(10, 20);
  // Not zero, so that the changes of the left padding below, to 3 and to minus zero, both differ
  // from the base.
  base.padding.left = Length::points(2);
  using Change = void (*)(Style&);
  // Each entry changes one field to a value that stays different from the base once sanitised. A
  // field added to Style needs an entry here, or a comparison of styles that forgets it would go
  // unnoticed.
  const Change changes[] = {
      [](Style& s) { s.display = Display::Grid; },
      [](Style& s) { s.position = Position::Absolute; },
      [](Style& s) { s.overflow_x = Overflow::Scroll; },
      [](Style& s) { s.overflow_y = Overflow::Hidden; },
      [](Style& s) { s.scrollbar_width = 7; },
      [](Style& s) { s.inset.top = Length::points(1); },
      [](Style& s) { s.inset.left = Length::percent(0.5f); },
      [](Style& s) { s.margin.right = Length::auto_(); },
      [](Style& s) { s.margin.bottom = Length::points(-3); },
      [](Style& s) { s.padding.left = Length::points(3); },
      [](Style& s) { s.padding.left = Length::points(-0.0f); },
      [](Style& s) { s.padding.top = Length::percent(0.25f); },
      [](Style& s) { s.border.bottom = Length::points(1); },
      [](Style& s) { s.size.width = Length::points(11); },
      [](Style& s) { s.size.height = Length::points(nan); },
      [](Style& s) { s.min_size.width = Length::points(4); },
      [](Style& s) { s.min_size.height = Length::percent(1); },
      [](Style& s) { s.max_size.width = Length::points(9); },
      [](Style& s) { s.max_size.height = Length::points(9); },
      [](Style& s) { s.aspect_ratio = 2.0f; },
      [](Style& s) { s.align_items = AlignItems::Center; },
      [](Style& s) { s.align_self = AlignItems::End; },
      [](Style& s) { s.align_content = AlignContent::SpaceAround; },
      [](Style& s) { s.justify_content = AlignContent::Center; },
      [](Style& s) { s.gap.width = Length::points(5); },
      [](Style& s) { s.gap.height = Length::points(6); },
      [](Style& s) { s.flex_direction = FlexDirection::Column; },
      [](Style& s) { s.flex_wrap = FlexWrap::Wrap; },
      [](Style& s) { s.flex_basis = Length::points(8); },
      [](Style& s) { s.flex_grow = 1; },
      [](Style& s) { s.flex_shrink = 0; },
      [](Style& s) { s.grid_template_rows = GridTemplate{2, {}}; },
      [](Style& s) { s.grid_template_columns = GridTemplate{3, {}}; },
      [](Style& s) { s.grid_row_start = GridLine::at(2); },
      [](Style& s) { s.grid_row_end = GridLine::spanning(2); },
      [](Style& s) { s.grid_column_start = GridLine::at(-1); },
      [](Style& s) { s.grid_column_end = GridLine::spanning(3); },
  };
  // What an engine with no earlier node makes of the style, as the reference to compare with. It
  // returns a copy, since the engine holding the style ends with the call.
  auto alone = [](const Style& s) {
    Engine fresh;
    return fresh.style(fresh.new_leaf(s));
  };
  size_t index = 0;
  for (Change change : changes) {
    Style changed = base;
    change(changed);
    ASSERT_FALSE(alone(changed) == alone(base)) << index;  // the change is one the engine keeps
    // The order matters: the second node follows one with a different style and the third follows
    // one with the same style, so both outcomes of the comparison with the node before are tried.
    NodeId first = engine.new_leaf(base);
    NodeId second = engine.new_leaf(changed);
    NodeId third = engine.new_node(changed, std::vector{first});
    EXPECT_EQ(engine.style(first), alone(base)) << index;
    EXPECT_EQ(engine.style(second), alone(changed)) << index;
    EXPECT_EQ(engine.style(third), alone(changed)) << index;
    index++;
  }

  // Hostile values are sanitised for every node that repeats them.
  Style hostile = sized(nan, std::numeric_limits<float>::infinity());
  // NaN is unequal even to itself, so a plain comparison of floats does not recognise this style
  // when it is repeated.
  hostile.flex_grow = -nan;
  NodeId a = engine.new_leaf(hostile);
  NodeId b = engine.new_leaf(hostile);
  EXPECT_EQ(engine.style(a), alone(hostile));
  EXPECT_EQ(engine.style(b), alone(hostile));
  // An infinite length is kept as the finite limit of 1e9 points.
  EXPECT_EQ(engine.style(b).size.height, Length::points(1e9f));

  // Changing a node's style leaves the nodes made with the same style as they were, and the
  // previous style stands for the one last given to a new node.
  NodeId x = engine.new_leaf(base);
  // Comes between two nodes made with the same style: if x shared its stored style with later
  // nodes, y would come out as 1 x 1.
  engine.set_style(x, sized(1, 1));
  NodeId y = engine.new_leaf(base);
  NodeId z = engine.new_leaf(Engine::PreviousStyle{});
  NodeId w = engine.new_measured_leaf(Engine::PreviousStyle{}, &index);
  // All three kinds of node accept the previous style, and taking it leaves it in place for the
  // next one.
  NodeId v = engine.new_node(Engine::PreviousStyle{}, std::vector{z});
  EXPECT_EQ(engine.style(x), sized(1, 1));
  for (NodeId n : {y, z, w, v}) EXPECT_EQ(engine.style(n), alone(base));
  EXPECT_EQ(engine.measure_context(w), &index);
  ASSERT_EQ(engine.children(v).size(), 1u);
  EXPECT_EQ(engine.children(v)[0], z);
  // A layout as well, so that the style is right where it is used and not only where it is read
  // back.
  engine.compute_layout(y, kSpace);
  EXPECT_EQ(engine.layout(y).size.width, 10);
  EXPECT_EQ(engine.layout(y).size.height, 20);

  Engine fresh;
  EXPECT_EQ(fatal_of([&] { (void)fresh.new_leaf(Engine::PreviousStyle{}); }), "no layout style was given before");
}

TEST_F(EngineTest, NamedStylesServeAgainWhileTheEngineKeepsThem) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto alone = [](const Style& s) {
    Engine fresh;
    return fresh.style(fresh.new_leaf(s));
  };
  EXPECT_EQ(Engine::StyleName{}.value, engine.last_style_name().value);  // nothing given yet

  // A name given with its style after another style serves that style, in every kind of node.
  Style base = sized(10, 20);
  base.flex_grow = -nan;  // sanitised once, for every node of the style
  NodeId first = engine.new_leaf(base);
  // Must be read before the next node is made, because it names the style given last.
  const Engine::StyleName name = engine.last_style_name();
  // Puts another style in between; otherwise the name would only stand for the previous style.
  NodeId other = engine.new_leaf(sized(30, 40));
  // The style goes along with its name, so that the engine has something to use when it no longer
  // keeps the named one.
  NodeId leaf = engine.new_leaf(name, base);
  int context = 0;
  NodeId measured = engine.new_measured_leaf(name, base, &context);
  NodeId parent = engine.new_node(name, base, std::vector{leaf});
  for (NodeId n : {first, leaf, measured, parent}) EXPECT_EQ(engine.style(n), alone(base));
  EXPECT_EQ(engine.style(other), alone(sized(30, 40)));
  EXPECT_EQ(engine.measure_context(measured), &context);
  ASSERT_EQ(engine.children(parent).size(), 1u);
  // The previous style is the one the name gave.
  EXPECT_EQ(engine.style(engine.new_leaf(Engine::PreviousStyle{})), alone(base));

  // Many styles later the engine keeps it no more: the style given with the name is taken.
  for (int i = 0; i < 20; ++i) (void)engine.new_leaf(sized(float(100 + i), 1));
  // Differs from the base on purpose: the height of 7 instead of 20 shows which of the two styles
  // was taken.
  Style later = sized(nan, 7);
  NodeId stale = engine.new_leaf(name, later);
  EXPECT_EQ(engine.style(stale), alone(later));
  engine.compute_layout(stale, kSpace);
  EXPECT_EQ(engine.layout(stale).size.height, 7);
}

TEST_F(EngineTest, VeryDeepTreesStayWithinTheStack) {
  NodeId node = engine.new_leaf(sized(3, 3));
  NodeId first = node;
  Style pad;
  pad.padding.left = Length::points(1);
  // Wraps the node so far in one more container, 100000 times. A layout that used a good part of
  // the stack at each level would run out of it here.
  for (int i = 0; i < 100000; i++) node = engine.new_node(pad, std::vector{node});
  engine.compute_layout(node, kSpace);
  // The paddings add up to 100000, far more than the 800 there are, so the innermost leaf is only
  // asked for finite numbers.
  EXPECT_TRUE(finite(engine.layout(first)));
  EXPECT_EQ(engine.layout(node).size.width, 800);
}

}  // namespace
