// Box-drawing, block, braille and Powerline characters painted as geometry: the tables, and the
// rectangles and paths a headless window's scene holds afterwards (device pixels).
#include "src/sprites/sprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "scene_fixture.h"
#include "zoda/base/utf8.h"

namespace grid_test {
namespace {

using mirvo_app::sprites::Block;
using mirvo_app::sprites::BlockRect;
using mirvo_app::sprites::Weights;

std::string utf8_of(char32_t c) {
  char buf[4];
  return std::string(buf, zoda::utf8::encode(c, buf));
}

std::vector<Rect> sorted(std::vector<Rect> rects) {
  std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) {
    return std::tie(a.x0, a.y0, a.x1, a.y1) < std::tie(b.x0, b.y0, b.x1, b.y1);
  });
  return rects;
}

TEST(SpriteTables, WhichTextsAreSprites) {
  struct Case {
    std::string text;
    bool sprite;
  } cases[] = {
      {"", false},
      {"a", false},
      {utf8_of(0x2500), true},                   // ─
      {utf8_of(0x2500) + "\xCC\x81", false},     // ─ with a combining acute accent
      {utf8_of(0x2500) + utf8_of(0x2500), false},  // two characters
      {utf8_of(0x2570), true},                   // ╰
      {utf8_of(0x2571), false},                  // the diagonals are the font's
      {utf8_of(0x2573), false},
      {utf8_of(0x2574), true},
      {utf8_of(0x257F), true},
      {utf8_of(0x2580), true},
      {utf8_of(0x259F), true},
      {utf8_of(0x25A0), false},
      {utf8_of(0x2800), true},
      {utf8_of(0x28FF), true},
      {utf8_of(0x23FA), true},
      {utf8_of(0x23F9), false},
      {utf8_of(0xE0B0), true},
      {utf8_of(0xE0BF), true},
      {utf8_of(0xE0C0), false},
      {"\xE2\x94", false},  // a cut-off ─
  };
  for (const Case& c : cases) EXPECT_EQ(mirvo_app::sprites::is_sprite(c.text), c.sprite) << "text " << c.text;
}

TEST(SpriteTables, LineWeightsUpRightDownLeft) {
  struct Case {
    char32_t c;
    std::optional<Weights> weights;
  } cases[] = {
      {0x2500, Weights{0, 1, 0, 1}},  {0x2503, Weights{2, 0, 2, 0}}, {0x2504, Weights{0, 1, 0, 1}},
      {0x251F, Weights{1, 1, 2, 0}},  {0x254B, Weights{2, 2, 2, 2}}, {0x2550, Weights{0, 3, 0, 3}},
      {0x2554, Weights{0, 3, 3, 0}},  {0x256C, Weights{3, 3, 3, 3}}, {0x256D, Weights{0, 1, 1, 0}},
      {0x2570, Weights{1, 1, 0, 0}},  {0x2571, std::nullopt},        {0x2574, Weights{0, 0, 0, 1}},
      {0x257F, Weights{2, 0, 1, 0}},  {0x24FF, std::nullopt},        {0x2580, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mirvo_app::sprites::lines(c.c), c.weights) << std::hex << uint32_t(c.c);
}

TEST(SpriteTables, BlockRectanglesAndOpacity) {
  auto rects = [](char32_t c) { return mirvo_app::sprites::blocks(c)->rects; };
  EXPECT_EQ(rects(0x2580), (std::vector<BlockRect>{{0, 0, 1, 0.5f}}));
  EXPECT_EQ(rects(0x2581), (std::vector<BlockRect>{{0, 0.875f, 1, 1}}));
  EXPECT_EQ(rects(0x2588), (std::vector<BlockRect>{{0, 0, 1, 1}}));
  EXPECT_EQ(rects(0x2589), (std::vector<BlockRect>{{0, 0, 0.875f, 1}}));
  EXPECT_EQ(rects(0x258F), (std::vector<BlockRect>{{0, 0, 0.125f, 1}}));
  EXPECT_EQ(rects(0x2595), (std::vector<BlockRect>{{0.875f, 0, 1, 1}}));
  EXPECT_EQ(rects(0x259B), (std::vector<BlockRect>{{0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}}));
  EXPECT_EQ(mirvo_app::sprites::blocks(0x2591)->opacity, 0.25f);
  EXPECT_EQ(mirvo_app::sprites::blocks(0x2593)->opacity, 0.75f);
  EXPECT_EQ(mirvo_app::sprites::blocks(0x2584)->opacity, 1.0f);
  EXPECT_FALSE(mirvo_app::sprites::blocks(0x257F));
  EXPECT_FALSE(mirvo_app::sprites::blocks(0x25A0));
}

class SpritePaint : public SceneFixture {
 protected:
  const Hsla ink = hex(0xd0d0d0);
  void paint_char(char32_t c, Bounds<Pixels> cell, float scale = 1, Hsla color = hex(0xd0d0d0)) {
    std::string text = utf8_of(c);
    paint(scale, [text, cell, color](Bounds<Pixels>, Window& window, App&) {
      mirvo_app::sprites::paint(text, cell, color, window);
    });
  }
};

// A 16 x 34 device-pixel cell (8 x 17 logical at scale 2): 4 px dots, columns from 2 and 10,
// rows from 2, 11, 19 and 28.
TEST_F(SpritePaint, BrailleInWholeDevicePixels) {
  paint_char(0x28FF, box(10, 20, 8, 17), 2);
  std::vector<Rect> dots = sorted(rects());
  std::vector<Rect> expected;
  for (float column : {2, 10})
    for (float row : {2, 11, 19, 28}) expected.push_back({20 + column, 40 + row, 24 + column, 44 + row});
  EXPECT_EQ(dots, sorted(expected));

  // Dots 1 and 8 alone: top left and bottom right.
  paint_char(0x2881, box(10, 20, 8, 17), 2);
  EXPECT_EQ(sorted(rects()), sorted({{22, 42, 26, 46}, {30, 68, 34, 72}}));

  paint_char(0x2800, box(10, 20, 8, 17), 2);
  EXPECT_TRUE(quads().empty());
}

// A 16 x 32 cell at (16, 32), scale 1: light lines are 2 px, the centre is (24, 48).
TEST_F(SpritePaint, BoxArmsMeetWithoutGapsOrOverlapsOutside) {
  struct Case {
    char32_t c;
    std::vector<Rect> arms;
  } cases[] = {
      // ═: two unbroken strokes, each made of the right and the left arm meeting at the centre.
      {0x2550, {{24, 45, 32, 47}, {24, 49, 32, 51}, {16, 45, 24, 47}, {16, 49, 24, 51}}},
      // ╔: inner strokes from t/2 past the centre, outer strokes from 1.5t before it.
      {0x2554, {{21, 45, 32, 47}, {25, 49, 32, 51}, {21, 45, 23, 64}, {25, 49, 27, 64}}},
      // ┼: each light arm runs half a thickness past the centre.
      {0x253C, {{23, 32, 25, 49}, {23, 47, 32, 49}, {23, 47, 25, 64}, {16, 47, 25, 49}}},
      // ━: one heavy stroke, 2t thick.
      {0x2501, {{24, 46, 32, 50}, {16, 46, 24, 50}}},
      // ╴: a left arm alone stops at the centre.
      {0x2574, {{16, 47, 24, 49}}},
  };
  for (const Case& c : cases) {
    paint_char(c.c, box(16, 32, 16, 32));
    EXPECT_EQ(sorted(rects()), sorted(c.arms)) << std::hex << uint32_t(c.c);
    for (const SeenQuad& q : quads()) EXPECT_EQ(q.color, ink);
  }
}

TEST_F(SpritePaint, DashedLinesAndRecordDot) {
  // ┄ in 24 x 32: t = 3, gap 4, dash 4, half a gap at each end.
  paint_char(0x2504, box(0, 0, 24, 32));
  EXPECT_EQ(sorted(rects()), sorted({{2, 15, 6, 18}, {10, 15, 14, 18}, {18, 15, 22, 18}}));
  // ┇ heavy vertical, three dashes from the top, each followed by its gap.
  paint_char(0x2507, box(0, 0, 24, 30));
  EXPECT_EQ(sorted(rects()), sorted({{9, 0, 15, 6}, {9, 10, 15, 16}, {9, 20, 15, 26}}));

  paint_char(0x23FA, box(0, 0, 10, 20));
  std::vector<SeenQuad> dot = quads();
  ASSERT_EQ(dot.size(), 1u);
  EXPECT_TRUE(dot[0].same_rect(2, 7, 8, 13)) << dot[0];
  EXPECT_EQ(dot[0].radius, 3);
}

TEST_F(SpritePaint, BlocksAndShades) {
  // U+2592 in a colour of opacity 0.8 fills the cell at 0.4.
  Hsla translucent = ink;
  translucent.a = 0.8f;
  paint_char(0x2592, box(8, 16, 8, 16), 1, translucent);
  std::vector<SeenQuad> shade = quads();
  ASSERT_EQ(shade.size(), 1u);
  EXPECT_TRUE(shade[0].same_rect(8, 16, 16, 32)) << shade[0];
  EXPECT_FLOAT_EQ(shade[0].color.a, 0.4f);

  // ▖ lower left; ▁ one eighth at the bottom, snapped at scale 2.
  paint_char(0x2596, box(8, 16, 8, 16));
  EXPECT_EQ(rects(), (std::vector<Rect>{{8, 24, 12, 32}}));
  paint_char(0x2581, box(8, 16, 9, 17), 2);
  EXPECT_EQ(rects(), (std::vector<Rect>{{16, 62, 34, 66}})) << "16 + 7/8 of 17 is 30.875: 61.75 device px rounds to 62";
}

TEST_F(SpritePaint, PowerlineFillsReachOneDevicePixelPastTheSides) {
  for (char32_t c : {0xE0B0, 0xE0B2, 0xE0B4, 0xE0B6, 0xE0B8, 0xE0BA, 0xE0BC, 0xE0BE}) {
    paint_char(c, box(10, 20, 8, 17), 2);
    auto drawn = paths();
    ASSERT_EQ(drawn.size(), 1u) << std::hex << uint32_t(c);
    const auto& b = drawn[0].bounds;
    EXPECT_FLOAT_EQ(b.origin.x.value, 19) << std::hex << uint32_t(c);
    EXPECT_FLOAT_EQ(b.right().value, 37) << std::hex << uint32_t(c);
    EXPECT_FLOAT_EQ(b.origin.y.value, 40);
    EXPECT_FLOAT_EQ(b.bottom().value, 74);
    EXPECT_EQ(drawn[0].color.solid, ink);
  }
  // Outlines have no such overhang: where a stroke ends at a side with a butt cap, it stays
  // within a device pixel of that side.
  struct Outline {
    char32_t c;
    bool left, right;  // which sides the open ends lie on
  } outlines[] = {{0xE0B1, true, false}, {0xE0B3, false, true}, {0xE0B9, true, true}, {0xE0BB, true, true}};
  for (const Outline& o : outlines) {
    paint_char(o.c, box(10, 20, 8, 17), 2);
    auto drawn = paths();
    ASSERT_EQ(drawn.size(), 1u) << std::hex << uint32_t(o.c);
    if (o.left) {
      EXPECT_GT(drawn[0].bounds.origin.x.value, 19) << std::hex << uint32_t(o.c);
    }
    if (o.right) {
      EXPECT_LT(drawn[0].bounds.right().value, 37) << std::hex << uint32_t(o.c);
    }
  }
}

TEST_F(SpritePaint, RoundedCornerIsOneStrokedPath) {
  paint_char(0x256D, box(16, 32, 16, 32));
  auto drawn = paths();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_TRUE(quads().empty());
  const auto& b = drawn[0].bounds;
  // ╭ runs from the bottom edge up to the centre and right to the right edge, 2 px wide.
  EXPECT_NEAR(b.right().value, 32, 0.1);
  EXPECT_NEAR(b.bottom().value, 64, 0.1);
  EXPECT_NEAR(b.origin.x.value, 23, 0.1);
  EXPECT_NEAR(b.origin.y.value, 47, 0.1);
}

TEST_F(SpritePaint, NarrowCellsKeepOneDevicePixelLines) {
  // 3 logical px wide at scale 2: an eighth rounds to 0, so the line is one device pixel.
  paint_char(0x2500, box(10, 10, 3, 16), 2);
  std::vector<Rect> line = sorted(rects());
  ASSERT_EQ(line.size(), 2u);
  for (const Rect& r : line) EXPECT_EQ(r.y1 - r.y0, 1) << r;
}

TEST_F(SpritePaint, ZeroSizedCellsPaintNothing) {
  for (char32_t c : {0x2500, 0x2554, 0x2504, 0x256D, 0x2588, 0x2592, 0x28FF, 0x23FA, 0xE0B0, 0xE0B1}) {
    for (Bounds<Pixels> cell : {box(10, 10, 0, 16), box(10, 10, 8, 0), box(10, 10, 0, 0)}) {
      paint_char(c, cell, 2);
      EXPECT_TRUE(quads().empty()) << std::hex << uint32_t(c);
      EXPECT_TRUE(paths().empty()) << std::hex << uint32_t(c);
    }
  }
  paint(1, [this](Bounds<Pixels>, Window& window, App&) { mirvo_app::sprites::paint("", box(0, 0, 8, 16), ink, window); });
  EXPECT_TRUE(quads().empty());
}

}  // namespace
}  // namespace grid_test
