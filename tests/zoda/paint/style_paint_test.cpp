// A styled box painted through the window, its overflow clip, and object fitting.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "paint_fixture.h"
#include "zoda/style/style.h"

namespace zoda_paint_test {
namespace {

using style::BoxShadow;

class StylePaint : public PaintFixture {
 protected:
  // The kinds of what was painted, in painting order; the content paints a path.
  std::vector<std::string> painted(const Style& style, Bounds<Pixels> bounds = rect(0, 0, 100, 50)) {
    std::vector<std::string> kinds;
    paint([&](Window& w, App& app) {
      Scene& scene = w.next_frame_scene();
      scene.clear();
      style.paint(bounds, w, app, [](Window& inner, App&) {
        Path<Pixels> path = Path<Pixels>::starting_at({px(1), px(1)});
        path.push_triangle({px(1), px(1)}, {px(9), px(1)}, {px(1), px(9)}, {0, 1}, {0, 1}, {0, 1});
        inner.paint_path(std::move(path), Hsla{0, 0, 0, 1});
      });
      for (size_t i = 0; i < scene.paint_index(); ++i) {
        auto op = scene.operation(i);
        const Primitive& p = std::get<Primitive>(op);
        const char* names[] = {"shadow", "quad", "path", "underline", "mono", "subpixel", "poly", "surface"};
        kinds.push_back(names[p.index()]);
      }
      quads.assign(scene.quads().begin(), scene.quads().end());
    });
    return kinds;
  }
  std::vector<Quad> quads;
};

Style boxed() {
  Style style;
  style.background = style::Fill{Background::from(Hsla{0.5f, 1, 0.5f, 1})};
  style.border_color = Hsla{0.1f, 1, 0.5f, 1};
  style.border_widths = Edges<AbsoluteLength>::all(px(2));
  style.box_shadow = {BoxShadow{Hsla{0, 0, 0, 0.5f}, {px(0), px(2)}, px(4), px(0), true},
                      BoxShadow{Hsla{0, 0, 0, 0.5f}, {px(0), px(2)}, px(4), px(0), false}};
  return style;
}

TEST_F(StylePaint, PaintsBackToFrontWithTheContentBeforeTheBorder) {
  // The border's background is transparent: the window paints it as four strips.
  EXPECT_EQ(painted(boxed()),
            (std::vector<std::string>{"shadow", "quad", "shadow", "path", "quad", "quad", "quad", "quad"}));
  ASSERT_EQ(quads.size(), 5u);
  // Each quad carries the other part's colour at alpha 0.
  EXPECT_EQ(quads[0].border_color, (Hsla{0.5f, 1, 0.5f, 0}));
  EXPECT_EQ(quads[0].border_widths, Edges<ScaledPixels>{});
  EXPECT_EQ(quads[1].background.solid, (Hsla{0.1f, 1, 0.5f, 0}));
  EXPECT_EQ(quads[1].border_color, (Hsla{0.1f, 1, 0.5f, 1}));
  EXPECT_EQ(quads[1].border_widths, Edges<ScaledPixels>::all(ScaledPixels(2)));
}

TEST_F(StylePaint, InvisiblePartsPaintNothingButTheContentStillRuns) {
  Style no_background = boxed();
  no_background.background.reset();
  no_background.box_shadow.clear();
  EXPECT_EQ(painted(no_background), (std::vector<std::string>{"path", "quad", "quad", "quad", "quad"}));

  Style transparent = no_background;
  transparent.background = style::Fill{Background::from(Hsla{0.5f, 1, 0.5f, 0})};
  transparent.border_color = Hsla{0.1f, 1, 0.5f, 0};
  EXPECT_EQ(painted(transparent), (std::vector<std::string>{"path"}));
  EXPECT_FALSE(transparent.is_border_visible());

  Style zero_widths = boxed();
  zero_widths.box_shadow.clear();
  zero_widths.border_widths = Edges<AbsoluteLength>::all(px(0));
  EXPECT_FALSE(zero_widths.is_border_visible());
  EXPECT_EQ(painted(zero_widths), (std::vector<std::string>{"quad", "path"}));
}

TEST_F(StylePaint, CornerRadiiResolveAndClampToHalfTheShorterSide) {
  Style style = boxed();
  style.box_shadow.clear();
  style.corner_radii = {px(20), rems(0.5f), px(3), px(-1)};
  painted(style, rect(0, 0, 30, 10));
  EXPECT_EQ(quads[0].corner_radii, (Corners<ScaledPixels>{ScaledPixels(5), ScaledPixels(5), ScaledPixels(3),
                                                          ScaledPixels(-1)}));
  painted(style, rect(0, 0, 100, 100));
  EXPECT_EQ(quads[0].corner_radii.top_right, ScaledPixels(8));  // 0.5 rem at 16 px
}

TEST_F(StylePaint, OverflowMask) {
  struct Case {
    const char* name;
    style::Overflow x, y;
    std::optional<Hsla> border_color;
    std::optional<Bounds<Pixels>> mask;
  };
  using enum style::Overflow;
  Hsla shown{0, 0, 0, 1}, hidden{0, 0, 0, 0};
  const Case cases[] = {
      {"visible", Visible, Visible, shown, std::nullopt},
      {"both", Hidden, Scroll, shown, rect(2, 2, 96, 46)},
      {"x only", Hidden, Visible, shown, rect(0, 2, 100, 46)},
      {"y only", Visible, Clip, shown, rect(2, 0, 96, 50)},
      {"invisible border", Hidden, Hidden, hidden, rect(0, 0, 100, 50)},
      {"no border colour", Hidden, Hidden, std::nullopt, rect(0, 0, 100, 50)},
  };
  for (const Case& c : cases) {
    Style style;
    style.overflow = {c.x, c.y};
    style.border_color = c.border_color;
    style.border_widths = {px(2), px(2), px(2), rems(0.125f)};
    std::optional<ContentMask<Pixels>> mask = style.overflow_mask(rect(0, 0, 100, 50), px(16));
    ASSERT_EQ(mask.has_value(), c.mask.has_value()) << c.name;
    if (mask) {
      EXPECT_EQ(mask->bounds, *c.mask) << c.name;
    }
  }
  Style zero;
  zero.overflow = {Hidden, Hidden};
  zero.border_color = shown;
  EXPECT_EQ(zero.overflow_mask(rect(5, 5, 10, 10), px(16))->bounds, rect(5, 5, 10, 10));
}

TEST(ObjectFitBounds, PlacesContentOfANaturalSize) {
  struct Case {
    ObjectFit fit;
    Bounds<Pixels> bounds;
    Size<uint32_t> natural;
    Bounds<Pixels> expected;
  };
  using enum ObjectFit;
  const Bounds<Pixels> box = rect(10, 10, 100, 50);
  const Case cases[] = {
      {Contain, box, {200, 200}, rect(35, 10, 50, 50)},
      {Cover, box, {200, 200}, rect(10, -15, 100, 100)},
      {ScaleDown, box, {200, 200}, rect(35, 10, 50, 50)},
      {None, box, {200, 200}, rect(10, 10, 200, 200)},
      {Fill, box, {200, 200}, box},
      {ScaleDown, rect(0, 0, 100, 50), {40, 20}, rect(30, 15, 40, 20)},
      {Contain, box, {50, 25}, box},  // equal ratios
      {Cover, box, {50, 25}, box},
      {Contain, rect(0, 0, 50, 100), {200, 200}, rect(0, 25, 50, 50)},
      {Cover, rect(0, 0, 50, 100), {200, 200}, rect(-25, 0, 100, 100)},
      // Content without area: nothing, at the centre.
      {Contain, box, {0, 20}, rect(60, 35, 0, 0)},
      {Cover, box, {20, 0}, rect(60, 35, 0, 0)},
      {ScaleDown, box, {0, 0}, rect(60, 35, 0, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get_bounds(c.fit, c.bounds, c.natural), c.expected)
        << int(c.fit) << " " << c.natural.width << "x" << c.natural.height;
  }
}

}  // namespace
}  // namespace zoda_paint_test
