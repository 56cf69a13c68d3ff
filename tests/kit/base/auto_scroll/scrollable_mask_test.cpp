// Wheel masks, rounded frame covers and horizontal scroll areas in a headless window: which
// gestures an area takes and which reach the page behind it, lines, ties, the gesture's axis lock
// kept under the mask's id, the offset arithmetic of both axes with bad input, and the wedges a
// cover paints for its radii (pixels, rems, outset, colour).
#include "kit/base/auto_scroll/scrollable_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "../overlay/overlay_window.h"
#include "kit/base/auto_scroll/horizontal_scroll_area.h"
#include "kit/base/auto_scroll/rounded_frame_cover.h"
#include "kit/base/theme/theme.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/div_element.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"

namespace kit_scrollable_mask_test {
namespace {

using dedo_rive::MaskAxis;
using dedo_rive::RoundedFrameCover;
using dedo_rive::ScrollableMask;
using dedo_rive::auto_scroll::CornerRadii;
using dedo_rive::auto_scroll::mask_scroll_offset;
using kit_overlay_test::at;
using kit_overlay_test::box;
using zoda::AnyElement;
using zoda::App;
using zoda::Pixels;
using zoda::Point;
using zoda::px;
using zoda::ScrollDelta;
using zoda::TouchPhase;
using zoda::Window;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Point<Pixels> offset_at(float x, float y) { return {px(x), px(y)}; }

// ---- the offset arithmetic

TEST(MaskScrollOffset, MovesOnlyItsAxisAndClampsOnlyTheVertical) {
  // One wheel event against one starting offset. `next` is the offset the mask should move to;
  // without a value the mask leaves the event alone.
  struct Case {
    std::string_view name;
    MaskAxis axis;
    ScrollDelta delta;
    Point<Pixels> offset;
    float max;  // along the mask's axis
    std::optional<Point<Pixels>> next;
  };
  // Offsets are negative once scrolled, so the vertical range is -100 to 0: -10 - 500 is clamped
  // to -100, and 40 - 1 to 0. A result equal to the old offset, such as -100 - 5 clamped back to
  // -100, answers nothing. The huge values are finite on their own but leave the float range in
  // the sum or product: 1e38 lines times 20 px, or -3e38 twice.
  const Case cases[] = {
      {"horizontal moves x", MaskAxis::Horizontal, ScrollDelta::pixels(-30, 0), offset_at(-10, -5), 100,
       offset_at(-40, -5)},
      {"horizontal is not clamped", MaskAxis::Horizontal, ScrollDelta::pixels(-30, 0), offset_at(-100, 0), 100,
       offset_at(-130, 0)},
      {"horizontal past the start", MaskAxis::Horizontal, ScrollDelta::pixels(30, 0), offset_at(0, 0), 100,
       offset_at(30, 0)},
      {"horizontal ignores vertical", MaskAxis::Horizontal, ScrollDelta::pixels(0, -30), offset_at(-10, 0), 100,
       std::nullopt},
      {"lines times the line height", MaskAxis::Horizontal, ScrollDelta::lines(-2, 0), offset_at(0, 0), 100,
       offset_at(-40, 0)},
      {"tie drops the horizontal", MaskAxis::Horizontal, ScrollDelta::lines(-1, 1), offset_at(0, 0), 100,
       std::nullopt},
      {"tie keeps the vertical", MaskAxis::Vertical, ScrollDelta::lines(-1, -1), offset_at(0, 0), 100,
       offset_at(0, -20)},
      {"smaller vertical dropped", MaskAxis::Vertical, ScrollDelta::lines(-2, 1), offset_at(0, -10), 100,
       std::nullopt},
      {"vertical clamps at the start", MaskAxis::Vertical, ScrollDelta::pixels(0, 30), offset_at(0, -10), 100,
       offset_at(0, 0)},
      {"vertical clamps at the end", MaskAxis::Vertical, ScrollDelta::pixels(0, -500), offset_at(0, -10), 100,
       offset_at(0, -100)},
      {"vertical at the end stays", MaskAxis::Vertical, ScrollDelta::pixels(0, -5), offset_at(0, -100), 100,
       std::nullopt},
      {"negative maximum counts as 0", MaskAxis::Vertical, ScrollDelta::pixels(0, -5), offset_at(0, 0), -50,
       std::nullopt},
      {"NaN maximum counts as 0", MaskAxis::Vertical, ScrollDelta::pixels(0, -5), offset_at(0, 0), kNaN,
       std::nullopt},
      {"offset out of range comes back", MaskAxis::Vertical, ScrollDelta::pixels(0, -1), offset_at(0, 40), 100,
       offset_at(0, 0)},
      {"NaN delta", MaskAxis::Horizontal, ScrollDelta::pixels(kNaN, 0), offset_at(0, 0), 100, std::nullopt},
      {"infinite delta", MaskAxis::Vertical, ScrollDelta::pixels(0, -kInf), offset_at(0, 0), 100, std::nullopt},
      {"infinite lines", MaskAxis::Horizontal, ScrollDelta::lines(1e38f, 0), offset_at(0, 0), 100, std::nullopt},
      {"overflowing sum", MaskAxis::Horizontal, ScrollDelta::pixels(-3e38f, 0), offset_at(-3e38f, 0), 100,
       std::nullopt},
      {"NaN offset", MaskAxis::Horizontal, ScrollDelta::pixels(-3, 0), offset_at(kNaN, 0), 100, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh gesture for each case, so that no axis lock is carried from one row to the next.
    zoda::OngoingScroll gesture;
    const zoda::ScrollWheelEvent event{at(5, 5), c.delta, {}, TouchPhase::Started};
    const zoda::Size<Pixels> max{px(c.max), px(c.max)};
    // The line height is fixed at 20 px here, so -2 lines become -40 px.
    EXPECT_EQ(mask_scroll_offset(event, gesture, px(20), c.axis, c.offset, max, zoda::Instant{}), c.next);
  }
}

// ---- a horizontal area over a page that scrolls vertically

// The page (400 x 300) scrolls 800 px down; its first 100 px are a 400 px wide area over a 1000 px
// strip (600 px of sideways scrolling) with corners of 12 px.
struct AreaPage : kit_motion_test::MotionWindow {
  // Both handles belong to the fixture and not to the elements, which are rebuilt for each draw.
  // This keeps the offsets across frames and lets the tests read them after an event.
  zoda::ScrollHandle page;
  zoda::ScrollHandle area;
  // Without the area's builder: the same boxes with a bare mask, with or without an id.
  bool bare_mask = false;
  // Read only with `bare_mask`, as is `outline`; the area's own builder takes neither.
  bool mask_id = true;
  std::optional<zoda::Hsla> outline;
  // An element drawn after the area, over it, whose bubbling wheel listener takes every event.
  bool later_taker = false;
  // Counts the wheel events that reached the taker in the bubble phase.
  int taker_saw = 0;

  // Set the flags before calling this, since `build` reads them when it runs. The offset is set
  // after a first draw has laid out the strip, and the second draw shows it.
  void show(float area_x) {
    open([this](Window&, App&) { return build(); });
    // At scale 1 a scaled pixel equals a logical one, which lets `painted_wedges` copy scene
    // coordinates without converting them.
    t.platform_window(*handle).simulate_resize({px(400), px(300)}, 1.0f);
    t.run_until_parked();
    draw();
    area.set_offset(offset_at(area_x, 0));
    draw();
  }
  AnyElement build() {
    zoda::Div root = zoda::div();
    root.style().size = {zoda::Length::fraction(1.0f), zoda::Length::fraction(1.0f)};
    root.style().overflow = {zoda::style::Overflow::Hidden, zoda::style::Overflow::Scroll};
    // Relative position keeps the spacer in the flow below the area: 100 + 1000 px of content in a
    // window of 300 px leave the 800 px of scrolling.
    zoda::Div spacer = box(400, 1000);
    spacer.style().position = zoda::style::Position::Relative;
    zoda::element::Stateful<zoda::Div> page_box =
        std::move(root).id("page").track_scroll(page).child(shown_area()).child(std::move(spacer));
    // Added as the last child, so that it is drawn after the area and its listener is registered
    // later too.
    if (later_taker) {
      auto taker = zoda::canvas([](zoda::Bounds<Pixels>, Window&, App&) {},
                                [this](zoda::Bounds<Pixels>, Window& window, App&) {
                                  window.on_mouse_event<zoda::ScrollWheelEvent>(
                                      [this](const zoda::ScrollWheelEvent&, zoda::DispatchPhase phase, Window&,
                                             App& app) {
                                        // Other phases are passed over, so an event counts once at
                                        // most.
                                        if (phase != zoda::DispatchPhase::Bubble) return;
                                        ++taker_saw;
                                        app.stop_propagation();
                                      });
                                });
      // The same 400 x 100 px as the area, without the relative position given to the spacer and
      // the strip, so that it can lie over the area instead of lengthening the page.
      taker.style().refine(box(400, 100).style());
      page_box = std::move(page_box).child(std::move(taker));
    }
    return zoda::element::into_any_element(std::move(page_box));
  }
  AnyElement shown_area() {
    zoda::Div strip = box(1000, 100);
    strip.style().position = zoda::style::Position::Relative;
    // Both branches show the same strip under the same `area` handle. The first tests the finished
    // builder; the second puts the mask together by hand, because the tests of the id and the
    // outline need to vary them.
    if (!bare_mask) {
      zoda::StyleRefinement style;
      style.size.height = px(100);
      style.corner_radii = CornerRadii{px(12), px(12), px(12), px(12)};
      return dedo_rive::horizontal_scroll_area("area", area, style, zoda::element::into_any_element(std::move(strip)));
    }
    zoda::Div content = zoda::div();
    content.style().size.width = zoda::Length::fraction(1.0f);
    content.style().size.height = px(100);
    // Hidden on both axes: the content clips the strip and tracks `area`, while the mask beside it
    // in `outer` takes the wheel and changes the offset.
    content.style().overflow = {zoda::style::Overflow::Hidden, zoda::style::Overflow::Hidden};
    ScrollableMask<> mask(area, MaskAxis::Horizontal);
    if (mask_id) mask = std::move(mask).id("bare-mask");
    if (outline) mask = std::move(mask).outline(*outline);
    zoda::Div outer = zoda::div();
    outer.style().size.width = zoda::Length::fraction(1.0f);
    return zoda::element::into_any_element(
        std::move(outer).child(std::move(content).track_scroll(area).child(std::move(strip))).child(std::move(mask)));
  }
  // One wheel event at (x, y); answers whether a frame followed (something was notified).
  bool wheel(float x, float y, ScrollDelta delta, TouchPhase phase = TouchPhase::Moved) {
    (void)t.platform_window(*handle).simulate_input(zoda::MouseMoveEvent{at(x, y), std::nullopt, {}});
    // The pointer's move is settled and drawn before the wheel event is sent, so the event meets a
    // frame that already knows where the pointer is.
    t.run_until_parked();
    draw();
    (void)t.platform_window(*handle).simulate_input(zoda::ScrollWheelEvent{at(x, y), delta, {}, phase});
    t.run_until_parked();
    return frame();
  }
  // The height the window itself uses for line deltas; the expected offsets are built from it
  // instead of a fixed number.
  float line_height() {
    float height = 0;
    in_window([&](Window& window, App&) { height = window.line_height().value; });
    return height;
  }
};

TEST(HorizontalScrollArea, TakesSidewaysGesturesAndLeavesTheOthersToThePage) {
  struct Case {
    std::string_view name;
    float start_x;
    Point<Pixels> pointer;
    ScrollDelta delta;
    // Expected offsets: pixels plus lines of the window's line height.
    float area_x;
    float page_y;
    float area_lines = 0;
    float page_lines = 0;
  };
  // In the last row the pointer is below the area, so the sideways -30 goes to the page and comes
  // out as -30 of vertical scrolling. In the tie, one line each way, the area stays at -100 and
  // the page moves by one line.
  const Case cases[] = {
      {"mostly vertical pixels", -100, at(200, 50), ScrollDelta::pixels(3, -20), -100, -20},
      {"mostly horizontal pixels", -100, at(200, 50), ScrollDelta::pixels(-30, 5), -130, 0},
      {"rightwards", -100, at(200, 50), ScrollDelta::pixels(40, 0), -60, 0},
      // Taken although the area cannot move: the page (which turns sideways deltas into its own
      // vertical scrolling) sees nothing, and the area's layout brings the offset back.
      {"at the end of the range", -600, at(200, 50), ScrollDelta::pixels(-30, 0), -600, 0},
      {"at the start of the range", 0, at(200, 50), ScrollDelta::pixels(30, 0), 0, 0},
      {"lines times the line height", -100, at(200, 50), ScrollDelta::lines(-2, 0), -100, 0, -2, 0},
      {"a tie goes to the page", -100, at(200, 50), ScrollDelta::lines(-1, -1), -100, 0, 0, -1},
      {"outside the area", -100, at(200, 200), ScrollDelta::pixels(-30, 0), -100, -30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case, so neither offsets nor a locked gesture reach the next one.
    AreaPage p;
    p.show(c.start_x);
    const float line = p.line_height();
    ASSERT_GT(line, 0);
    // A frame must follow even at the ends of the range, where the area takes the event but ends
    // up where it was.
    EXPECT_TRUE(p.wheel(c.pointer.x.value, c.pointer.y.value, c.delta));
    EXPECT_FLOAT_EQ(p.area.offset().x.value, c.area_x + c.area_lines * line);
    EXPECT_FLOAT_EQ(p.page.offset().y.value, c.page_y + c.page_lines * line);
  }
}

TEST(HorizontalScrollArea, TheGesturesAxisLockLivesUnderTheMasksId) {
  // The second event leans vertical, but the gesture locked sideways on the first; a mask
  // without an id forgets the lock between frames and lets the page have it.
  for (bool with_id : {true, false}) {
    SCOPED_TRACE(with_id ? "with an id" : "without an id");
    AreaPage p;
    p.bare_mask = true;
    p.mask_id = with_id;
    p.show(-100);
    // Started opens the gesture: 30 sideways against 2 down locks it to the horizontal and moves
    // the area from -100 to -130.
    EXPECT_TRUE(p.wheel(200, 50, ScrollDelta::pixels(-30, 2), TouchPhase::Started));
    EXPECT_FLOAT_EQ(p.area.offset().x.value, -130);
    // Taken alone, 8 against 5 is vertical. With the lock kept, the area still moves by -5 to -135
    // and the page stays at 0; without it the area stays at -130 and the page moves to -8.
    EXPECT_TRUE(p.wheel(200, 50, ScrollDelta::pixels(-5, -8)));
    EXPECT_FLOAT_EQ(p.area.offset().x.value, with_id ? -135 : -130);
    EXPECT_FLOAT_EQ(p.page.offset().y.value, with_id ? 0 : -8);
  }
}

TEST(HorizontalScrollArea, TakesTheWheelBeforeAnythingDrawnAfterIt) {
  AreaPage p;
  // The taker stops every event it sees while bubbling. If it came before the area, the area would
  // stay at -100 and the count would be 1.
  p.later_taker = true;
  p.show(-100);
  EXPECT_TRUE(p.wheel(200, 50, ScrollDelta::pixels(-30, 0)));
  EXPECT_FLOAT_EQ(p.area.offset().x.value, -130);
  EXPECT_EQ(p.taker_saw, 0);
  // What the area leaves goes on as usual.
  (void)p.wheel(200, 50, ScrollDelta::lines(0, -1));
  // The vertical line is not the area's to take, so it travels on and the taker sees its first
  // event.
  EXPECT_EQ(p.taker_saw, 1);
}

TEST(ScrollableMask, OutlinesItselfWhenAsked) {
  const zoda::Hsla red = zoda::hsla(0, 1, 0.5f, 1);
  for (bool outlined : {false, true}) {
    SCOPED_TRACE(outlined);
    AreaPage p;
    p.bare_mask = true;
    if (outlined) p.outline = red;
    p.show(0);
    // A quad with an invisible fill is drawn as strips around its interior.
    int strips = 0;
    p.in_window([&](Window& window, App&) {
      for (const zoda::scene::Quad& quad : window.rendered_frame().scene.quads()) {
        // Red picks out the mask's own quads from whatever else the page paints.
        if (quad.border_color != red) continue;
        ++strips;
        EXPECT_EQ(quad.background.solid.a, 0);
        EXPECT_EQ(quad.border_widths.top.value, 1);
        EXPECT_EQ(quad.border_widths.left.value, 1);
      }
    });
    // The number of strips is left open; what matters is that there are some with an outline and
    // none without.
    EXPECT_EQ(strips > 0, outlined);
  }
}

// ---- covers

struct Wedge {
  zoda::Bounds<Pixels> bounds;
  float area = 0;
  zoda::Hsla color;
};

// Reads back each path of the last rendered frame as a wedge, so a test that counts wedges also
// notices any other path in the scene.
std::vector<Wedge> painted_wedges(kit_motion_test::MotionWindow& w) {
  std::vector<Wedge> wedges;
  w.in_window([&](Window& window, App&) {
    for (const zoda::Path<zoda::ScaledPixels>& path : window.rendered_frame().scene.paths()) {
      Wedge wedge;
      wedge.bounds = {{px(path.bounds.origin.x.value), px(path.bounds.origin.y.value)},
                      {px(path.bounds.size.width.value), px(path.bounds.size.height.value)}};
      wedge.color = path.color.solid;
      // Three vertices make a triangle; the bound `i + 2` skips an incomplete last one and also
      // holds for an empty path.
      for (size_t i = 0; i + 2 < path.vertices.size(); i += 3) {
        const auto& a = path.vertices[i].xy_position;
        const auto& b = path.vertices[i + 1].xy_position;
        const auto& c = path.vertices[i + 2].xy_position;
        // Half the cross product of two sides: (0, 0), (12, 0), (0, 12) give 144 / 2 = 72. The
        // absolute value keeps triangles of opposite winding from cancelling out.
        wedge.area += std::fabs((b.x.value - a.x.value) * (c.y.value - a.y.value) -
                                (c.x.value - a.x.value) * (b.y.value - a.y.value)) / 2;
      }
      wedges.push_back(wedge);
    }
  });
  return wedges;
}

// A wedge of radius r whose corner point is (x, y): an r x r box at that corner, between the
// corner and the arc (r² (1 - π/4)), not the quarter disc.
void expect_wedge(const std::vector<Wedge>& wedges, float x, float y, float r, zoda::Hsla color) {
  SCOPED_TRACE(testing::Message() << "corner (" << x << ", " << y << ") r " << r);
  for (const Wedge& w : wedges) {
    // A wedge may lie on either side of its corner point, so both edges are compared: at the
    // corner (400, 0) with radius 12 the box runs from 388 to 400, and its right edge matches. The
    // first wedge that touches the corner on both axes is the one checked.
    const float left = w.bounds.origin.x.value, top = w.bounds.origin.y.value;
    const float right = left + w.bounds.size.width.value, bottom = top + w.bounds.size.height.value;
    const bool at_x = std::fabs(left - x) < 0.5f || std::fabs(right - x) < 0.5f;
    const bool at_y = std::fabs(top - y) < 0.5f || std::fabs(bottom - y) < 0.5f;
    if (!at_x || !at_y) continue;
    EXPECT_NEAR(w.bounds.size.width.value, r, 0.5f);
    EXPECT_NEAR(w.bounds.size.height.value, r, 0.5f);
    // For r = 12 this expects about 30.9 px², give or take 2.9, far from the 113.1 px² of the
    // quarter disc. The tolerance leaves room for the arc being drawn as straight pieces.
    EXPECT_NEAR(w.area, r * r * (1 - 3.14159265f / 4), r * r * 0.02f);
    EXPECT_EQ(w.color, color);
    return;
  }
  // Reached when no wedge touches the corner; the failure is recorded and the test goes on to its
  // other corners.
  ADD_FAILURE() << "no wedge there";
}

TEST(HorizontalScrollArea, RoundsItsCornersInTheThemesBackground) {
  AreaPage p;
  p.show(-100);
  // The expected colour is read from the theme in use, so the test holds whatever that colour is.
  const zoda::Hsla background = p.t.read([](const App& app) { return dedo_rive::theme::Theme::global(app); })
                                    .tokens.colors.background;
  const std::vector<Wedge> wedges = painted_wedges(p);
  ASSERT_EQ(wedges.size(), 4u);
  // The corners are those of the 400 x 100 px frame. The strip inside is scrolled by 100 px, and
  // the wedges must not move with it.
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {400.0f, 0.0f}, {400.0f, 100.0f}, {0.0f, 100.0f}})
    expect_wedge(wedges, x, y, 12, background);
}

// The cover lies over a 200 x 100 box at (50, 40).
struct CoverPage : kit_motion_test::MotionWindow {
  // Makes a new cover for each build, since an element is handed over to the tree. It is kept in
  // the fixture because the window's builder calls it again on later draws.
  zoda::Callback<RoundedFrameCover()> cover;

  template <class F>
  void show(F make_cover) {
    cover = std::move(make_cover);
    // The builder holds `this`, so the page has to stay where it is while its window is open.
    open([this](Window&, App&) {
      return zoda::element::into_any_element(zoda::div().size_full().child(box(200, 100, 50, 40).child(cover())));
    });
    t.platform_window(*handle).simulate_resize({px(400), px(300)}, 1.0f);
    t.run_until_parked();
    draw();
  }
};

TEST(RoundedFrameCover, PaintsAWedgePerRoundedCorner) {
  const zoda::Hsla red = zoda::hsla(0, 1, 0.5f, 1);
  // The top left is left at its default and the bottom right set to 0 explicitly. Neither may
  // paint, which leaves two wedges out of four corners.
  CornerRadii mixed;
  mixed.top_right = zoda::rems(0.5f);
  mixed.bottom_left = px(6);
  mixed.bottom_right = px(0);
  CoverPage p;
  p.show([=] { return RoundedFrameCover().corner_radii(mixed).color(red); });
  const std::vector<Wedge> wedges = painted_wedges(p);
  ASSERT_EQ(wedges.size(), 2u);
  // The box spans x 50 to 250 and y 40 to 140, so its top right corner is (250, 40) and its bottom
  // left (50, 140).
  expect_wedge(wedges, 250, 40, 8, red);  // half a rem of 16 px
  expect_wedge(wedges, 50, 140, 6, red);
}

TEST(RoundedFrameCover, OutsetGrowsTheFrame) {
  CoverPage p;
  // Each edge moves out by 4 px: 50 becomes 46, 40 becomes 36, 250 becomes 254 and 140 becomes
  // 144. The radius stays at 10 instead of growing with the frame.
  p.show([] { return RoundedFrameCover().corner_radii(CornerRadii{px(10), px(10), px(10), px(10)}).outset(px(4)); });
  const std::vector<Wedge> wedges = painted_wedges(p);
  ASSERT_EQ(wedges.size(), 4u);
  // No colour was given to this cover, and white is what it is expected to paint.
  const zoda::Hsla white = zoda::hsla(0, 0, 1, 1);
  expect_wedge(wedges, 46, 36, 10, white);
  expect_wedge(wedges, 254, 36, 10, white);
  expect_wedge(wedges, 254, 144, 10, white);
  expect_wedge(wedges, 46, 144, 10, white);
}

TEST(RoundedFrameCover, ZeroRadiiPaintNothing) {
  // Zero in pixels, zero in rems and untouched defaults all count as square corners, and the
  // outset of 3 px must not bring out a wedge by itself.
  for (CornerRadii radii : {CornerRadii{}, CornerRadii{px(0), px(0), zoda::rems(0), px(0)}}) {
    CoverPage p;
    p.show([=] { return RoundedFrameCover().corner_radii(radii).outset(px(3)); });
    EXPECT_TRUE(painted_wedges(p).empty());
  }
}

}  // namespace
}  // namespace kit_scrollable_mask_test
