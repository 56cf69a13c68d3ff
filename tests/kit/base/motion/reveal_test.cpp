// The reveal in a headless window: the height it lays out with before and after the child is
// measured, the part of the child it clips away in the painted scene, re-measuring when its
// width changes (one frame asked for, then none), and the id it cannot do without.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

#include "kit/base/motion/reveal.h"
#include "motion_window.h"
#include "zoda/base/color.h"
#include "zoda/elements/div_element.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/element_arena.h"
#include "zoda/window/frame/frame.h"
#include "zoda_test/element_conformance.h"
#include "zoda_test/expect_fatal.h"

namespace kit_motion_reveal_test {
namespace {

using dedo_rive::motion::MotionReveal;
using kit_motion_test::MotionWindow;
using zoda::App;
using zoda::Div;
using zoda::Hsla;
using zoda::Window;
using zoda::style::Display;
using zoda::style::FlexDirection;

const Hsla kRed = zoda::color::rgb(0xff0000).to_hsla();
const Hsla kBlue = zoda::color::rgb(0x0000ff).to_hsla();
const Hsla kGreen = zoda::color::rgb(0x00ff00).to_hsla();

Div column(float width) {
  Div d = zoda::div();
  d.style().display = Display::Flex;
  d.style().flex_direction = FlexDirection::Column;
  d.style().size.width = width < 0 ? zoda::Length::fraction(1.0f) : zoda::Length(zoda::px(width));
  return d;
}
Div block(std::optional<float> height, Hsla color) {
  Div d = zoda::div();
  d.style().size.width = zoda::Length::fraction(1.0f);
  if (height) d.style().size.height = zoda::px(*height);
  d.style().background = zoda::style::Fill{zoda::Background::from(color)};
  return d;
}

struct RevealScene : MotionWindow {
  float width = 200;
  float progress = 0;
  bool square_child = false;  // a child as tall as it is wide, instead of red over blue
  int renders = 0;

  void show(bool present = true) {
    open([this](Window&, App&) {
      ++renders;
      Div child = column(-1);
      if (square_child) {
        Div square = block(std::nullopt, kRed);
        square.style().aspect_ratio = 1.0f;
        child = std::move(child).child(std::move(square));
      } else {
        child = std::move(child).child(block(50, kRed)).child(block(50, kBlue));
      }
      Div marker = block(10, kGreen);
      marker.style().size.width = zoda::px(10);
      return zoda::element::into_any(column(width)
                                         .child(MotionReveal(std::move(child)).id("reveal").progress(progress))
                                         .child(std::move(marker)));
    }, present);
  }
  // The top of the quad of `color`, and its mask, in the rendered frame.
  std::optional<zoda::scene::Quad> quad(const Hsla& color) {
    std::optional<zoda::scene::Quad> found;
    in_window([&](Window& window, App&) {
      for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads())
        if (q.background.solid == color) found = q;
    });
    return found;
  }
  // The reveal's laid-out height: where the marker after it starts.
  float reveal_height() {
    std::optional<zoda::scene::Quad> marker = quad(kGreen);
    return marker ? marker->bounds.origin.y.value : -1;
  }
};

TEST(MotionRevealTest, UnmeasuredAtZeroThenHalfOfTheMeasuredChildClipped) {
  RevealScene s;
  s.show(false);
  EXPECT_EQ(s.reveal_height(), 0) << "progress 0 without a measurement lays out at 0";
  const int renders = s.renders;
  EXPECT_TRUE(s.frame());
  EXPECT_EQ(s.renders, renders + 1) << "the first measurement asked for a frame";
  EXPECT_EQ(s.reveal_height(), 0);
  EXPECT_FALSE(s.frame());

  s.progress = 0.5f;
  ASSERT_TRUE(s.redraw());
  EXPECT_EQ(s.reveal_height(), 50);
  std::optional<zoda::scene::Quad> red = s.quad(kRed);
  ASSERT_TRUE(red);
  EXPECT_EQ(red->bounds.origin.y.value, 0);
  EXPECT_EQ(red->bounds.size.height.value, 50);
  EXPECT_EQ(red->content_mask.bounds.size.height.value, 50) << "painted under the reveal's bounds";
  // The bottom half lies wholly outside the mask: dropped, or kept with nothing to show.
  if (std::optional<zoda::scene::Quad> blue = s.quad(kBlue)) {
    EXPECT_LE(blue->content_mask.bounds.origin.y.value + blue->content_mask.bounds.size.height.value,
              blue->bounds.origin.y.value);
  }
  EXPECT_FALSE(s.frame()) << "an unchanged measurement asks for nothing";

  s.progress = 1;
  ASSERT_TRUE(s.redraw());
  EXPECT_EQ(s.reveal_height(), 100);
}

TEST(MotionRevealTest, AWidthChangeMeasuresAgainAndAsksOneFrame) {
  RevealScene s;
  s.square_child = true;
  s.progress = 1;
  s.show(false);
  const int renders = s.renders;
  EXPECT_TRUE(s.frame());
  EXPECT_EQ(s.renders, renders + 1);
  EXPECT_EQ(s.reveal_height(), 200);
  EXPECT_FALSE(s.frame());

  s.width = 120;
  ASSERT_TRUE(s.redraw());
  EXPECT_EQ(s.reveal_height(), 200) << "this frame still lays out with the old measurement";
  EXPECT_TRUE(s.frame()) << "and asks for one more";
  EXPECT_EQ(s.reveal_height(), 120);
  EXPECT_FALSE(s.frame()) << "only one";
}

TEST(MotionRevealTest, WithoutAnIdItIsFatal) {
  zoda_test::ElementWindow w;
  w.frame([](Window& window, App& app) {
    zoda::AnyElement reveal = zoda::element::into_any(MotionReveal(zoda::div()).progress(1));
    EXPECT_FATAL((void)reveal.request_layout(window, app), "MotionReveal must have an id");
  });
}

}  // namespace
}  // namespace kit_motion_reveal_test
