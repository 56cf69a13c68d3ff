// Quads, shadows, decorations, paths and layers as the window puts them into its scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <span>
#include <limits>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "paint_fixture.h"
#include "zoda/window/frame/device_pixels.h"
#include "zoda/style/style.h"
#include "zoda/text_system/font.h"

namespace zoda_paint_test {
namespace {

using text_system::StrikethroughStyle;
using text_system::UnderlineStyle;

// The shared fixture under a suite name of its own; the tests read the frame's scene directly
// inside the paint callback.
class VectorPaint : public PaintFixture {};

// A quad with a border and no visible background. The window splits such a quad into strips when
// there is room for a hole, which most callers here rely on.
QuadParams outline(Bounds<Pixels> bounds, float width) {
  QuadParams quad;
  quad.bounds = bounds;
  quad.border_widths = Edges<Pixels>::all(px(width));
  quad.border_color = Hsla{0, 0, 0, 1};
  return quad;
}

// A quad with an opaque background and no border, which stays one record unless an opacity hides
// the fill.
QuadParams filled(Bounds<Pixels> bounds) {
  QuadParams quad;
  quad.bounds = bounds;
  quad.background = Background::from(Hsla{0.5f, 1, 0.5f, 1});
  return quad;
}

TEST_F(VectorPaint, QuadGeometryIsSnappedHalvesTowardZero) {
  struct Case {
    Bounds<Pixels> bounds;
    float scale;
    Bounds<ScaledPixels> expected;
  };
  // The edges are rounded one by one and the size is their difference, so quads that share an edge
  // still meet after rounding. In the last case the left edge goes from -0.5 to 0 and the right
  // from 1.5 to 1, giving width 1, while the top goes from -0.6 to -1 and the bottom from 1.4 to
  // 1, giving height 2.
  const Case cases[] = {
      {rect(0.25f, 0.25f, 10, 10), 2, device(0, 0, 20, 20)},  // 0.5 -> 0, 20.5 -> 20
      {rect(0.3f, 0.3f, 10, 10), 2, device(1, 1, 20, 20)},    // 0.6 -> 1, 20.6 -> 21
      {rect(0.5f, 0.6f, 3, 3), 1, device(0, 1, 3, 3)},
      {rect(-0.5f, -0.6f, 2, 2), 1, device(0, -1, 1, 2)},
  };
  for (const Case& c : cases) {
    set_scale(c.scale);
    paint([&](Window& w, App&) {
      w.next_frame_scene().clear();
      w.paint_quad(filled(c.bounds));
      ASSERT_EQ(w.next_frame_scene().quads().size(), 1u);
      EXPECT_EQ(w.next_frame_scene().quads()[0].bounds, c.expected) << c.bounds.origin.x.value;
    });
  }
}

TEST_F(VectorPaint, BorderWidthsAreHairlines) {
  QuadParams quad = filled(rect(0, 0, 10, 10));
  // The widths are top, right, bottom, left. A thin 0.2 is raised to 1 so that the line does not
  // vanish, 0 stays 0 so that a missing edge stays missing, -3 comes out as 1, and 2.5 goes down
  // to 2.
  quad.border_widths = {px(0.2f), px(0), px(-3), px(2.5f)};
  paint([&](Window& w, App&) {
    w.paint_quad(quad);
    EXPECT_EQ(w.next_frame_scene().quads()[0].border_widths,
              (Edges<ScaledPixels>{ScaledPixels(1), ScaledPixels(0), ScaledPixels(1), ScaledPixels(2)}));
  });
}

TEST_F(VectorPaint, ABorderOnlyQuadIsSplitIntoFourStripsAroundItsHole) {
  paint([&](Window& w, App&) {
    w.paint_quad(outline(rect(0, 0, 100, 100), 1));
    auto quads = w.next_frame_scene().quads();
    ASSERT_EQ(quads.size(), 4u);
    // The strips come as top, bottom, left, right. The hole begins one pixel inside the border, at
    // 1 + 1 = 2, and is 100 - 2 - 2 = 96 wide. Left and right fill just the height between the
    // other two, so no pixel is covered twice, which would show with a translucent border.
    EXPECT_EQ(quads[0].content_mask.bounds, device(0, 0, 100, 2));
    EXPECT_EQ(quads[1].content_mask.bounds, device(0, 98, 100, 2));
    EXPECT_EQ(quads[2].content_mask.bounds, device(0, 2, 2, 96));
    EXPECT_EQ(quads[3].content_mask.bounds, device(98, 2, 2, 96));
    for (const Quad& q : quads) {
      EXPECT_EQ(q.bounds, device(0, 0, 100, 100));  // the shape is the whole quad's
      EXPECT_EQ(q.border_widths, Edges<ScaledPixels>::all(ScaledPixels(1)));
    }
  });
}

TEST_F(VectorPaint, RoundedCornersWidenTheStripsOnOneAxis) {
  QuadParams quad = outline(rect(0, 0, 100, 50), 1);
  quad.corner_radii = Corners<Pixels>::all(px(10));
  paint([&](Window& w, App&) {
    w.paint_quad(quad);
    auto quads = w.next_frame_scene().quads();
    ASSERT_EQ(quads.size(), 4u);
    // Candidates: 78 x 46 (inside the corners horizontally) against 96 x 28: the first wins.
    EXPECT_EQ(quads[0].content_mask.bounds, device(0, 0, 100, 2));
    // The side strips are the radius plus one pixel wide, 10 + 1 = 11, while top and bottom stay 2
    // high. Keeping clear of the corners along x is enough to keep the hole out of them.
    EXPECT_EQ(quads[2].content_mask.bounds, device(0, 2, 11, 46));
    EXPECT_EQ(quads[3].content_mask.bounds, device(89, 2, 11, 46));
  });
}

// The strips around the hole as the steps of the split give them, side by side, against what
// the window inserts, for borders and radii that differ per edge and corner and masks that cut
// through the quad: each inset must come from its own edge and corners.
TEST_F(VectorPaint, BorderStripsFollowEachEdgeAndCorner) {
  using S = ScaledPixels;
  // The inputs are the bounds, widths and radii of a painted record, already rounded, so this
  // checks the split and not the rounding.
  auto expected_masks = [](const Quad& q, const Bounds<S>& mask) {
    const Edges<S>& b = q.border_widths;
    const Corners<S>& r = q.corner_radii;
    S x0 = q.bounds.origin.x, y0 = q.bounds.origin.y, x1 = q.bounds.right(), y1 = q.bounds.bottom(), one(1);
    // An inset is the largest of the edge's border and the radii of the two corners on that edge;
    // the left one takes top left and bottom left.
    S il = max_of(b.left, max_of(r.top_left, r.bottom_left)), it = max_of(b.top, max_of(r.top_left, r.top_right));
    S ir = max_of(b.right, max_of(r.top_right, r.bottom_right));
    S ib = max_of(b.bottom, max_of(r.bottom_left, r.bottom_right));
    // A negative span counts as 0. Otherwise two negative spans would multiply to a positive area,
    // and a hole that does not exist could win.
    auto extent = [](S from, S to) { return max_of(to - from, S(0)).value; };
    // H1: x inside the corners, y inside the straight borders; H2 the other way round.
    S h1[4] = {x0 + il + one, y0 + b.top + one, x1 - ir - one, y1 - b.bottom - one};
    S h2[4] = {x0 + b.left + one, y0 + it + one, x1 - b.right - one, y1 - ib - one};
    // The first candidate has to be strictly larger, so a tie goes to the second.
    const S* h = extent(h2[0], h2[2]) * extent(h2[1], h2[3]) < extent(h1[0], h1[2]) * extent(h1[1], h1[3]) ? h1 : h2;
    std::vector<Bounds<S>> out;
    // Without a hole the quad stays one record, which keeps the full mask.
    if (!(S(0) < h[2] - h[0]) || !(S(0) < h[3] - h[1])) {
      out.push_back(mask);
      return out;
    }
    // Corners of the strips as left, top, right, bottom. The sequence of the four matters, since
    // the lists are compared in order.
    const S strips[4][4] = {{x0, y0, x1, h[1]}, {x0, h[3], x1, y1}, {x0, h[1], h[0], h[3]}, {h[2], h[1], x1, h[3]}};
    for (const auto& s : strips) {
      Bounds<S> clipped = Bounds<S>{{s[0], s[1]}, {s[2] - s[0], s[3] - s[1]}}.intersect(mask);
      // A strip that the mask cuts away entirely leaves no record, so fewer than four can remain.
      if (S(0) < clipped.size.width && S(0) < clipped.size.height) out.push_back(clipped);
    }
    return out;
  };
  std::mt19937 random(7);
  auto pick = [&](std::initializer_list<float> values) { return values.begin()[random() % values.size()]; };
  for (int round = 0; round < 300; ++round) {
    const float scale = pick({1, 2, 1.5f});
    QuadParams quad = outline(rect(pick({0, 3, 10.5f}), pick({0, 7, 20.25f}), pick({3, 12, 40, 100}), pick({3, 9, 30, 60})), 0);
    // The values differ per edge, so an inset taken from the wrong edge shows. The -2 at the top
    // stands for a negative width, which comes out as a hairline.
    quad.border_widths = {px(pick({0, 1, 3, -2})), px(pick({0, 1, 2, 6})), px(pick({0, 1, 4})), px(pick({0, 2, 5}))};
    quad.corner_radii = {px(pick({0, 2, 8})), px(pick({0, 5})), px(pick({0, 3, 12})), px(pick({0, 1, 9}))};
    // The first pick is used as a truth value: about half the rounds keep the whole window as
    // mask.
    const Bounds<Pixels> mask = pick({0, 1}) ? rect(0, 0, 800, 600) : rect(pick({0, 6, 15}), pick({0, 5, 25}), pick({10, 30, 200}), pick({8, 40, 200}));
    set_scale(scale);
    paint([&](Window& w, App&) {
      w.next_frame_scene().clear();
      w.with_content_mask(ContentMask<Pixels>{mask}, [&](Window&) { w.paint_quad(quad); });
      auto quads = w.next_frame_scene().quads();
      // The mask rounded outward to whole device pixels.
      const float mx = std::floor(mask.origin.x.value * scale), my = std::floor(mask.origin.y.value * scale);
      const Bounds<S> device_mask = device(mx, my, std::ceil(mask.right().value * scale) - mx,
                                           std::ceil(mask.bottom().value * scale) - my);
      std::vector<Bounds<S>> painted;
      for (const Quad& q : quads) painted.push_back(q.content_mask.bounds);
      // This leaves just the callback, and the loop goes on. Without a record there are no bounds,
      // widths or radii to compute from.
      if (quads.empty()) return;  // the whole quad lies outside the mask
      EXPECT_EQ(painted, expected_masks(quads[0], device_mask)) << "round " << round;
    });
  }
}

// A quad is split when its background is invisible at the opacity in force and the hole has an
// area. The cases take these conditions one at a time.
TEST_F(VectorPaint, WhenAQuadIsOneRecord) {
  struct Case {
    const char* name;
    QuadParams quad;
    float opacity;
    size_t records;
  };
  // The first stop keeps its default colour and the second is opaque, so a check that looked at
  // one stop alone could get the visibility wrong.
  QuadParams gradient = outline(rect(0, 0, 100, 100), 1);
  gradient.background.tag = color::BackgroundTag::LinearGradient;
  gradient.background.colors[1].color = Hsla{0, 0, 0, 1};
  // In the 3x3 quad the hole would run from 2 to 3 - 2 = 1, so there is none. In the last case the
  // widths are 0 and the opacity hides the fill: the hole starts at 1, and four strips one pixel
  // wide remain.
  const Case cases[] = {
      {"visible background", [] {
         QuadParams q = filled(rect(0, 0, 100, 100));
         q.border_widths = Edges<Pixels>::all(px(1));
         return q;
       }(), 1, 1},
      {"3x3 has no hole", outline(rect(0, 0, 3, 3), 1), 1, 1},
      {"a gradient with one opaque stop is visible", gradient, 1, 1},
      {"at opacity 0 every quad is border only", filled(rect(0, 0, 100, 100)), 0, 4},
  };
  for (const Case& c : cases) {
    paint([&](Window& w, App&) {
      w.next_frame_scene().clear();
      w.with_element_opacity(c.opacity, [&](Window&) { w.paint_quad(c.quad); });
      // A border-only quad at opacity 0 has invisible strips but still inserts them: the scene
      // drops nothing by colour.
      EXPECT_EQ(w.next_frame_scene().quads().size(), c.records) << c.name;
    });
  }
}

TEST_F(VectorPaint, OpacityScalesEveryAlphaAndStripsAreClippedToTheMask) {
  QuadParams quad = outline(rect(0, 0, 100, 100), 1);
  quad.border_color = Hsla{0.1f, 0.2f, 0.3f, 0.8f};
  paint([&](Window& w, App&) {
    w.with_content_mask(ContentMask<Pixels>{rect(0, 0, 50, 50)}, [&](Window&) {
      w.with_element_opacity(0.5f, [&](Window&) {
        w.with_element_opacity(4.0f, [&](Window&) { w.paint_quad(quad); });  // 2: clamped to 1
        // The inner opacity ends with its callback, so the next quad is painted at 0.5 again.
        EXPECT_EQ(w.element_opacity(), 0.5f);
        w.paint_quad(quad);
      });
    });
    EXPECT_EQ(w.element_opacity(), 1.0f);
    auto quads = w.next_frame_scene().quads();
    // Top and left strips only: bottom and right lie outside the mask.
    ASSERT_EQ(quads.size(), 4u);
    // Quads 0 and 1 come from the first paint call, 2 and 3 from the second. The top strip is cut
    // from 100 to 50 wide, and the left one, from y = 2 to 98, ends at 50 and is 48 high.
    EXPECT_EQ(quads[0].content_mask.bounds, device(0, 0, 50, 2));
    EXPECT_EQ(quads[1].content_mask.bounds, device(0, 2, 2, 48));
    // The border's alpha of 0.8 is multiplied by the clamped 1 in the first call and by 0.5 in the
    // second, giving 0.8 and 0.4.
    EXPECT_FLOAT_EQ(quads[0].border_color.a, 0.8f);
    EXPECT_FLOAT_EQ(quads[2].border_color.a, 0.4f);
    EXPECT_EQ(quads[2].border_color.h, 0.1f);
  });
}

// Operations one after another under changing masks and scales each take their own device mask:
// the window, a mask, the window again, a fractional mask rounded outward, then at scale 2.
TEST_F(VectorPaint, EachOperationTakesTheMaskAndScaleInForceWhenPainted) {
  // The opaque background keeps the quad at one record per call, so the list of masks lines up
  // with the four calls.
  QuadParams quad{rect(1, 1, 4, 4), {}, Background::from(Hsla{0, 0, 0, 1}), {}, Hsla{}, scene::BorderStyle::Solid};
  auto masks_painted = [&] {
    std::vector<Bounds<ScaledPixels>> masks;
    paint([&](Window& w, App&) {
      w.next_frame_scene().clear();
      w.paint_quad(quad);
      w.with_content_mask(ContentMask<Pixels>{rect(0, 0, 10, 10)}, [&](Window&) { w.paint_quad(quad); });
      // Back to the window's mask: a device mask held over from the call before would show up
      // here.
      w.paint_quad(quad);
      // At scale 1 the mask runs from 0.5 to 10.5 and from 0 to 10.25, which grows to 11x11. At
      // scale 2 it runs from 1 to 21 and from 0 to 20.5, so just the bottom edge has to grow, to
      // 21.
      w.with_content_mask(ContentMask<Pixels>{rect(0.5f, 0, 10, 10.25f)}, [&](Window&) { w.paint_quad(quad); });
      for (const scene::Quad& q : w.next_frame_scene().quads()) masks.push_back(q.content_mask.bounds);
    });
    return masks;
  };
  EXPECT_EQ(masks_painted(), (std::vector{device(0, 0, 800, 600), device(0, 0, 10, 10), device(0, 0, 800, 600),
                                          device(0, 0, 11, 11)}));
  // The logical masks stay the same and the scale alone changes, so a device mask kept from the
  // earlier frame would be wrong.
  set_scale(2);
  EXPECT_EQ(masks_painted(), (std::vector{device(0, 0, 1600, 1200), device(0, 0, 20, 20), device(0, 0, 1600, 1200),
                                          device(1, 0, 20, 21)}));
}

TEST_F(VectorPaint, ShadowRectangles) {
  std::vector<style::BoxShadow> shadows(3);
  shadows[0].offset = {px(0), px(2)};
  shadows[0].spread_radius = px(4);
  shadows[0].blur_radius = px(3);
  shadows[0].color = Hsla{0, 0, 0, 0.5f};
  shadows[1] = shadows[0];
  shadows[1].inset = true;
  // With spread 5 taken off both sides, 10 - 2 * 5 leaves a size of 0.
  shadows[2] = shadows[1];
  shadows[2].spread_radius = px(5);
  set_scale(2);
  paint([&](Window& w, App&) {
    Corners<Pixels> radii = Corners<Pixels>::all(px(3));
    w.with_element_opacity(0.5f, [&](Window&) {
      // The same mixed list goes to both calls; the first records just the drop shadow and the
      // second just the inset ones.
      w.paint_drop_shadows(rect(0, 0, 10, 10), radii, shadows);
      w.paint_inset_shadows(rect(0, 0, 10, 10), radii, shadows);
    });
    auto recorded = w.next_frame_scene().shadows();
    // The inset shadow of spread 5 has no size left (never a negative one): the scene drops it.
    ASSERT_EQ(recorded.size(), 2u);
    // At scale 2: (-4, -2) to (14, 16) and (4, 6) to (6, 8) in logical pixels.
    EXPECT_EQ(recorded[0].bounds, device(-8, -4, 36, 36));
    EXPECT_EQ(recorded[0].inset, 0u);
    // The spread moves the edges of a drop shadow but not its radii: they stay the box's 3 px, 6
    // at scale 2.
    EXPECT_EQ(recorded[0].corner_radii, Corners<ScaledPixels>::all(ScaledPixels(6)));
    EXPECT_EQ(recorded[0].blur_radius, ScaledPixels(6));
    // Element bounds describe the box that casts the shadow, so offset and spread do not move
    // them.
    EXPECT_EQ(recorded[0].element_bounds, device(0, 0, 20, 20));
    EXPECT_FLOAT_EQ(recorded[0].color.a, 0.25f);
    EXPECT_EQ(recorded[1].bounds, device(8, 12, 4, 4));
    EXPECT_EQ(recorded[1].inset, 1u);
    EXPECT_EQ(recorded[1].corner_radii, Corners<ScaledPixels>::all(ScaledPixels(0)));  // 3 - 4 -> 0
    // An inset record carries two sets of radii: its own, reduced by the spread, and the box's,
    // left at 3 * 2 = 6.
    EXPECT_EQ(recorded[1].element_corner_radii, Corners<ScaledPixels>::all(ScaledPixels(6)));
  });
}

// Shadow records, bit for bit, as the scalar formulas give them, for lengths and colours that
// are negative zeros, NaNs of either sign or infinite, at fractional scales and opacities.
TEST_F(VectorPaint, ShadowRecordsFollowTheScalarFormulasForOddValues) {
  namespace dp = window::device_pixels;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Values that arithmetic treats in special ways: infinity minus infinity gives NaN, a comparison
  // with NaN is false, and 1e30 swallows small numbers added to it.
  const float pool[] = {0, -0.0f, 1, -1, 2.5f, -3.25f, 6, 0.3f, nan, -nan, inf, -inf, 1e30f};
  std::mt19937 random(21);
  auto pick = [&] { return pool[random() % std::size(pool)]; };
  // Quarter steps from -3 to 6.75.
  auto ordinary = [&] { return float(random() % 40) / 4 - 3; };
  auto expected_record = [](const Bounds<Pixels>& b, const Corners<Pixels>& r, const style::BoxShadow& shadow,
                            float s, float opacity, const ContentMask<ScaledPixels>& mask) {
    scene::Shadow e;
    // A positive spread shrinks an inset shadow, so the sign is turned once here and the sums
    // below serve both kinds.
    Pixels spread = shadow.inset ? -shadow.spread_radius : shadow.spread_radius;
    // The order of the additions is part of the formula. Float sums can round differently when
    // regrouped, and the records are compared bit for bit.
    Bounds<Pixels> grown{{b.origin.x + shadow.offset.x - spread, b.origin.y + shadow.offset.y - spread},
                         {b.size.width + spread * 2, b.size.height + spread * 2}};
    auto scaled = [&](Pixels v) { return ScaledPixels(v.value * s); };
    e.blur_radius = scaled(shadow.blur_radius);
    e.bounds = dp::scale_outward(grown, s);
    const Corners<ScaledPixels> element_radii{scaled(r.top_left), scaled(r.top_right), scaled(r.bottom_right),
                                              scaled(r.bottom_left)};
    // The radii use the spread as given, not the turned one, and stop at 0: radius 3 with spread 4
    // gives 0 and not -1.
    auto shrink = [&](Pixels v) { return scaled(max_of(v - shadow.spread_radius, px(0))); };
    e.corner_radii = shadow.inset ? Corners<ScaledPixels>{shrink(r.top_left), shrink(r.top_right),
                                                          shrink(r.bottom_right), shrink(r.bottom_left)}
                                  : element_radii;
    e.content_mask = mask;
    e.color = shadow.color;
    e.color.a *= opacity;
    e.element_bounds = dp::scale_outward(b, s);
    e.element_corner_radii = element_radii;
    e.inset = shadow.inset ? 1u : 0u;
    return e;
  };
  int compared = 0;
  for (int round = 0; round < 400; ++round) {
    const bool odd = round % 2 == 1;
    // Even rounds use ordinary values alone. Odd rounds mix in about one value in three from the
    // pool, so that many records still have mostly usable geometry.
    auto value = [&] { return odd && random() % 3 == 0 ? pick() : ordinary(); };
    const float scale = round % 3 == 0 ? 1.5f : 1.0f;
    const float opacity = round % 4 == 0 ? 0.5f : 1.0f;
    // For ordinary values the added 20 and 10 put the origin between 17 and 26.75 and the size
    // between 7 and 16.75, well inside the window.
    const Bounds<Pixels> bounds = rect(value() + 20, value() + 20, value() + 10, value() + 10);
    const Corners<Pixels> radii{px(value()), px(value()), px(value()), px(value())};
    style::BoxShadow shadow;
    shadow.color = Hsla{value(), 0.5f, 0.25f, odd ? pick() : 0.5f};
    shadow.offset = {px(value()), px(value())};
    shadow.blur_radius = px(value());
    shadow.spread_radius = px(value());
    // The kind repeats every 5 rounds, the scale every 3 and the opacity every 4. These periods
    // share no factor, so 60 rounds bring together every combination of the three.
    shadow.inset = round % 5 < 2;
    set_scale(scale);
    paint([&](Window& w, App&) {
      w.next_frame_scene().clear();
      w.with_element_opacity(opacity, [&](Window&) {
        if (shadow.inset) {
          w.paint_inset_shadows(bounds, radii, std::span(&shadow, 1));
        } else {
          w.paint_drop_shadows(bounds, radii, std::span(&shadow, 1));
        }
      });
      auto recorded = w.next_frame_scene().shadows();
      if (recorded.empty()) return;  // clipped away by the window's mask
      const ContentMask<ScaledPixels> mask{dp::scale_outward(w.content_mask().bounds, scale)};
      scene::Shadow expected = expected_record(bounds, radii, shadow, scale, opacity, mask);
      // The order is assigned by the scene on insertion and does not follow from the formulas, so
      // it is taken over before comparing.
      expected.order = recorded[0].order;
      // Comparing bytes accepts equal NaNs and tells -0.0 from 0.0. It spans the whole record, so
      // a field added to Shadow also has to be set in expected_record.
      EXPECT_EQ(std::memcmp(&expected, &recorded[0], sizeof expected), 0) << "round " << round;
      ++compared;
    });
  }
  // Rounds without a record are skipped above, so this makes sure that more than half of the 400
  // were really compared.
  EXPECT_GT(compared, 200);
}

// A box's shadows and background painted at once are, record for record and bit for bit, what
// the three operations paint one after another, followed by a border: under masks that clip
// some records away, at opacities that scale alphas or make the background a border-only quad,
// at scale 2, inside layers, with more shadows than a box takes at once and with gradients.
TEST_F(VectorPaint, ABoxBeneathItsContentPaintsAsItsOperationsOneByOne) {
  // What is painted for one box and in which surroundings. Both runs read the same list, so they
  // differ just in how the lower part is painted.
  struct Box {
    QuadParams box;
    bool with_background;
    std::vector<style::BoxShadow> shadows;
    std::optional<float> opacity;
    std::optional<ContentMask<Pixels>> mask;
    bool layer;
    bool border;
    bool content;  // something painted between the box and its border
  };
  std::mt19937 random(33);
  auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  auto length = [&](int most) { return px(float(pick(most * 4)) / 4); };
  std::vector<Box> boxes;
  for (int i = 0; i < 400; ++i) {
    Box b;
    b.box.bounds = rect(float(pick(600)) - 20.25f, float(pick(400)) - 20, float(pick(80)) + 0.5f, float(pick(60)));
    // The radii are not clamped to the box here as a style would do: a box 0.5 px wide can have
    // radii of 7.75 px, and both ways have to treat it alike.
    b.box.corner_radii = {length(8), length(8), length(8), length(8)};
    // With alpha 0 and no border widths the quad still counts as border-only, so it may be split
    // into strips.
    b.box.background = Background::from(Hsla{0.5f, 1, 0.5f, pick(4) == 0 ? 0.0f : 0.75f});
    if (pick(5) == 0) {
      b.box.background.tag = color::BackgroundTag::LinearGradient;
      b.box.background.colors[0].color = Hsla{0.1f, 1, 0.5f, 0};
      // The first stop is at alpha 0, so this one decides whether the gradient shows at all.
      b.box.background.colors[1].color = Hsla{0.2f, 1, 0.5f, pick(2) == 0 ? 0.0f : 1.0f};
    }
    b.box.border_color = Hsla{0.5f, 1, 0.5f, 0};
    b.box.border_style = pick(2) ? scene::BorderStyle::Dashed : scene::BorderStyle::Solid;
    b.with_background = pick(5) != 0;
    b.shadows.resize(size_t(pick(10) == 0 ? 9 : pick(4)));
    for (style::BoxShadow& shadow : b.shadows) {
      shadow.color = Hsla{0, 0, 0, 0.25f * float(pick(5))};
      shadow.offset = {length(4) - px(2), length(4) - px(1)};
      shadow.blur_radius = length(6);
      shadow.spread_radius = length(6) - px(2);
      shadow.inset = pick(2) == 0;
    }
    const float opacities[] = {1, 0.5f, 0, 3};
    if (pick(3) == 0) b.opacity = opacities[pick(4)];
    if (pick(4) == 0) b.mask = ContentMask<Pixels>{rect(float(pick(300)), float(pick(300)), 150.5f, float(pick(100)))};
    b.layer = pick(10) == 0;
    b.border = pick(2) == 0;
    b.content = pick(4) == 0;
    boxes.push_back(std::move(b));
  }

  auto paint_boxes = [&](bool at_once) {
    Painted painted;
    paint([&](Window& w, App&) {
      Scene& scene = w.next_frame_scene();
      poison(scene);
      for (const Box& b : boxes) {
        auto beneath = [&](Window&) {
          if (at_once) {
            // The single call takes the place of the three in the other branch. It has to keep
            // their sequence: drop shadows, then the background if wanted, then inset shadows.
            w.paint_box_below(b.box, b.with_background, b.shadows);
          } else {
            w.paint_drop_shadows(b.box.bounds, b.box.corner_radii, b.shadows);
            if (b.with_background) w.paint_quad(b.box);
            w.paint_inset_shadows(b.box.bounds, b.box.corner_radii, b.shadows);
          }
          if (b.content) {
            // A copy of the box's quad with new bounds, so it keeps the fill, the radii and the
            // border style.
            QuadParams inside = b.box;
            inside.bounds = rect(b.box.bounds.origin.x.value + 1, b.box.bounds.origin.y.value + 1, 4, 4);
            w.paint_quad(inside);
          }
          // The border overlaps what was painted before it, so the comparison also covers a record
          // that comes after the lower part and may take its order from it.
          if (b.border) w.paint_quad(outline(b.box.bounds, 1));
        };
        paint_in_context(w, b.mask, b.opacity, b.layer, b.box.bounds, beneath);
      }
      painted = painted_of(scene);
    });
    return painted;
  };
  for (float scale : {1.0f, 2.0f}) {
    set_scale(scale);
    Painted one_by_one = paint_boxes(false), at_once = paint_boxes(true);
    // Guards against two empty recordings that would compare equal.
    ASSERT_GT(one_by_one.shadows.size(), 0u);
    // The log is compared as well as the records, because equal records logged in another sequence
    // would not be the same painting.
    EXPECT_EQ(at_once.log, one_by_one.log) << "scale " << scale;
    EXPECT_TRUE(at_once.shadows == one_by_one.shadows) << "scale " << scale;
    EXPECT_TRUE(at_once.quads == one_by_one.quads) << "scale " << scale;
  }
}

TEST_F(VectorPaint, UnderlinesAndStrikethroughs) {
  set_scale(2);
  paint([&](Window& w, App&) {
    // At scale 2 the x of 2.5 goes down to 2. The line is 2 thick, and a wavy one gets three times
    // that as height, 6, to leave room for the wave.
    Underline wavy = w.underline({px(1.25f), px(3)}, px(10), UnderlineStyle{px(1), Hsla{0, 0, 0, 1}, true});
    EXPECT_EQ(wavy.bounds, device(2, 6, 20, 6));
    EXPECT_EQ(wavy.thickness, ScaledPixels(2));
    EXPECT_EQ(wavy.wavy, 1u);
    EXPECT_EQ(w.next_frame_scene().underlines().size(), 0u);  // built, not inserted

    // 0.1 px at scale 2 is 0.2, which is raised to one device pixel. Without a colour in the style
    // the line comes out transparent; no text colour is filled in at this level.
    Underline plain = w.underline({px(0), px(0)}, px(10), UnderlineStyle{px(0.1f), std::nullopt, false});
    EXPECT_EQ(plain.bounds.size.height, ScaledPixels(1));
    EXPECT_EQ(plain.color, (Hsla{0, 0, 0, 0}));

    // Unlike underline(), this call inserts its record itself, and does so even though the missing
    // colour leaves it at alpha 0.
    w.paint_strikethrough({px(0), px(5)}, px(10), StrikethroughStyle{px(1), std::nullopt});
    ASSERT_EQ(w.next_frame_scene().underlines().size(), 1u);
    Underline strike = w.next_frame_scene().underlines()[0];
    EXPECT_EQ(strike.bounds, device(0, 10, 20, 2));
    EXPECT_EQ(strike.wavy, 0u);
    EXPECT_EQ(strike.color.a, 0.0f);
  });
}

TEST_F(VectorPaint, PathsAreScaledAndTakeTheMaskAndOpacity) {
  set_scale(2);
  paint([&](Window& w, App&) {
    Path<Pixels> path = Path<Pixels>::starting_at({px(1), px(1)});
    path.push_triangle({px(1), px(1)}, {px(11), px(1)}, {px(1), px(11)}, {0, 1}, {0, 1}, {0, 1});
    w.with_content_mask(ContentMask<Pixels>{rect(0, 0, 8, 8)}, [&](Window&) {
      // The path is moved into the call, which works because the callback runs once; the path must
      // not be used after this.
      w.with_element_opacity(0.5f, [&](Window&) { w.paint_path(std::move(path), Hsla{0.2f, 0.4f, 0.6f, 1}); });
    });
    auto paths = w.next_frame_scene().paths();
    ASSERT_EQ(paths.size(), 1u);
    // The bounds stay those of the whole triangle, 1 to 11 becoming 2 to 22. The clip is carried
    // beside them as a mask of 8 * 2 = 16 and does not cut the geometry.
    EXPECT_EQ(paths[0].bounds, device(2, 2, 20, 20));
    EXPECT_EQ(paths[0].content_mask.bounds, device(0, 0, 16, 16));
    EXPECT_EQ(paths[0].color.tag, color::BackgroundTag::Solid);
    EXPECT_EQ(paths[0].color.solid, (Hsla{0.2f, 0.4f, 0.6f, 0.5f}));
    // The second corner of the triangle, (11, 1), at scale 2.
    EXPECT_EQ(paths[0].vertices[1].xy_position, (Point<ScaledPixels>{ScaledPixels(22), ScaledPixels(2)}));
  });
}

TEST_F(VectorPaint, LayersClipTheirContentAndAlwaysRunTheCallback) {
  paint([&](Window& w, App&) {
    Scene& scene = w.next_frame_scene();
    // paint_layer hands back what its callback returns, here 7, and the layer is open just while
    // the callback runs.
    int result = w.paint_layer(rect(10, 10, 20, 20), [&](Window& inner) {
      EXPECT_EQ(scene.layer_depth(), 1u);
      inner.paint_quad(filled(rect(12, 12, 4, 4)));
      return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(scene.layer_depth(), 0u);
    bool ran = false;
    // The mask ends at 5 and the layer starts at 10, so nothing in it could be seen. The callback
    // still has to run, since it may do more than paint.
    w.with_content_mask(ContentMask<Pixels>{rect(0, 0, 5, 5)}, [&](Window&) {
      w.paint_layer(rect(10, 10, 20, 20), [&](Window&) {
        ran = true;
        EXPECT_EQ(scene.layer_depth(), 0u);  // outside the mask: no layer
      });
    });
    EXPECT_TRUE(ran);
    // One push and one pop were logged, around the quad.
    EXPECT_EQ(scene.paint_index(), 3u);
  });
}

TEST_F(VectorPaint, ALayerIsPoppedWhenItsCallbackUnwinds) {
  paint([&](Window& w, App&) {
    // The exception has to pass through paint_layer and still pop the layer. If it stayed open,
    // what is painted later would end up inside it.
    EXPECT_THROW(w.paint_layer(rect(0, 0, 10, 10), [](Window&) -> int { fatal("painting failed"); }), FatalError);
    EXPECT_EQ(w.next_frame_scene().layer_depth(), 0u);
    // The same holds for a content mask: after the exception the window's own 800x600 mask has to
    // be back in force.
    EXPECT_THROW(w.with_content_mask(ContentMask<Pixels>{rect(0, 0, 5, 5)}, [](Window&) { fatal("painting failed"); }),
                 FatalError);
    EXPECT_EQ(w.content_mask().bounds, rect(0, 0, 800, 600));
  });
}

}  // namespace
}  // namespace zoda_paint_test
