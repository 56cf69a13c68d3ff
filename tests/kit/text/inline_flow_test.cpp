/*
 * Runs measured inline objects through `fit_objects_to_width` and compares four numbers of each
 * result: width, height, baseline and font size. Inputs are built from plain floats and results
 * are turned back into floats, so the tables read as numbers and need no window or text system.
 * The first test fits one text object at a time to a range of maximum widths, including infinities
 * and NaNs. The second passes a mixed list, where positions and absent entries have to survive.
 */
#include "kit/base/text/inline_flow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using dedo_rive::text::inline_flow::fit_objects_to_width;
using dedo_rive::text::inline_flow::MeasuredInlineObject;
using zoda::Pixels;

// Leaves `element` unset, which makes this an object drawn from its text and therefore one that
// may shrink.
MeasuredInlineObject object(float width, float height, float baseline, float font_size) {
  MeasuredInlineObject o;
  o.text = zoda::SharedString::from_static("label");
  o.width = Pixels(width);
  o.height = Pixels(height);
  o.baseline = Pixels(baseline);
  o.font_size = Pixels(font_size);
  return o;
}

// Equality is exact, which works because the one real scaling used is by a half. A NaN in a result
// equals nothing, so it fails the comparison.
struct Sizes {
  float width, height, baseline, font_size;
  friend bool operator==(const Sizes&, const Sizes&) = default;
};
// Lets a failed expectation print readable numbers; it has to share a namespace with `Sizes` for
// the test library to find it.
std::ostream& operator<<(std::ostream& out, const Sizes& s) {
  return out << s.width << " x " << s.height << ", baseline " << s.baseline << ", font " << s.font_size;
}
Sizes sizes(const MeasuredInlineObject& o) { return {o.width.value, o.height.value, o.baseline.value, o.font_size.value}; }

}  // namespace

// An object drawn from its text shrinks evenly to the maximum width; a zero or negative maximum
// shrinks it to nothing; a quotient that is no number leaves it alone; nothing grows.
TEST(FitObjectsToWidth, TextObjectsShrinkEvenlyAndNeverGrow) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Sizes measured;
    float max_width;
    Sizes fitted;
  };
  // The factor is the maximum width over the object's width: 150 / 300 = 0.5 turns 40, 30 and 20
  // into 20, 15 and 10. Both 0 / 0 and infinity / infinity give NaN and change nothing. The sign
  // of a NaN maximum matters: a negative one counts as a negative width, a positive one leaves the
  // object alone.
  const Case cases[] = {
      {"twice too wide", {300, 40, 30, 20}, 150, {150, 20, 15, 10}},
      {"narrower than the width", {100, 40, 30, 20}, 150, {100, 40, 30, 20}},
      {"exactly as wide", {150, 40, 30, 20}, 150, {150, 40, 30, 20}},
      {"zero width", {300, 40, 30, 20}, 0, {0, 0, 0, 0}},
      {"negative zero width", {300, 40, 30, 20}, -0.0f, {0, 0, 0, 0}},
      {"negative width", {300, 40, 30, 20}, -50, {0, 0, 0, 0}},
      {"negative NaN width", {300, 40, 30, 20}, -nan, {0, 0, 0, 0}},
      {"infinite width", {300, 40, 30, 20}, inf, {300, 40, 30, 20}},
      {"NaN width", {300, 40, 30, 20}, nan, {300, 40, 30, 20}},
      {"0 / 0", {0, 40, 30, 20}, 0, {0, 40, 30, 20}},
      {"infinitely wide object", {inf, 40, 30, 20}, inf, {inf, 40, 30, 20}},
  };
  for (const Case& c : cases) {
    const std::optional<MeasuredInlineObject> measured[] = {
        object(c.measured.width, c.measured.height, c.measured.baseline, c.measured.font_size)};
    auto fitted = fit_objects_to_width(measured, Pixels(c.max_width));
    ASSERT_EQ(fitted.size(), 1u);
    ASSERT_TRUE(fitted[0]);
    EXPECT_EQ(sizes(*fitted[0]), c.fitted) << c.what;
    // Fitting returns copies, so the same measurements can be fitted again to another width.
    EXPECT_EQ(sizes(*measured[0]), c.measured) << c.what << ": the measured objects are not changed";
  }
}

// Objects with an element of their own keep their measured size, without a maximum width every
// object does, absent entries stay absent, and copies share the element cell.
TEST(FitObjectsToWidth, ElementObjectsAndFlowsWithoutAWidthKeepTheirSizes) {
  // Same numbers as the text object beside it, so only the element can explain a different result.
  MeasuredInlineObject with_element = object(300, 40, 30, 20);
  // The cell is made without an element inside; having a cell is already enough to keep the size.
  with_element.element = zoda::Rc<zoda::RefCell<std::optional<zoda::AnyElement>>>::make();
  const std::optional<MeasuredInlineObject> measured[] = {std::nullopt, object(300, 40, 30, 20), with_element};

  auto fitted = fit_objects_to_width(measured, Pixels(150));
  ASSERT_EQ(fitted.size(), 3u);
  EXPECT_FALSE(fitted[0]);
  EXPECT_EQ(sizes(*fitted[1]), (Sizes{150, 20, 15, 10}));
  EXPECT_EQ(sizes(*fitted[2]), (Sizes{300, 40, 30, 20}));
  ASSERT_TRUE(fitted[2]->element);
  // Compares the cells' identity: the fitted copy must point at the original cell, not at a new
  // one.
  EXPECT_TRUE(ptr_eq(*fitted[2]->element, *with_element.element));
  EXPECT_EQ(fitted[1]->text.view(), "label");

  auto unwrapped = fit_objects_to_width(measured, std::nullopt);
  ASSERT_EQ(unwrapped.size(), 3u);
  EXPECT_FALSE(unwrapped[0]);
  // The object that shrank to 150 px above keeps its 300 px here.
  EXPECT_EQ(sizes(*unwrapped[1]), (Sizes{300, 40, 30, 20}));
  EXPECT_EQ(sizes(*unwrapped[2]), (Sizes{300, 40, 30, 20}));
}
