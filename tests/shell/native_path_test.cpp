// The path element a script's paint_path becomes: how it reads coordinates, builds its outline
// and what it paints on a headless window.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/shell/path.h"
#include "kit/shell/style/param_style.h"
#include "zoda/element/any_element.h"
#include "zoda/window/window.h"
#include "zoda_test/element_conformance.h"

namespace shell_native_path_test {
namespace {

using rizi_vivuz::path::command_point;
using rizi_vivuz::path::NativePath;
using rizi_vivuz::path::ReferenceBox;
using rizi_vivuz::spec::BackgroundKind;
using rizi_vivuz::spec::BackgroundSpec;
using rizi_vivuz::spec::BehaviorCall;
using rizi_vivuz::spec::SpecOp;
using rizi_vivuz::value::Bridged;
using zoda::App;
using zoda::Pixels;
using zoda::Point;
using zoda::px;
using zoda::Window;
using Verb = zoda::scene::path_builder::Outline::Verb;

// A number is a length that takes the process-wide pixel scale, while text is read as a coordinate
// when it is a percentage such as "50%".
Bridged n(double v) { return Bridged::number(v); }
Bridged s(const char* v) { return Bridged::string(v); }

// Builds one recorded drawing call as a script would leave it: the name is interned and the
// arguments are moved in as they are. Nothing is checked here, so "bounce" or a move_to with one
// value is built like a good command and is judged when the outline is made.
SpecOp command(const char* name, std::vector<Bridged> values) {
  BehaviorCall call{rizi_vivuz::spec::intern(name), {}};
  for (Bridged& v : values) call.args.push_back(std::move(v));
  return SpecOp{std::move(call)};
}

// Sets the process-wide pixel scale for one test and puts 1 back.
struct PixelScale {
  // The scale is shared by the whole process, so a case that relies on a scale of 2 must hold this
  // object until its last read. Leaving the scope sets 1 rather than the value found on entry, so
  // two of these must not be nested.
  explicit PixelScale(float scale) { rizi_vivuz::value::set_pixel_scale(scale); }
  ~PixelScale() { rizi_vivuz::value::set_pixel_scale(1.0f); }
};

BackgroundSpec solid(const char* color) { return BackgroundSpec{BackgroundKind{BackgroundKind::Solid{color}}}; }

// Sends the size through apply_param, as named style parameters, so the element is laid out at 200
// x 100. The style is moved into each call and replaced by what comes back, and both results are
// dereferenced unchecked because "w" and "h" with a number are expected to be accepted.
NativePath sized_path(std::vector<SpecOp> ops, BackgroundSpec background = solid("#ff0000"), bool fill = true,
                      float stroke_width = 1) {
  zoda::style::StyleRefinement style;
  std::vector<Bridged> w{n(200)}, h{n(100)};
  style = *rizi_vivuz::style::apply_param("w", w, std::move(style));
  style = *rizi_vivuz::style::apply_param("h", h, std::move(style));
  return NativePath(fill, std::move(background), std::move(ops), std::move(style), stroke_width);
}

// The origin is away from zero on both axes and the sides differ, so a forgotten offset or swapped
// axes would change the expected points: 50% across is 10 + 100 = 110, 50% down is 20 + 50 = 70.
const zoda::Bounds<Pixels> kBox{{px(10), px(20)}, {px(200), px(100)}};

// A point is read from the pair at index and index + 1, x against the width and y against the
// height, and the box's origin is added to both forms. One unreadable half makes the whole point
// nullopt.
TEST(NativePath, CommandPointsReadNumbersAndPercentagesOfTheBox) {
  PixelScale scale(2);
  const ReferenceBox box{{px(10), px(20)}, {px(200), px(100)}};
  struct Case {
    std::vector<Bridged> values;
    size_t index;
    std::optional<Point<Pixels>> expected;
  };
  // With a scale of 2, n(5) gives 10 + 5 * 2 = 20, and "-10%" of the height gives 20 - 10 = 10, so
  // a point may lie outside the box. At index 2, "+25%" of 200 gives 10 + 50 = 60 and ".5%" of 100
  // gives 20 + 0.5 = 20.5; percentages do not take the scale.
  const Case cases[] = {
      {{s("50%"), s("50%")}, 0, Point<Pixels>{px(110), px(70)}},
      {{n(5), s("-10%")}, 0, Point<Pixels>{px(20), px(10)}},  // numbers take the pixel scale
      {{n(0), n(0), s("+25%"), s(".5%")}, 2, Point<Pixels>{px(60), px(20.5f)}},
      {{s("%"), n(0)}, 0, std::nullopt},      // no number before the sign
      {{s("inf%"), n(0)}, 0, std::nullopt},   // not finite
      {{s("1e39%"), n(0)}, 0, std::nullopt},  // past the 32-bit range
      {{s("50"), n(0)}, 0, std::nullopt},     // text without the sign
      {{s("5 %"), n(0)}, 0, std::nullopt},
      {{n(1e39), n(0)}, 0, std::nullopt},  // a number that is infinite in 32 bits
      {{Bridged::boolean(true), n(0)}, 0, std::nullopt},
      {{n(1), n(2)}, 1, std::nullopt},  // index + 1 past the end
  };
  for (const Case& c : cases) EXPECT_EQ(command_point(c.values, c.index, box), c.expected) << c.values[0].describe();
}

// The coordinate is multiplied by the scale, rounded to a whole device pixel and divided back. An
// exact half goes toward zero on both sides: 10.25 * 2 = 20.5 becomes 20 and so 10, and -0.25 * 2
// = -0.5 becomes 0, while 10.3 * 2 = 20.6 becomes 21 and so 10.5.
TEST(NativePath, CoordinatesSnapToDevicePixelsWithHalvesTowardZero) {
  struct Case {
    float coordinate, scale, expected;
  };
  const Case cases[] = {{10.25f, 2, 10},   {10.3f, 2, 10.5f}, {-0.25f, 2, 0},
                        {-0.3f, 2, -0.5f}, {2.5f, 1, 2},      {7, 1.5f, 6.666667f}};
  // The comparison needs a tolerance because 7 * 1.5 = 10.5 snaps to 10, and 10 / 1.5 has no exact
  // float value.
  for (const Case& c : cases)
    EXPECT_NEAR(rizi_vivuz::path::snap_to_device(c.coordinate, c.scale), c.expected, 1e-5) << c.coordinate;
}

TEST(NativePath, OutlineFollowsTheCommandsAndSkipsTheRest) {
  NativePath path = sized_path({
      command("close", {}),                // nothing open: nothing changes
      command("line_to", {n(10), n(10)}),  // starts at the builder's first position, not the box
      command("move_to", {s("50%"), s("50%")}),
      command("bounce", {n(1), n(2)}),  // not a drawing command
      command("curve_to", {n(20), n(0), n(15), n(5)}),
      command("cubic_bezier_to", {n(0), n(0), n(1), n(1), n(2), n(2)}),
      command("close", {}),
  });
  auto builder = path.outline(kBox, 1);
  ASSERT_TRUE(builder);
  const auto& outline = builder->outline();
  const std::vector<Verb> verbs(outline.verbs().begin(), outline.verbs().end());
  // The first Move comes from line_to, which has to open a contour when none is open; the second
  // is the script's own move_to. The leading close and "bounce" leave no verb, yet neither stops
  // the commands after it.
  EXPECT_EQ(verbs, (std::vector<Verb>{Verb::Move, Verb::Line, Verb::Move, Verb::Quad, Verb::Cubic, Verb::Close}));
  const std::vector<Point<float>> points(outline.points().begin(), outline.points().end());
  // Five points are enough for the two moves, the line and the curve; the cubic's points come
  // after them and are not compared.
  ASSERT_GE(points.size(), 5u);
  EXPECT_EQ(points[0], (Point<float>{0, 0}));
  EXPECT_EQ(points[1], (Point<float>{20, 30}));
  EXPECT_EQ(points[2], (Point<float>{110, 70}));  // the centre of the 200 x 100 box at (10, 20)
  // The script gives a curve's end before its control, (20, 0) then (15, 5), but the outline
  // stores them the other way round: control (10 + 15, 20 + 5), then end (10 + 20, 20 + 0).
  EXPECT_EQ(points[3], (Point<float>{25, 25}));   // the control first
  EXPECT_EQ(points[4], (Point<float>{30, 20}));
}

// An unknown command is skipped, but a known one with too few or unreadable values fails the
// outline as a whole, so no half-drawn shape is left from the commands before it.
TEST(NativePath, AnUnreadableCommandAbandonsTheWholeOutline) {
  const std::vector<SpecOp> unreadable[] = {
      {command("move_to", {n(0), n(0)}), command("line_to", {s("%"), n(1)})},
      {command("move_to", {n(0)})},
      {command("curve_to", {n(1), n(1), n(2)})},
      {command("arc_to", {n(5), n(5), n(0), n(0), n(1), n(10)})},           // six values
      {command("arc_to", {n(5), n(5), s("0"), n(0), n(1), n(10), n(10)})},  // rotation not a number
  };
  for (const auto& ops : unreadable) EXPECT_FALSE(sized_path(ops).outline(kBox, 1)) << ops.size();

  // The counterpart that must be accepted: seven values, the first two given as percentages, a
  // numeric rotation in third place, and text in the fourth, which is not refused the way text for
  // the rotation is.
  auto arc = sized_path({command("move_to", {n(0), n(0)}),
                         command("arc_to", {s("10%"), s("10%"), n(0), s("yes"), n(0), n(20), n(0)})})
                 .outline(kBox, 1);
  ASSERT_TRUE(arc);
  EXPECT_FALSE(arc->outline().empty());
}

// With a scale of 2 the first array {4, "x", 1} becomes {8, 2}: the text drops out without failing
// the array, and the later {9} is ignored. The stroke width takes the scale as well, 3 * 2 = 6.
TEST(NativePath, OnlyTheFirstDashArrayCountsAndItsNonNumbersAreDropped) {
  PixelScale scale(2);
  NativePath path = sized_path({command("dash_array", {n(4), s("x"), n(1)}), command("dash_array", {n(9)})},
                               solid("#ff0000"), false, 3);
  EXPECT_EQ(path.dash_array(), (std::vector<Pixels>{px(8), px(2)}));
  EXPECT_EQ(path.stroke_width(), px(6));
}

// Lays the element out as a root at (10, 20) in a headless window and paints it.
std::vector<zoda::scene::Path<zoda::ScaledPixels>> paint_paths(NativePath path) {
  zoda_test::ElementWindow w;
  std::vector<zoda::scene::Path<zoda::ScaledPixels>> painted;
  w.frame([&](Window& window, App& app) {
    // Whatever the scene already holds is removed first, so the paths returned are this element's
    // alone.
    window.next_frame_scene().clear();
    zoda::AnyElement element = zoda::element::into_any(std::move(path));
    // Max-content on both axes puts no limit on the root, which leaves the 200 x 100 of its own
    // style to decide the size.
    const zoda::AvailableSize content{zoda::AvailableSpace::max_content(), zoda::AvailableSpace::max_content()};
    (void)element.prepaint_as_root({px(10), px(20)}, content, window, app);
    // Paint uses the bounds settled by the prepaint above, so the two calls cannot change places.
    element.paint(window, app);
    auto paths = window.next_frame_scene().paths();
    // The paths are copied out because the window and its scene end with this function.
    painted.assign(paths.begin(), paths.end());
  });
  return painted;
}

// In the 200 x 100 box at (10, 20) the corners are (110, 70), (210, 70) and (210, 120), so the
// painted bounds start at (110, 70) and not at the box's own corner.
const std::vector<SpecOp> kTriangle = {command("move_to", {s("50%"), s("50%")}),
                                       command("line_to", {s("100%"), s("50%")}),
                                       command("line_to", {s("100%"), s("100%")}), command("close", {})};

TEST(NativePath, PaintsItsOutlineInTheBoxItWasLaidOutIn) {
  auto paths = paint_paths(sized_path(kTriangle));
  ASSERT_EQ(paths.size(), 1u);
  // Layout pixels and scaled pixels agree here, which holds because the headless window draws at a
  // scale of 1.
  EXPECT_EQ(paths[0].bounds.origin, (Point<zoda::ScaledPixels>{zoda::ScaledPixels(110), zoda::ScaledPixels(70)}));
  EXPECT_EQ(paths[0].color.tag, zoda::color::BackgroundTag::Solid);
  EXPECT_EQ(paths[0].color.solid, *Bridged::string("#ff0000").as_color());
}

TEST(NativePath, BackgroundsResolveOrPaintNothing) {
  // Both stops are opaque, so an alpha of 0.5 in the painted colours can only come from the
  // opacity set here: 1 * 0.5.
  auto gradient = [](const char* space) {
    BackgroundSpec b{BackgroundKind{BackgroundKind::LinearGradient{45, {"#000000", 0}, {"#ffffff", 1}}}};
    b.color_space = space;
    b.opacity = 0.5f;
    return b;
  };
  auto oklab = paint_paths(sized_path(kTriangle, gradient("oklab")));
  ASSERT_EQ(oklab.size(), 1u);
  EXPECT_EQ(oklab[0].color.tag, zoda::color::BackgroundTag::LinearGradient);
  EXPECT_EQ(oklab[0].color.color_space, zoda::color::ColorSpace::Oklab);
  // One field serves two kinds of background: the angle of a gradient, 45 here, and the height of
  // a pattern, 8 for the checkerboard below.
  EXPECT_EQ(oklab[0].color.gradient_angle_or_pattern_height, 45);
  EXPECT_FLOAT_EQ(oklab[0].color.colors[1].percentage, 1);
  EXPECT_FLOAT_EQ(oklab[0].color.colors[1].color.a, 0.5f);  // the opacity factor

  // The name in capitals is not the lower-case one the prelude records: sRGB.
  auto capitals = paint_paths(sized_path(kTriangle, gradient("OKLAB")));
  ASSERT_EQ(capitals.size(), 1u);
  EXPECT_EQ(capitals[0].color.color_space, zoda::color::ColorSpace::Srgb);

  auto checkerboard =
      paint_paths(sized_path(kTriangle, BackgroundSpec{BackgroundKind{BackgroundKind::Checkerboard{"#123", 8}}}));
  ASSERT_EQ(checkerboard.size(), 1u);
  EXPECT_EQ(checkerboard[0].color.tag, zoda::color::BackgroundTag::Checkerboard);
  EXPECT_EQ(checkerboard[0].color.gradient_angle_or_pattern_height, 8);

  auto slash = paint_paths(sized_path(kTriangle, BackgroundSpec{BackgroundKind{BackgroundKind::Slash{"#123", 1, 2}}}));
  ASSERT_EQ(slash.size(), 1u);
  EXPECT_EQ(slash[0].color.tag, zoda::color::BackgroundTag::PatternSlash);

  // A colour given by name does not resolve, and one bad stop is enough to drop a whole gradient;
  // in both cases no path reaches the scene, rather than one in a fallback colour.
  EXPECT_TRUE(paint_paths(sized_path(kTriangle, solid("red"))).empty());
  EXPECT_TRUE(paint_paths(sized_path(kTriangle, BackgroundSpec{BackgroundKind{
                                                    BackgroundKind::LinearGradient{0, {"#000", 0}, {"nope", 1}}}}))
                  .empty());
  // An unreadable command paints nothing either; layout is unaffected.
  EXPECT_TRUE(paint_paths(sized_path({command("move_to", {s("x%"), n(0)}), command("line_to", {n(5), n(5)})})).empty());
}

TEST(NativePath, AnswersThePhaseMachineAsEveryElementMust) {
  zoda_test::ElementWindow w;
  // The check takes a factory and not an element, because a NativePath is moved into the element
  // tree when it is used and a fresh one is needed for another pass.
  zoda_test::check_element_conformance(w, [] { return sized_path(kTriangle); }, zoda_test::Expectations{});
}

}  // namespace
}  // namespace shell_native_path_test
