// A styled box painted through the window, its overflow clip, and object fitting.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "paint_fixture.h"
#include "zoda/style/style.h"

namespace zoda_paint_test {
namespace {

using style::BoxShadow;

// The fixture paints one style into an emptied scene and turns the scene's log into a list of
// names, so a test can state a painting order as plain strings. It also keeps a copy of the
// painted quads, so a test can look at colours, widths and radii once the paint callback has
// returned.
class StylePaint : public PaintFixture {
 protected:
  // The kinds of what was painted, in painting order; the content paints a path.
  std::vector<std::string> painted(const Style& style, Bounds<Pixels> bounds = rect(0, 0, 100, 50)) {
    std::vector<std::string> kinds;
    paint([&](Window& w, App& app) {
      Scene& scene = w.next_frame_scene();
      // Clearing first drops what the frame already holds, so index 0 of the log and of the quads
      // belongs to this style.
      scene.clear();
      style.paint(bounds, w, app, [](Window& inner, App&) {
        Path<Pixels> path = Path<Pixels>::starting_at({px(1), px(1)});
        path.push_triangle({px(1), px(1)}, {px(9), px(1)}, {px(1), px(9)}, {0, 1}, {0, 1}, {0, 1});
        inner.paint_path(std::move(path), Hsla{0, 0, 0, 1});
      });
      // paint_index() is the number of operations logged so far. std::get throws on an entry that
      // holds something other than a primitive, so a style that opened a layer would fail here
      // instead of being miscounted.
      for (size_t i = 0; i < scene.paint_index(); ++i) {
        auto op = scene.operation(i);
        const Primitive& p = std::get<Primitive>(op);
        // The variant's index picks the name, so this table must stay in the order of Primitive's
        // alternatives, and a new kind needs its name at the same position.
        const char* names[] = {"shadow", "quad", "path", "underline", "mono", "subpixel", "poly", "surface"};
        kinds.push_back(names[p.index()]);
      }
      // The quads of the previous call are replaced, so expectations on them refer to the latest
      // painted().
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
  // The inset shadow is listed before the drop shadow, the reverse of their painting order. The
  // order therefore has to come from the kind of shadow and not from its place in the list.
  style.box_shadow = {BoxShadow{Hsla{0, 0, 0, 0.5f}, {px(0), px(2)}, px(4), px(0), true},
                      BoxShadow{Hsla{0, 0, 0, 0.5f}, {px(0), px(2)}, px(4), px(0), false}};
  return style;
}

TEST_F(StylePaint, PaintsBackToFrontWithTheContentBeforeTheBorder) {
  // The border's background is transparent: the window paints it as four strips.
  EXPECT_EQ(painted(boxed()),
            (std::vector<std::string>{"shadow", "quad", "shadow", "path", "quad", "quad", "quad", "quad"}));
  // One quad for the background and four strips for the border. The assertion ends the test before
  // an index below could run past the end.
  ASSERT_EQ(quads.size(), 5u);
  // Each quad carries the other part's colour at alpha 0.
  EXPECT_EQ(quads[0].border_color, (Hsla{0.5f, 1, 0.5f, 0}));
  // Background and border are separate quads, so that the content can lie between them; this one
  // therefore has no border widths.
  EXPECT_EQ(quads[0].border_widths, Edges<ScaledPixels>{});
  EXPECT_EQ(quads[1].background.solid, (Hsla{0.1f, 1, 0.5f, 0}));
  EXPECT_EQ(quads[1].border_color, (Hsla{0.1f, 1, 0.5f, 1}));
  EXPECT_EQ(quads[1].border_widths, Edges<ScaledPixels>::all(ScaledPixels(2)));
}

// A part can be missing in several ways, taken here in turn: not set, set with alpha 0, and, for
// the border, coloured but of zero width. The path in each list shows that the content callback
// runs whatever else is skipped.
TEST_F(StylePaint, InvisiblePartsPaintNothingButTheContentStillRuns) {
  Style no_background = boxed();
  no_background.background.reset();
  no_background.box_shadow.clear();
  EXPECT_EQ(painted(no_background), (std::vector<std::string>{"path", "quad", "quad", "quad", "quad"}));

  Style transparent = no_background;
  // The fill is present here, so the painter has to look at its alpha and not just at whether a
  // background is set.
  transparent.background = style::Fill{Background::from(Hsla{0.5f, 1, 0.5f, 0})};
  transparent.border_color = Hsla{0.1f, 1, 0.5f, 0};
  EXPECT_EQ(painted(transparent), (std::vector<std::string>{"path"}));
  EXPECT_FALSE(transparent.is_border_visible());

  Style zero_widths = boxed();
  zero_widths.box_shadow.clear();
  // The border colour stays opaque, so the widths alone make the border invisible. The background
  // still gives its single quad.
  zero_widths.border_widths = Edges<AbsoluteLength>::all(px(0));
  EXPECT_FALSE(zero_widths.is_border_visible());
  EXPECT_EQ(painted(zero_widths), (std::vector<std::string>{"quad", "path"}));
}

// The expectation comes from the fill's own is_transparent(). The test therefore pins the
// agreement between painter and predicate, not a list of which fills count as transparent.
TEST_F(StylePaint, ABackgroundIsPaintedExactlyWhenItIsNotTransparent) {
  // Solid fills and gradients whose alphas are zero, negative zero, NaN or tiny: the box paints
  // its background just when the fill says it is not transparent.
  auto gradient = [](float a0, float a1) {
    Background b;
    b.tag = color::BackgroundTag::LinearGradient;
    b.solid = Hsla{0.5f, 1, 0.5f, 1};  // not what a gradient shows
    b.colors[0].color = Hsla{0.2f, 1, 0.5f, a0};
    b.colors[1].color = Hsla{0.7f, 1, 0.5f, a1};
    return b;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN is unequal to 0 but also not greater than 0, so two plausible tests for transparency
  // disagree on it. Negative zero equals 0 but has other bits, which matters to a test on the
  // bits.
  const Background fills[] = {Background::from(Hsla{0.5f, 1, 0.5f, 0}),     Background::from(Hsla{0.5f, 1, 0.5f, -0.0f}),
                              Background::from(Hsla{0.5f, 1, 0.5f, nan}),   Background::from(Hsla{0.5f, 1, 0.5f, 1e-30f}),
                              gradient(0, 0),                                gradient(-0.0f, 0),
                              gradient(0, 1),                                gradient(nan, 0),
                              gradient(1, 1)};
  for (const Background& fill : fills) {
    Style style;
    style.background = style::Fill{fill};
    const std::vector<std::string> expected =
        fill.is_transparent() ? std::vector<std::string>{"path"} : std::vector<std::string>{"quad", "path"};
    EXPECT_EQ(painted(style), expected) << "tag " << int(fill.tag) << " alphas " << fill.solid.a << " "
                                        << fill.colors[0].color.a << " " << fill.colors[1].color.a;
  }
}

TEST_F(StylePaint, CornerRadiiResolveAndClampToHalfTheShorterSide) {
  Style style = boxed();
  style.box_shadow.clear();
  // In the 30x10 box the limit is 10 / 2 = 5. So 20 px and 0.5 rem (8 px) are cut to 5, 3 px
  // stays, and -1 px stays too because there is no lower bound.
  style.corner_radii = {px(20), rems(0.5f), px(3), px(-1)};
  // The returned names are not needed here; the call is made for the quads it leaves behind, the
  // first of which is the background.
  painted(style, rect(0, 0, 30, 10));
  EXPECT_EQ(quads[0].corner_radii, (Corners<ScaledPixels>{ScaledPixels(5), ScaledPixels(5), ScaledPixels(3),
                                                          ScaledPixels(-1)}));
  painted(style, rect(0, 0, 100, 100));
  EXPECT_EQ(quads[0].corner_radii.top_right, ScaledPixels(8));  // 0.5 rem at 16 px

  // Odd lengths come out bit for bit as the length in pixels, clamped in the total order of
  // floats: NaN of either sign, signed zeros, infinities, rems that overflow.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // 5 is exactly the limit and 5.5 just above it. rems(1e38f) times 16 leaves the range of a float
  // and becomes infinity, which is cut to 5, while rems(-1e38f) becomes negative infinity and is
  // kept.
  const AbsoluteLength odd[] = {px(nan), px(-nan), px(-0.0f), px(0.0f), px(inf), px(-inf), px(5), px(5.5f),
                                rems(nan), rems(-0.0f), rems(1e38f), rems(-1e38f), rems(0.25f), rems(-nan)};
  const Pixels rem = px(16), limit = px(5);  // a 30x10 box
  for (size_t i = 0; i < std::size(odd); ++i) {
    // Four neighbours from the pool, wrapping at its end, go to the four corners. As i runs over
    // the whole pool, each value is tried at each corner.
    const AbsoluteLength corners[4] = {odd[i % std::size(odd)], odd[(i + 1) % std::size(odd)],
                                       odd[(i + 2) % std::size(odd)], odd[(i + 3) % std::size(odd)]};
    style.corner_radii = {corners[0], corners[1], corners[2], corners[3]};
    painted(style, rect(0, 0, 30, 10));
    const ScaledPixels got[4] = {quads[0].corner_radii.top_left, quads[0].corner_radii.top_right,
                                 quads[0].corner_radii.bottom_right, quads[0].corner_radii.bottom_left};
    for (size_t k = 0; k < 4; ++k) {
      // In the total order a positive NaN lies above infinity and a negative NaN below negative
      // infinity, so px(nan) is cut to 5 and px(-nan) is kept.
      const float want = min_of(corners[k].to_pixels(rem), limit).value;
      // The bits are compared because NaN is unequal to itself and -0.0 equals 0.0: a float
      // comparison would reject the first and overlook the second.
      EXPECT_EQ(std::bit_cast<uint32_t>(got[k].value), std::bit_cast<uint32_t>(want))
          << "case " << i << " corner " << k;
    }
  }
}

// A styled box painted whole is, record for record and bit for bit, what its operations paint
// one after another in the fixed order: drop shadows, the background quad, inset shadows, the
// content, the border quad. Boxes overlap earlier ones and reach outside the order grid; masks
// clip parts away; opacities scale alphas or hide the background; borders are missing,
// transparent, of zero width or of rem widths; the content paints nothing, paints, or paints
// only what its mask clips away; some boxes lie in layers; scales 1, 1.5 and 2.
TEST_F(StylePaint, AWholeBoxPaintsAsItsOperationsOneByOne) {
  // One box and the surroundings it is painted in. The list is built once and read by both ways of
  // painting, so the two runs get equal input.
  struct Box {
    Style style;
    Bounds<Pixels> bounds;
    std::optional<float> opacity;
    std::optional<ContentMask<Pixels>> mask;
    bool layer;
    int content;  // 0 nothing, 1 a quad inside, 2 a quad its mask clips away, 3 a layer around a quad
  };
  std::mt19937 random(105);
  // The result lies in 0 to n - 1. n must be positive, since a remainder by zero is undefined.
  auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  // Quarter pixels from 0 up to but not including most: length(8) reaches 7.75. At scale 2 a
  // quarter becomes half a device pixel, where rounding has to break a tie.
  auto length = [&](int most) { return px(float(pick(most * 4)) / 4); };
  std::vector<Box> boxes;
  for (int i = 0; i < 600; ++i) {
    Box b;
    Style& style = b.style;
    // Now and then far out, beyond the grid the orders are kept in, or before its origin.
    const float far = pick(20) == 0 ? 5000 : 0;
    // The height can be 0, so boxes without area are among those compared.
    b.bounds = rect(float(pick(500)) - 20.25f + far, float(pick(300)) - 20 + far, float(pick(80)) + 0.5f,
                    float(pick(60)));
    switch (pick(6)) {
      case 0: break;
      case 1: style.background = style::Fill{Background::from(Hsla{0.5f, 1, 0.5f, 0})}; break;
      case 2: {
        Background gradient = Background::from(Hsla{0.3f, 1, 0.5f, 1});
        gradient.tag = color::BackgroundTag::LinearGradient;
        // The first stop also supplies the quad's transparent border colour, see base below. With
        // the second stop opaque the gradient is visible even when this alpha is 0.
        gradient.colors[0].color = Hsla{0.1f, 1, 0.5f, pick(2) ? 0.0f : 0.5f};
        gradient.colors[1].color = Hsla{0.2f, 1, 0.5f, 1};
        style.background = style::Fill{gradient};
        break;
      }
      default: style.background = style::Fill{Background::from(Hsla{0.5f, 1, 0.5f, pick(3) ? 1.0f : 0.75f})};
    }
    switch (pick(5)) {
      case 0: break;
      case 1: style.border_color = Hsla{0.1f, 1, 0.5f, 0}; break;
      default: style.border_color = Hsla{0.1f, 1, 0.5f, pick(4) ? 1.0f : 0.5f};
    }
    // 0.3 px stays below one device pixel even at scale 2, and 0.125 rem is 2 px when a rem is 16
    // px.
    const AbsoluteLength widths[] = {px(0), px(1), px(2), px(0.3f), rems(0.125f)};
    style.border_widths = {widths[pick(5)], widths[pick(5)], widths[pick(5)], widths[pick(5)]};
    if (pick(4) == 0) style.border_widths = Edges<AbsoluteLength>::all(px(pick(3)));
    style.border_style = pick(3) == 0 ? style::BorderStyle::Dashed : style::BorderStyle::Solid;
    // The third radius, bottom right, goes up to 29.75 px while heights stay below 60, so it often
    // meets the clamp to half the shorter side.
    style.corner_radii = {length(8), length(8), length(30), pick(5) ? AbsoluteLength(length(8)) : rems(0.25f)};
    style.box_shadow.resize(size_t(pick(12) == 0 ? 7 : pick(4)));
    for (BoxShadow& shadow : style.box_shadow) {
      shadow.color = Hsla{0, 0, 0, 0.25f * float(pick(5))};
      shadow.offset = {length(4) - px(2), length(4) - px(1)};
      shadow.blur_radius = length(6);
      shadow.spread_radius = length(6) - px(2);
      // The kind is drawn for each shadow, so drop and inset shadows lie mixed in the list.
      shadow.inset = pick(2) == 0;
    }
    const float opacities[] = {1, 0.5f, 0, 3};
    if (pick(4) == 0) b.opacity = opacities[pick(4)];
    if (pick(4) == 0) b.mask = ContentMask<Pixels>{rect(float(pick(300)), float(pick(300)), 150.5f, float(pick(100)))};
    b.layer = pick(12) == 0;
    b.content = pick(3) == 0 ? 1 + pick(3) : 0;
    boxes.push_back(std::move(b));
  }

  // The box's content, painted by the continuation.
  auto content = [](const Box& b, Window& w) {
    const Bounds<Pixels>& r = b.bounds;
    // The content is 4x4 whatever the size of the box, so it can stick out of a small one.
    Bounds<Pixels> inside = rect(r.origin.x.value + 1, r.origin.y.value + 1, 4, 4);
    QuadParams quad{inside, {}, Background::from(Hsla{0.7f, 1, 0.5f, 1}), {}, {}, scene::BorderStyle::Solid};
    switch (b.content) {
      case 1: w.paint_quad(quad); break;
      case 2:
        // Boxes start no further out than -20.25, so a mask at -5000 cannot meet the quad.
        w.with_content_mask(ContentMask<Pixels>{rect(-5000, -5000, 1, 1)}, [&](Window& inner) { inner.paint_quad(quad); });
        break;
      case 3: w.paint_layer(inside, [&](Window& inner) { inner.paint_quad(quad); }); break;
      default: break;
    }
  };
  // The Part's order, operation by operation.
  auto one_by_one = [&](const Box& b, Window& w) {
    const Style& style = b.style;
    const Pixels rem = w.rem_size();
    // A box of height 0 gets a limit of 0, which cuts positive radii to 0.
    const Pixels limit = min_of(b.bounds.size.width, b.bounds.size.height) / 2;
    auto radius = [&](AbsoluteLength r) { return min_of(r.to_pixels(rem), limit); };
    const Corners<Pixels> radii{radius(style.corner_radii.top_left), radius(style.corner_radii.top_right),
                                radius(style.corner_radii.bottom_right), radius(style.corner_radii.bottom_left)};
    const auto border_style =
        style.border_style == style::BorderStyle::Dashed ? scene::BorderStyle::Dashed : scene::BorderStyle::Solid;
    // Both shadow calls get the whole list and each paints just its own kind, so the list needs no
    // sorting.
    w.paint_drop_shadows(b.bounds, radii, style.box_shadow);
    if (style.background && !style.background->background.is_transparent()) {
      const Background& fill = style.background->background;
      // The quad's border colour is the fill's own colour at alpha 0. A gradient has no single
      // colour, so its first stop is taken.
      Hsla base = fill.tag == color::BackgroundTag::LinearGradient ? fill.colors[0].color : fill.solid;
      base.a = 0;
      w.paint_quad(QuadParams{b.bounds, radii, fill, {}, base, border_style});
    }
    w.paint_inset_shadows(b.bounds, radii, style.box_shadow);
    content(b, w);
    // The check has to come before the dereference below: some boxes have no border colour at all.
    if (style.is_border_visible()) {
      Hsla clear = *style.border_color;
      clear.a = 0;
      const Edges<AbsoluteLength>& e = style.border_widths;
      // The background is transparent, so the window treats this as a border-only quad. The widths
      // go in as top, right, bottom, left.
      w.paint_quad(QuadParams{b.bounds, radii, Background::from(clear),
                              {e.top.to_pixels(rem), e.right.to_pixels(rem), e.bottom.to_pixels(rem), e.left.to_pixels(rem)},
                              *style.border_color, border_style});
    }
  };

  // Paints the whole list into one scene, so a difference in the records or orders of one box also
  // shows in the boxes that overlap it later.
  auto paint_boxes = [&](bool whole) {
    Painted painted;
    paint([&](Window& w, App& app) {
      Scene& scene = w.next_frame_scene();
      poison(scene);
      for (const Box& b : boxes) {
        auto box = [&](Window&) {
          if (whole) {
            b.style.paint(b.bounds, w, app, [&](Window& inner, App&) { content(b, inner); });
          } else {
            one_by_one(b, w);
          }
        };
        paint_in_context(w, b.mask, b.opacity, b.layer, b.bounds, box);
      }
      painted = painted_of(scene);
    });
    return painted;
  };
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    set_scale(scale);
    Painted one = paint_boxes(false), whole = paint_boxes(true);
    // Two runs that painted nothing would compare equal, so at least one quad is required.
    ASSERT_GT(one.quads.size(), 0u);
    EXPECT_EQ(whole.log, one.log) << "scale " << scale;
    EXPECT_TRUE(whole.shadows == one.shadows) << "scale " << scale;
    EXPECT_TRUE(whole.quads == one.quads) << "scale " << scale;
  }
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
  // Hidden, Scroll and Clip each bring a mask; Visible on both axes brings none. A border with
  // alpha 0 or without a colour takes nothing off, so the mask is then the box itself.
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
    // The left width is 0.125 * 16 = 2 px like the others, so the case with both axes leaves 100 -
    // 4 = 96 by 50 - 4 = 46.
    style.border_widths = {px(2), px(2), px(2), rems(0.125f)};
    std::optional<ContentMask<Pixels>> mask = style.overflow_mask(rect(0, 0, 100, 50), px(16));
    // Once both are known to be present or absent together, testing mask is enough to dereference
    // either.
    ASSERT_EQ(mask.has_value(), c.mask.has_value()) << c.name;
    if (mask) {
      EXPECT_EQ(mask->bounds, *c.mask) << c.name;
    }
  }
  // No widths are set here: a visible colour alone takes nothing off the box.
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
  // Contain fits 200x200 by the factor 50 / 200, giving 50x50 at x = 10 + (100 - 50) / 2 = 35.
  // Cover uses 100 / 200, giving 100x100 at y = 10 + (50 - 100) / 2 = -15. ScaleDown shrinks like
  // Contain but leaves 40x20 at its size, centred. None keeps both the natural size and the box's
  // origin.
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
